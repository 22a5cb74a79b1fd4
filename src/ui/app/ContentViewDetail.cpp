// The content's detail pane and the cover viewer above everything: the panel follows the
// selected font, the preview text, the covers counter and the family cards; the viewer is
// there exactly while the model's coverLightbox is set.
#include "ui/app/ContentView.h"

#include "ui/detail/CoverLightboxView.h"
#include "ui/detail/DetailPanelView.h"
#include "ui/kit/TabOrder.h"

#include <QTimer>

namespace vantyr {

void ContentView::installDetailPanel()
{
    FontLibraryViewModel& model = *m_viewModel;
    // Several changes in one turn (a rebuild publishes lists and selection together) give one
    // update of the panel.
    auto schedule = [this] {
        if (m_detailUpdatePending) {
            return;
        }
        m_detailUpdatePending = true;
        QTimer::singleShot(0, this, [this] {
            m_detailUpdatePending = false;
            updateDetailPanel();
        });
    };
    connect(&model, &FontLibraryViewModel::selectedFontsChanged, this, schedule);
    connect(&model, &FontLibraryViewModel::previewTextChanged, this, schedule);
    connect(&model, &FontLibraryViewModel::coversVersionChanged, this, schedule);
    connect(&model, &FontLibraryViewModel::cachedFamilyCardsChanged, this, schedule);
    connect(&model, &FontLibraryViewModel::viewModeChanged, this, schedule);
    connect(&model, &FontLibraryViewModel::coverLightboxChanged, this,
            &ContentView::updateCoverLightbox);
    m_spaceHandler = new CoverQuickLookSpaceHandler(model, this);
    if (detailPanelWidth() > 0) {
        detailPanel();
    }
}

DetailPanelView* ContentView::detailPanel()
{
    if (!m_detailPanel) {
        m_detailPanel = new DetailPanelView();
        m_detailPanel->onOpenCovers = [this](const QList<QUrl>& urls, int index) {
            onOpenCovers(urls, index);
        };
        setDetailContent(m_detailPanel);
        TabOrder::placeMadeLater(m_detailPanel);
        updateDetailPanel();
    }
    return m_detailPanel;
}

std::optional<CoverLookup> ContentView::detailCoverLookup() const
{
    const std::optional<Font> font = m_viewModel->selectedFont();
    if (!font) {
        return std::nullopt;
    }
    return m_viewModel->coverLookup(*font);
}

void ContentView::updateDetailPanel()
{
    if (!m_detailPanel) {
        return;
    }
    DetailPanelInputs inputs;
    inputs.font = m_viewModel->selectedFont();
    inputs.previewText = m_viewModel->previewText();
    inputs.coversVersion = m_viewModel->coversVersion();
    inputs.coverLookup = detailCoverLookup();
    inputs.hidesCoversSection = m_viewModel->viewMode() == ViewMode::gallery;
    m_detailPanel->setInputs(inputs);
}

void ContentView::onOpenCovers(const QList<QUrl>& urls, int index)
{
    m_viewModel->openCoverLightbox(urls, index);
}

void ContentView::updateCoverLightbox()
{
    const bool open = m_viewModel && m_viewModel->coverLightbox().has_value();
    // The viewer covers the whole window, its menu bar included.
    QWidget* host = window();
    if (open && !m_lightbox) {
        m_lightbox = new CoverLightboxView(*m_viewModel, host);
        m_lightbox->setGeometry(host->rect());
        m_lightbox->show();
    } else if (!open && m_lightbox) {
        m_lightbox->hide();
        m_lightbox->deleteLater();
        m_lightbox = nullptr;
        return;
    }
    if (m_lightbox) {
        m_lightbox->setGeometry(host->rect());
        m_lightbox->raise();
    }
}

} // namespace vantyr
