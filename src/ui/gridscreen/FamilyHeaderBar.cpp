/*
 * Lays out and paints the bar above an opened family and turns its buttons into calls on the
 * library view model. The constructor builds the children once, from left to right, and ends with
 * refresh(), which writes the texts that depend on the open family and the interface language. The
 * bar itself connects to no signal of the model, so its own texts change only when refresh() is
 * called. The actions menu is built anew at each click from the state of the styles at that
 * moment, and its items act on the model directly.
 */
#include "ui/gridscreen/FamilyHeaderBar.h"

#include "basics/FileURL.h"
#include "system/FileManager.h"
#include "system/Localization.h"
#include "ui/gridscreen/SizeSliderView.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"
#include "ui/kit/Tooltips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace vantyr {

using namespace GridScreenLook;

FamilyHeaderBar::FamilyHeaderBar(FontLibraryViewModel& model, PreviewTextActions previewActions,
                                 std::function<void(bool)> onDragging, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
{
    setObjectName(QStringLiteral("familyHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);

    auto* title = new QHBoxLayout();
    title->setSpacing(8);
    m_back = new PaintedButton(QStringLiteral("familyBackButton"), this);
    m_back->setCursor(Qt::PointingHandCursor);
    // The painter below uses the same offsets and font, so the two change together. A word 40
    // pixels wide gives 8 + 13 + 2 + 40 + 8 = 71 by 30, and the text starts at 23.
    m_back->setMeasure([](const PaintedButton& b) {
        return QSize(
            8 + 13 + 2 +
                QFontMetrics(GridScreenLook::font(13, QFont::Medium)).horizontalAdvance(b.text()) +
                8,
            30);
    });
    m_back->setPainter([](QPainter& p, const PaintedButton& b) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(b.rect()), 8, 8);
        p.fillPath(shape, Palette::controlFill(&b));
        if (b.isHovered()) {
            p.fillPath(shape, faded(Palette::label(&b), 0.05));
        }
        drawSymbol(p, QStringLiteral("chevron.left"), QRectF(8, 8.5, 13, 13), Palette::label(&b));
        p.setFont(GridScreenLook::font(13, QFont::Medium));
        p.setPen(Palette::label(&b));
        p.drawText(QRectF(8 + 13 + 2, 0, b.width() - 8 - 13 - 2, b.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, b.text());
    });
    m_back->onClick([this] {
        if (m_model) {
            // Only the model is told that no family is open; the name and count labels go away at
            // the next refresh().
            m_model->setExpandedFamily(std::nullopt);
        }
    });
    m_backTooltip = Tooltip::attach(m_back, QString());
    title->addWidget(m_back);
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("familyName"));
    m_name->setFont(GridScreenLook::font(14, QFont::DemiBold));
    // A family name comes from a font. Left to guess the format, QLabel would render a name that
    // looks like markup instead of showing its characters.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setMinimumWidth(40);
    title->addWidget(m_name, 1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("familyStylesCount"));
    m_count->setFont(GridScreenLook::font(12));
    Palette::pin(m_count, {QPalette::WindowText}, Palette::secondaryLabel);
    title->addWidget(m_count);
    // The title keeps its room before the slider and the text field shrink.
    row->addLayout(title, 0);

    m_slider = new SizeSliderView(model, std::move(onDragging), this);
    row->addWidget(m_slider);
    row->addWidget(new ToolbarDivider(24, this));
    m_preview = new PreviewTextControl(model, std::move(previewActions), this);
    row->addWidget(m_preview, 1);

    m_actions = new PaintedButton(QStringLiteral("familyActionsButton"), this);
    m_actions->setMeasure([](const PaintedButton&) { return QSize(32, 32); });
    m_actions->setPainter([](QPainter& p, const PaintedButton& b) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, 32, 32), 8, 8);
        p.fillPath(shape, faded(Palette::label(&b), 0.05 * b.hoverAmount()));
        drawSymbol(p, QStringLiteral("ellipsis"), QRectF(7, 7, 18, 18),
                   Palette::secondaryLabel(&b));
    });
    m_actions->onClick([this] {
        // popup() returns while the menu is still open, so the menu lives on the heap.
        // Delete-on-close frees it then; with the bar as its parent alone, a menu would pile up
        // with each click until the bar goes.
        QMenu* menu = buildActionsMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_actions->mapToGlobal(QPoint(0, m_actions->height() + 4)));
    });
    m_actionsTooltip = Tooltip::attach(m_actions, QString());
    row->addWidget(m_actions);
    // Has to come last: it writes to the labels, the tooltips and the preview control without
    // checking that they exist.
    refresh();
}

