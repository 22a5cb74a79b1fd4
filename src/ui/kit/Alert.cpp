/*
 * Builds the program's message boxes on QMessageBox: a plain alert, one with a line of text to
 * fill in, and a preset of that for naming a tag. The three are layered, askForNewTagName calling
 * askForText and askForText calling make, and the finished box is handed back up. An answer
 * arrives later through a callback, since the box is opened without waiting for it. Labels and the
 * text field are found again by object name, so no pointers to them are stored.
 */
#include "ui/kit/Alert.h"

#include "system/Localization.h"
#include "ui/kit/AppTextField.h"
#include "ui/kit/SheetFrame.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

namespace vantyr::Alert {

namespace {

// Ties askForText, which sets the name, to textField, which searches for it.
const char* const kTextFieldName = "alertTextField";

// The field goes right under the title and the message, beside the icon where they leave room,
// in the text's column; what lay below them moves down a row.
void placeUnderText(QMessageBox* box, QWidget* field)
{
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    const QLabel* lastText = nullptr;
    // The order matters: the message's label comes second and so wins over the title's when both
    // are in the grid.
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        const auto* label = box->findChild<QLabel*>(QString::fromLatin1(name));
        if (label && grid && grid->indexOf(label) >= 0) {
            lastText = label;
        }
    }
    // Past this check grid is not null, because lastText is set only when a label was found in it.
    if (!lastText) {
        box->layout()->addWidget(field);
        return;
    }
    int textRow = 0;
    int textColumn = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(grid->indexOf(lastText), &textRow, &textColumn, &rowSpan, &columnSpan);
    const int row = textRow + 1;
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    QList<Placed> below;
    // Runs backwards because takeAt shifts the indices after i; prepend then restores the original
    // order. With the title in row 0 and the message in row 1, the field gets row 2 and an item
    // from row 2 goes to row 3. An icon starting in row 0 stays, even if it spans further.
    for (int i = grid->count() - 1; i >= 0; --i) {
        Placed placed{nullptr, 0, 0, 0, 0};
        grid->getItemPosition(i, &placed.row, &placed.column, &placed.rowSpan, &placed.columnSpan);
        if (placed.row >= row) {
            placed.item = grid->takeAt(i);
            below.prepend(placed);
        }
    }
    grid->addWidget(field, row, textColumn, 1, 1, Qt::AlignLeft | Qt::AlignVCenter);
    for (const Placed& placed : below) {
        grid->addItem(placed.item, placed.row + 1, placed.column, placed.rowSpan,
                      placed.columnSpan);
    }
}

} // namespace

QMessageBox* make(QWidget* parent, const QString& objectName, QMessageBox::Icon icon,
                  const QString& title, const QString& message)
{
    auto* box = new QMessageBox(icon, title, QString(), QMessageBox::NoButton, parent);
    box->setObjectName(objectName);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Comes before setText, and the constructor got an empty text, so markup in a title is never
    // interpreted.
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    if (auto* heading = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = heading->font();
        font.setWeight(QFont::Bold);
        font.setPointSizeF(font.pointSizeF() + 1);
        heading->setFont(font);
    }
    box->setAccessibleName(title);
    if (!message.isEmpty()) {
        setMessage(box, message);
    }
    // An alert's width, so that a message is not wrapped into a narrow column.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(new QSpacerItem(400, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

void setMessage(QMessageBox* box, const QString& message)
{
    // Qt creates the message's label here if there is none yet, so the lookup has to follow.
    box->setInformativeText(message);
    // Its own label guesses the format from the text, which would take "<" in a name for markup.
    if (auto* body = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        body->setTextFormat(Qt::PlainText);
    }
    box->setAccessibleDescription(message);
}

QMessageBox* askForText(QWidget* parent, const QString& objectName, const TextRequest& request,
                        std::function<void(const QString& text)> accepted)
{
    QMessageBox* box =
        make(parent, objectName, QMessageBox::Question, request.title, request.message);
    QPushButton* accept = box->addButton(request.acceptTitle, QMessageBox::AcceptRole);
    accept->setObjectName(QStringLiteral("alertAcceptButton"));
    QPushButton* cancel = box->addButton(L("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("alertCancelButton"));
    box->setDefaultButton(accept);
    box->setEscapeButton(cancel);
    // The box takes the field with it, so pointers to either are good only until it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);

    auto* field = new QLineEdit(box);
    field->setObjectName(QString::fromLatin1(kTextFieldName));
    field->setAccessibleName(request.fieldName);
    field->setPlaceholderText(request.placeholder);
    AppTextField::apply(field);
    // The field's height holds the text without the taller fields' padding above and below it.
    field->setTextMargins(6, 0, 6, 0);
    field->setFixedSize(220, 24);
    placeUnderText(box, field);

    SheetFrame::apply(box);
    // Read once the alert is gone, so that what the answer starts finds the window free again.
    QObject::connect(box, &QMessageBox::finished, box, [box, accept, field, accepted] {
        // Buttons added with their own text give finished an opaque result code, so the clicked
        // button is compared instead.
        if (box->clickedButton() == accept && accepted) {
            accepted(field->text());
        }
    });
    box->open();
    // Follows open, so that the field has the keyboard whatever the dialog focused on showing.
    field->setFocus();
    return box;
}

QLineEdit* textField(const QMessageBox* box)
{
    return box ? box->findChild<QLineEdit*>(QString::fromLatin1(kTextFieldName)) : nullptr;
}

QMessageBox* askForNewTagName(QWidget* parent, std::function<void(const QString& name)> create)
{
    const TextRequest request{L("Create new tag…"), QString(), L("Tag name"), QString(),
                              L("Create")};
    return askForText(parent, QStringLiteral("createTagAlert"), request,
                      [create = std::move(create)](const QString& text) {
                          // " Work " arrives as "Work"; spaces alone become empty and create is
                          // skipped, though the alert has closed by then.
                          const QString name = text.trimmed();
                          if (!name.isEmpty() && create) {
                              create(name);
                          }
                      });
}

} // namespace vantyr::Alert
