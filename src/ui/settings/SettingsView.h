#pragma once

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vantyr {

class ToneLabel;

enum class SettingsSection {
    general,
    sidebar,
    appearance,
    fonts,
    autoActivation,
    keyboard,
    backup
};

namespace SettingsSections {
const QList<SettingsSection>& all();
// "General", "Sidebar", ...: the English title, which is also the stored identity.
QString rawValue(SettingsSection section);
std::optional<SettingsSection> fromRawValue(const QString& raw);
QString title(SettingsSection section); // localized
QString iconName(SettingsSection section);
} // namespace SettingsSections

// One entry of the settings window's section list: a symbol and the title, highlighted while
// selected (8 %) or hovered (4 %). The list is one Tab stop, at the selected entry; the arrows
// choose the next or previous section there, and a click takes the focus to the entry clicked.
class SettingsSidebarRow : public QAbstractButton {
    Q_OBJECT
public:
    SettingsSidebarRow(SettingsSection section, QWidget* parent = nullptr);
    SettingsSection section() const { return m_section; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }
    void retranslate();
    QSize sizeHint() const override;

Q_SIGNALS:
    // An arrow, Home or End asks for another section: -1 and 1 step, -2 and 2 go to the ends.
    void stepRequested(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    SettingsSection m_section;
    bool m_selected = false;
    bool m_hovered = false;
};

// The settings window: a fixed list of seven sections on the left and the selected section's
// content, scrolling, on the right. Only the selected section exists; switching replaces it, so
// a section left and come back to starts afresh. Every control writes its preference at once.
// The keyboard starts on the section list; Escape and Ctrl+W close the window.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* windowID = "settings";
    static constexpr int sidebarWidth = 200;
    // The size it opens at, and the smallest it can be made.
    static constexpr QSize defaultSize{650, 500};
    static constexpr QSize smallestSize{600, 460};

    explicit SettingsView(QWidget* parent = nullptr);
    ~SettingsView() override;

    // Shows the one settings window, creating it when there is none, or brings it forward.
    static SettingsView* open();
    static SettingsView* existing();

    SettingsSection selectedSection() const { return m_selected; }
    void selectSection(SettingsSection section);
    QWidget* sectionContent() const { return m_sectionContent; }
    SettingsSidebarRow* sidebarRow(SettingsSection section) const;
    QScrollArea* scrollArea() const { return m_scroll; }

    // The Auto-Activation section's content is built elsewhere; until a factory is set the
    // section shows its title alone. The factory is called each time the section is shown.
    using ContentFactory = std::function<QWidget*(QWidget* parent)>;
    static void setAutoActivationContentFactory(ContentFactory factory);
    static bool hasAutoActivationContent();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildContent();
    void stepSection(int step);
    void retranslate();

    SettingsSection m_selected = SettingsSection::general;
    QList<SettingsSidebarRow*> m_rows;
    ToneLabel* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_page = nullptr;
    QVBoxLayout* m_pageLayout = nullptr;
    QLabel* m_title = nullptr;
    QPointer<QWidget> m_sectionContent;
};

} // namespace vantyr
