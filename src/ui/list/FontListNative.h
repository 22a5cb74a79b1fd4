#pragma once

#include "library/FontLibraryViewModel.h"

#include <QPointer>
#include <QWidget>

namespace vantyr {

class ListCoordinator;
class ListTableView;

// The list view mode of the main window: the library's families (or, in Google mode, the Google
// Fonts catalogue) as a table with live previews. It follows the window's library model: every
// change the model publishes brings the table up to date once per turn of the event loop, which
// rebuilds the rows only when their signature changed.
class FontListNative : public QWidget {
    Q_OBJECT
public:
    FontListNative(FontLibraryViewModel& viewModel, bool googleMode = false,
                   QWidget* parent = nullptr);
    ~FontListNative() override;

    FontLibraryViewModel* viewModel() const { return m_viewModel; }
    bool googleMode() const { return m_googleMode; }
    ListCoordinator& coordinator() const { return *m_coordinator; }
    ListTableView& table() const { return *m_table; }

    // Takes the model's state now (the list does this by itself after every published change).
    void updateFromModel();

private Q_SLOTS:
    void scheduleUpdate();

private:
    QPointer<FontLibraryViewModel> m_viewModel;
    const bool m_googleMode;
    ListCoordinator* m_coordinator = nullptr;
    ListTableView* m_table = nullptr;
    bool m_updateScheduled = false;
};

} // namespace vantyr
