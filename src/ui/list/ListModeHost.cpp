#include "ui/list/ListModeHost.h"

#include "ui/kit/TabOrder.h"
#include "ui/list/FontListNative.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListTableView.h"

#include <QApplication>
#include <QVBoxLayout>

namespace vantyr {

namespace {
// The first stop of Tab's order inside `screen`, if it has one.
QWidget* firstStopIn(QWidget* screen)
{
    for (QWidget* w = screen->nextInFocusChain(); w && w != screen; w = w->nextInFocusChain()) {
        if (screen->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus)) {
            return w;
        }
    }
    return nullptr;
}
} // namespace

ListModeHost::ListModeHost(FontLibraryViewModel& model, QWidget* otherScreen, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_other(otherScreen)
{
    setObjectName(QStringLiteral("listModeHost"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_other->setParent(this);
    layout->addWidget(m_other);
    connect(&model, &FontLibraryViewModel::viewModeChanged, this, &ListModeHost::update);
    connect(&model, &FontLibraryViewModel::selectionChanged, this, &ListModeHost::update);
    update();
}

FontListNative* ListModeHost::list() const
{
    return m_list;
}

void ListModeHost::update()
{
    if (!m_model) {
        return;
    }
    const bool listMode = m_model->viewMode() == ViewMode::list;
    const bool google = m_model->selection() == SidebarSelection::googleFonts();
    // A mode chosen with the pointer or a shortcut while the keyboard is in the screen shown:
    // the screen that takes its place takes the keyboard too. The list that goes would leave
    // the window with no focus at all, and a hidden grid would hand it on down the chain.
    const QWidget* focus = QApplication::focusWidget();
    const bool hadKeyboard = focus && isAncestorOf(focus);
    if (m_list && (!listMode || m_list->googleMode() != google)) {
        delete m_list;
    }
    if (listMode && !m_list) {
        m_list = new FontListNative(*m_model, google, this);
        layout()->addWidget(m_list);
        // Where the screen it stands in for stands in Tab's order, not after the whole window.
        TabOrder::placeMadeLater(m_list);
    }
    m_other->setVisible(!listMode);
    if (m_list) {
        m_list->show();
    }
    QWidget* shown = m_list ? static_cast<QWidget*>(m_list) : m_other;
    focus = QApplication::focusWidget();
    if (hadKeyboard && isVisible() && !(focus && shown->isAncestorOf(focus))) {
        QWidget* stop = m_list ? &m_list->table() : firstStopIn(m_other);
        if (stop) {
            stop->setFocus(Qt::OtherFocusReason);
        }
    }
}

} // namespace vantyr
