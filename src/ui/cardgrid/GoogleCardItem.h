#pragma once

#include "googlefonts/GoogleFont.h"
#include "googlefonts/GoogleFontsService.h"
#include "ui/cardgrid/NativeCardItem.h"

#include <QTimer>
#include <optional>

class QLabel;
class QPushButton;

namespace vantyr {

class Spinner;

// The cover of a Google card while its family has no downloaded file to draw with: the card's
// own layout (placeholder preview, divider, name and style count) with a spinner, or, when the
// download gave nothing, the family name and a "Retry" button. It lies above every control of
// the card, so the buttons beneath cannot be clicked.
class GoogleCardOverlay : public QWidget {
    Q_OBJECT
public:
    explicit GoogleCardOverlay(QWidget* parent = nullptr);

    PreviewView* preview() const { return m_preview; }
    QLabel* nameLabel() const { return m_name; }
    // The family's name, cut with an ellipsis where the card is too narrow for it.
    void setName(const QString& name);
    QLabel* countLabel() const { return m_count; }
    // The failed card's text (the family's name) and "Retry"; nothing before the first failure.
    QLabel* failLabel() const { return m_fail; }
    QPushButton* retryButton() const { return m_retry; }
    void showFailure(const QString& text);
    void hideFailure();
    bool isFailureShown() const;
    void setDividerVisible(bool visible);
    bool isDividerVisible() const { return m_dividerVisible; }
    void applyColors();

Q_SIGNALS:
    void retryClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    PreviewView* m_preview = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_fail = nullptr;
    // The texts the name and failure labels show cut to the card's width.
    QString m_fullName;
    QString m_fullFailure;
    QPushButton* m_retry = nullptr;
    QColor m_retryTint;
    bool m_dividerVisible = true;
};

// The card of one Google Fonts catalogue family. Once the service has a downloaded file of the
// family it is an ordinary family card; until then an overlay covers it (loading, or failed
// with "Retry"). Resting the pointer on a card that shows one style of a family of several
// static files loads the whole family after 0.4 s; activating it downloads the whole family
// first and then turns every member on. The card never downloads by itself: it asks the
// shared GoogleFontsService, and drops every answer meant for a family it no longer shows.
class GoogleCardItem : public NativeCardItem {
    Q_OBJECT
public:
    static constexpr int hoverLoadDelayMs = 400;

    // The card's own display states, read from what is visible.
    enum class DisplayState { ready, loading, failed };

    explicit GoogleCardItem(QWidget* parent = nullptr);
    ~GoogleCardItem() override;

    using NativeCardItem::configure;
    void configure(FontLibraryViewModel* viewModel, const GoogleFont& googleFont,
                   const std::shared_ptr<CardTextStore>& textStore);
    void refresh() override;
    void toggleActivation() override;
    void retry();

    // The system weight the placeholder is drawn in for a weight filter: the first of light,
    // regular, medium, bold and black that the filter holds, else regular.
    static int placeholderWeight(const QSet<FontWeight>& weightFilters);

    // ---- State, for the grid and tests
    const std::optional<GoogleFont>& googleFont() const { return m_googleFont; }
    DisplayState displayState() const;
    GoogleCardOverlay* overlay() const { return m_overlay; }
    Spinner* spinner() const { return m_spinner; }
    bool isLoadingPreview() const { return m_loadTask.isPending(); }
    // A hover load is waiting for its 0.4 s or for the family.
    bool isLoadingFullFamily() const { return m_fullFamilyTask.has_value(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showReady(FontLibraryViewModel* viewModel, const FontFamily& family,
                   const std::shared_ptr<CardTextStore>& textStore);
    void showLoading(const QString& name, int styleCount, int systemWeight);
    void showFailed(const QString& name);
    void setOverlayShown(bool shown);
    void setSpinnerRunning(bool running);
    void startFullFamilyLoad();
    void cancelFullFamilyLoad();
    bool stillShows(const QString& family) const;

    std::optional<GoogleFont> m_googleFont;
    GoogleFontsRequest m_loadTask;
    // The hover load: its wait, then its request to the service.
    struct FullFamilyTask {
        QString family;
        GoogleFontsRequest request;
    };
    std::optional<FullFamilyTask> m_fullFamilyTask;
    QTimer m_hoverDelay;
    GoogleCardOverlay* m_overlay = nullptr;
    Spinner* m_spinner = nullptr;
};

} // namespace vantyr
