#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace vantyr {

// Asks for the name of a new tag: "Create new tag…" with a name field, "Create" and "Cancel".
// Window-modal over `parent`, answered later: `create` gets the trimmed name when the user
// chose Create with a name that is not blank, and is never called otherwise.
class CreateTagDialog : public QDialog {
    Q_OBJECT
public:
    explicit CreateTagDialog(QWidget* parent = nullptr);

    static CreateTagDialog* ask(QWidget* parent, std::function<void(const QString& name)> create);

    QLineEdit* nameField() const { return m_field; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_field = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace vantyr
