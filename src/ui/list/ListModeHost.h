#pragma once

#include "library/FontLibraryViewModel.h"

#include <QPointer>
#include <QWidget>
#include <functional>

namespace vantyr {

class FontListNative;

// Shows the list in the list view mode and another screen (the card grid) in every other mode,
// following the library model's view mode. The list is made when the mode is entered (in Google
// mode while the window shows the Google Fonts catalogue) and dropped when it is left, so each
// visit starts with no family expanded.
class ListModeHost : public QWidget {
    Q_OBJECT
public:
    ListModeHost(FontLibraryViewModel& model, QWidget* otherScreen, QWidget* parent = nullptr);

    FontListNative* list() const;
    QWidget* otherScreen() const { return m_other; }

private:
    void update();

    QPointer<FontLibraryViewModel> m_model;
    QWidget* m_other = nullptr;
    QPointer<FontListNative> m_list;
};

} // namespace vantyr
