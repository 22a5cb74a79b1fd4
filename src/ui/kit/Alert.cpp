#include "ui/kit/Alert.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>

namespace vantyr::Alert {

QMessageBox* make(QWidget* parent, const QString& objectName, QMessageBox::Icon icon,
                  const QString& title, const QString& message)
{
    auto* box = new QMessageBox(icon, title, QString(), QMessageBox::NoButton, parent);
    box->setObjectName(objectName);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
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
    box->setInformativeText(message);
    // Its own label guesses the format from the text, which would take "<" in a name for markup.
    if (auto* body = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        body->setTextFormat(Qt::PlainText);
    }
    box->setAccessibleDescription(message);
}

} // namespace vantyr::Alert
