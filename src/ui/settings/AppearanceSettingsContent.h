#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QSlider;

namespace vantyr {

class SegmentedPicker;

enum class CardSize { small, medium, large };

namespace CardSizes {
QString rawValue(CardSize size);
std::optional<CardSize> fromRawValue(const QString& raw);
} // namespace CardSizes

// The Appearance section: theme, the view mode new windows start in, card size, preview size
// and preview text. Each choice is written to its preference at once; what it does is up to the
// parts that read the key.
class AppearanceSettingsContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumPreviewSize = 12;
    static constexpr int maximumPreviewSize = 72;

    explicit AppearanceSettingsContent(QWidget* parent = nullptr);

    SegmentedPicker* themePicker() const { return m_theme; }
    SegmentedPicker* viewModePicker() const { return m_viewMode; }
    SegmentedPicker* cardSizePicker() const { return m_cardSize; }
    QSlider* previewSizeSlider() const { return m_size; }
    QLabel* previewSizeValue() const { return m_sizeValue; }
    QLineEdit* previewTextField() const { return m_text; }

    // The value text of a stored size: its whole part and the unit.
    static QString previewSizeText(double size);

private:
    SegmentedPicker* m_theme = nullptr;
    SegmentedPicker* m_viewMode = nullptr;
    SegmentedPicker* m_cardSize = nullptr;
    QSlider* m_size = nullptr;
    QLabel* m_sizeValue = nullptr;
    QLineEdit* m_text = nullptr;
};

} // namespace vantyr