QMenu* FamilyHeaderBar::buildActionsMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("familyActionsMenu"));
    menu->setAccessibleName(L("Family actions"));
    if (!m_model) {
        return menu;
    }
    const QList<Font> fonts = m_model->expandedFamilyFonts();
    // An empty family must not count as "all active", which an unseeded "and" over no styles would
    // give. With three styles of which one is active, allActive is false and anyActive true, so
    // both the activate and the deactivate item are offered.
    bool allActive = !fonts.isEmpty();
    bool anyActive = false;
    bool allFavorite = !fonts.isEmpty();
    bool anyFavorite = false;
    for (const Font& font : fonts) {
        const bool active = m_model->isActivated(font);
        const bool favorite = m_model->favoriteFonts().contains(font.fileURL);
        allActive = allActive && active;
        anyActive = anyActive || active;
        allFavorite = allFavorite && favorite;
        anyFavorite = anyFavorite || favorite;
    }
    // The items capture this guarded pointer rather than the bar, so a menu given another parent
    // works without the bar, and an item does nothing once the model is gone.
    QPointer<FontLibraryViewModel> model = m_model;
    auto add = [menu](const char* name, const QString& title, const char* icon,
                      std::function<void()> action) {
        QAction* a = menu->addAction(
            Icons::tintedIcon(QString::fromLatin1(icon), Palette::label(menu)), title);
        a->setObjectName(QString::fromLatin1(name));
        // The menu is the context object, so the connection ends with the menu.
        QObject::connect(a, &QAction::triggered, menu, std::move(action));
    };
    // The operations take the styles as they are when the item is chosen.
    if (!allActive) {
        add("activateAllStyles", L("Activate All Styles"), "bolt.fill", [model] {
            if (model) {
                model->setActivation(true, model->expandedFamilyFonts(), true);
            }
        });
    }
    if (anyActive) {
        add("deactivateAllStyles", L("Deactivate All Styles"), "bolt.slash", [model] {
            if (model) {
                model->setActivation(false, model->expandedFamilyFonts(), false);
            }
        });
    }
    menu->addSeparator();
    if (!allFavorite) {
        add("favoriteAllStyles", L("Add All to Favorites"), "heart.fill", [model] {
            if (model) {
                model->setFavorite(true, model->expandedFamilyFonts());
            }
        });
    }
    if (anyFavorite) {
        add("unfavoriteAllStyles", L("Remove All from Favorites"), "heart.slash", [model] {
            if (model) {
                model->setFavorite(false, model->expandedFamilyFonts());
            }
        });
    }
    if (!fonts.isEmpty()) {
        menu->addSeparator();
        // Unlike the other items, this one keeps the URL of the style that was first when the menu
        // was built. The guard above matters, since first() needs a list that is not empty.
        const QUrl first = fonts.first().fileURL;
        add("revealFamily", L("Reveal Family in File Manager"), "folder",
            [first] { reveal(first); });
    }
    return menu;
}

void FamilyHeaderBar::reveal(const QUrl& fileURL)
{
    FileManager::revealFile(FileURL::path(fileURL));
}

void FamilyHeaderBar::refresh()
{
    if (!m_model) {
        return;
    }
    const std::optional<QString>& family = m_model->expandedFamily();
    m_name->setVisible(family.has_value());
    m_count->setVisible(family.has_value());
    if (family) {
        m_name->setText(*family);
        m_name->setToolTip(QString());
        m_count->setText(Lcount(m_model->expandedFamilyFonts().size(), "style"));
    }
    m_back->setText(L("Back"));
    m_back->setAccessibleName(L("Back"));
    m_backTooltip->setTitle(L("Back"));
    m_actions->setAccessibleName(L("Family actions"));
    m_actionsTooltip->setTitle(L("Family actions"));
    // The width of Back follows its word, so the layout has to ask for its size again after a
    // change of language; the actions button is a fixed square and needs no such call.
    m_back->updateGeometry();
    m_preview->refresh();
}

void FamilyHeaderBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintPanel(p, this);
}

} // namespace vantyr
