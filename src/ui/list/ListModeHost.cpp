#include "ui/list/ListModeHost.h"

#include "ui/kit/TabOrder.h"
#include "ui/list/FontListNative.h"

#include <QVBoxLayout>

namespace vantyr {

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
}

} // namespace vantyr
