#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QLineEdit;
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

// What an alert that asks for a line of text shows. `fieldName` is what a screen reader calls
// the field; `message` and `placeholder` may be empty.
struct TextRequest {
    QString title;
    QString message;
    QString fieldName;
    QString placeholder;
    QString acceptTitle;
};

// The alert of `make` asking for a line of text: an empty field of 220 x 24 under the title and
// message, which has the keyboard, then `acceptTitle` (the default button, also Return) and
// "Cancel" (also Escape). It stands over `parent`'s window in the sheets' frame, centred, the
// window dimmed under it, and is shown at once and deleted when it closes. `accepted` gets the
// field's text as typed, and only when the user chose `acceptTitle`.
QMessageBox* askForText(QWidget* parent, const QString& objectName, const TextRequest& request,
                        std::function<void(const QString& text)> accepted);
// The field of an alert made by `askForText`.
QLineEdit* textField(const QMessageBox* box);
// "Create new tag…", the alert of `askForText` in which the menus of the cards and of the list's
// rows ask for the name of a new tag. `create` gets the name trimmed at both ends, and is not
// called for one that is blank.
QMessageBox* askForNewTagName(QWidget* parent, std::function<void(const QString& name)> create);

} // namespace vantyr::Alert
