#include "ui/kit/AppTextField.h"

#include "ui/kit/Style.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace vantyr::AppTextField {

namespace {
// Paints the field's background and border under its text, and keeps the padding.
class Look : public QObject {
public:
    explicit Look(QWidget* field)
        : QObject(field)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* field = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter p(field);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF r = QRectF(field->rect()).adjusted(0.25, 0.25, -0.25, -0.25);
            QPainterPath shape;
            shape.addRoundedRect(r, 6, 6);
            p.fillPath(shape, Palette::textBackground(field));
            const bool focused = field->hasFocus();
            p.setPen(QPen(focused ? Palette::accent(field)
                                  : (Palette::isDark(field) ? QColor(255, 255, 255, 60)
                                                            : QColor(0, 0, 0, 50)),
                          focused ? 1.0 : 0.5));
            p.drawPath(shape);
            break; // the field draws its text over it
        }
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::PaletteChange:
            field->update();
            break;
        default:
            break;
        }
        return false;
    }
};
} // namespace

void apply(QLineEdit* field)
{
    field->setFrame(false);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setTextMargins(8 - 2, 6, 8 - 2, 6);
    QPalette pal = field->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(pal);
    field->installEventFilter(new Look(field));
}

void apply(QPlainTextEdit* box)
{
    // The box paints the field's look under its viewport, which lets it show through; the
    // document's margin keeps the text off the border.
    box->setFrameShape(QFrame::NoFrame);
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    box->setPalette(pal);
    box->document()->setDocumentMargin(6);
    box->installEventFilter(new Look(box));
}

} // namespace vantyr::AppTextField
