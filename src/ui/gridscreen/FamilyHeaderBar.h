#pragma once

#include "library/FontLibraryViewModel.h"
#include "ui/gridscreen/GridToolbar.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QMenu;

namespace vantyr {

class SizeSliderView;

// The bar over an opened family: Back, the family's name and number of styles, the preview size
// slider, the preview text control and the "Family actions" menu (turn every style on or off,
// favourite or unfavourite them all, show the files in the file manager).
class FamilyHeaderBar : public QWidget {
    Q_OBJECT
public:
    FamilyHeaderBar(FontLibraryViewModel& model, PreviewTextActions previewActions,
                    std::function<void(bool)> onDragging, QWidget* parent = nullptr);
    void refresh();
    PaintedButton* backButton() const { return m_back; }
    PaintedButton* actionsButton() const { return m_actions; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* countLabel() const { return m_count; }
    SizeSliderView* sizeSlider() const { return m_slider; }
    PreviewTextControl* previewControl() const { return m_preview; }
    // The menu as it would open now (the caller owns it); its actions carry object names.
    QMenu* buildActionsMenu(QWidget* parent) const;
    // Shows the family's first style in the file manager.
    static void reveal(const QUrl& fileURL);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<FontLibraryViewModel> m_model;
    PaintedButton* m_back = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_count = nullptr;
    SizeSliderView* m_slider = nullptr;
    PreviewTextControl* m_preview = nullptr;
    PaintedButton* m_actions = nullptr;
    Tooltip* m_backTooltip = nullptr;
    Tooltip* m_actionsTooltip = nullptr;
};

} // namespace vantyr
