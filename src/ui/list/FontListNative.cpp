#include "ui/list/FontListNative.h"

#include "system/Localization.h"
#include "ui/kit/ModelObservation.h"
#include "ui/list/ListCoordinator.h"
#include "ui/list/ListTableView.h"

#include <QVBoxLayout>

namespace vantyr {

FontListNative::FontListNative(FontLibraryViewModel& viewModel, bool googleMode, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(&viewModel)
    , m_googleMode(googleMode)
{
    setObjectName(QStringLiteral("fontListNative"));
    m_coordinator = new ListCoordinator(viewModel, googleMode, this);
    m_table = new ListTableView(*m_coordinator, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    // Every published change of the model brings the table up to date, once per turn of the
    // event loop however many properties changed together.
    connectEveryPublishedChange(viewModel, this, "scheduleUpdate()");
    connect(&viewModel, &FontLibraryViewModel::temporaryActivationsChanged, this,
            &FontListNative::scheduleUpdate);
    connect(&viewModel, &FontLibraryViewModel::googleCatalogChanged, this,
            &FontListNative::scheduleUpdate);
    // The rows follow the size slider while it is dragged, without waiting for the loop.
    connect(&viewModel, &FontLibraryViewModel::liveFontSize, m_table,
            [this](double) { m_table->applyLiveRowHeight(); });
    connect(&LocalizationManager::shared(), &LocalizationManager::languageChanged, this,
            [this] { m_table->refreshVisibleRows(); });

    m_coordinator->reload(true);
    m_table->adaptColumnsToContainer();
}

FontListNative::~FontListNative()
{
    m_coordinator->cancelGoogleTasks();
    // The table goes first: it draws from the coordinator to its end.
    delete m_table;
}

void FontListNative::scheduleUpdate()
{
    if (m_updateScheduled) {
        return;
    }
    m_updateScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_updateScheduled) {
                updateFromModel();
            }
        },
        Qt::QueuedConnection);
}

void FontListNative::updateFromModel()
{
    m_updateScheduled = false;
    if (m_viewModel) {
        m_coordinator->reload(false);
    }
}

} // namespace vantyr
