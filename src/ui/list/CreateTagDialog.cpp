/*
 * Builds the name dialog in code and runs it without blocking. `ask` creates it on the heap,
 * connects the answer before opening it, and returns at once. The answer arrives through
 * `finished`, and the dialog deletes itself after closing, so a caller must not keep the returned
 * pointer beyond that.
 */
#include "ui/list/CreateTagDialog.h"

#include "platform/Localization.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantyr {

CreateTagDialog::CreateTagDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("createTagDialog"));
    setWindowTitle(L("Create new tag…"));
    setAccessibleName(L("Create new tag…"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(12);
    auto* title = new QLabel(L("Create new tag…"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("tagNameField"));
    m_field->setAccessibleName(L("Tag name"));
    m_field->setMinimumWidth(220);
    layout->addWidget(m_field);
    auto* buttons = new QDialogButtonBox(this);
    m_create = buttons->addButton(L("Create"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(L("Cancel"), QDialogButtonBox::RejectRole);
    // Return in the name field then presses Create.
    m_create->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_field->setFocus();
}

CreateTagDialog* CreateTagDialog::ask(QWidget* parent,
                                      std::function<void(const QString& name)> create)
{
    auto* dialog = new CreateTagDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // `finished` comes for Create, Cancel and Escape alike, hence the test of the result. Deletion
    // on close is deferred to the event loop, so the field can still be read here.
    connect(dialog, &QDialog::finished, dialog, [dialog, create](int result) {
        if (result != QDialog::Accepted) {
            return;
        }
        // "  work " is passed on as "work"; blanks alone trim to nothing, and the dialog closes
        // without a call.
        const QString name = dialog->nameField()->text().trimmed();
        if (!name.isEmpty()) {
            create(name);
        }
    });
    dialog->open();
    dialog->nameField()->setFocus();
    return dialog;
}

} // namespace vantyr
