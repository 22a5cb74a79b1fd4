#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace vantyr::Alert {

// An alert in the one form every alert of the program takes: `title` as its primary text, bold
// and larger, with `message` under it, both plain text (names in them are the user's own). The
// title is the window title as well, for desktops that show one; attached dialogs and window
// managers without title bars show only the body, which therefore says it all. Window-modal
// over `parent`'s window, application-modal without one; deleted on close only when the caller
// asks for it. `objectName` names it for tests and screen readers' trees.
QMessageBox* make(QWidget* parent, const QString& objectName, QMessageBox::Icon icon,
                  const QString& title, const QString& message);
// Puts `message` under the title of an alert made by `make`, in place of the one it showed, as
// plain text, and tells screen readers.
void setMessage(QMessageBox* box, const QString& message);

} // namespace vantyr::Alert
