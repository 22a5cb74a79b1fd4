/*
 * Draws titled, rounded boxes with rows inside and derives the smaller fonts and muted labels that
 * go with them. A box puts its title above a painted frame whose layout holds the rows; adding a
 * row hands it to the frame, and clearing deletes it, so pointers to it end there. A row sets its
 * content above a divider that starts out hidden.
 */
#include "ui/settings/AutoActivationSettingsParts.h"

#include "ui/app/Style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantyr {

namespace {

// The rounded panel behind the rows, with a hairline outline.
class BoxFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the path, so half of its 0.5 width is kept free on each side; the
        // outline then runs from 0 to 0.5 and is not clipped.
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        // In the dark a faint white, 13 of 255 in opacity, lightens whatever lies behind the
        // panel.
        painter.fillPath(path, Palette::isDark(this) ? QColor(255, 255, 255, 13)
                                                     : Palette::controlBackground(this));
        painter.setPen(QPen(Palette::separator(this), 0.5));
        painter.drawPath(path);
    }
};

} // namespace

// Expects a font sized in points, as pointSizeF() gives -1 for one sized in pixels.
QFont SettingsText::callout(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() - 1);
    return font;
}

QFont SettingsText::caption(const QWidget* widget)
{
    QFont font = widget->font();
    // Never below 8 points: 11 becomes 9, but 9 becomes 8 and not 7.
    font.setPointSizeF(std::max(8.0, font.pointSizeF() - 2));
    return font;
}

QLabel* SettingsText::secondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::secondaryLabel(parent));
    label->setPalette(palette);
    // Markup in the text is shown as typed instead of being interpreted.
    label->setTextFormat(Qt::PlainText);
    return label;
}

AutoActivationSectionBox::AutoActivationSectionBox(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 24);
    layout->setSpacing(12);
    QFont titleFont = SettingsText::callout(this);
    titleFont.setWeight(QFont::Medium);
    m_title = SettingsText::secondaryLabel(title, titleFont, this);
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_title->setAccessibleName(title);
    layout->addWidget(m_title);
    m_frame = new BoxFrame(this);
    m_frame->setObjectName(QStringLiteral("sectionFrame"));
    m_rows = new QVBoxLayout(m_frame);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    layout->addWidget(m_frame);
    setAccessibleName(title);
}

void AutoActivationSectionBox::addRow(QWidget* row)
{
    // The layout makes the row a child of the frame, which owns it from then on.
    m_rows->addWidget(row);
}

void AutoActivationSectionBox::clearRows()
{
    // takeAt() only detaches an item, so widget and item are both deleted here, the widget first
    // because it is reached through the item. An empty layout gives null and ends the loop.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        // Rows are rebuilt from the service's signals, never from inside a row.
        delete item->widget();
        delete item;
    }
}

AutoActivationRow::AutoActivationRow(QWidget* parent)
    : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_content = new QHBoxLayout();
    m_content->setContentsMargins(16, 12, 16, 12);
    m_content->setAlignment(Qt::AlignVCenter);
    stack->addLayout(m_content);
    // The divider starts where the content does.
    auto* dividerRow = new QHBoxLayout();
    dividerRow->setContentsMargins(16, 0, 0, 0);
    m_divider = new QWidget(this);
    m_divider->setObjectName(QStringLiteral("rowDivider"));
    m_divider->setFixedHeight(1);
    // A plain QWidget paints no background of its own; the fill is what makes the line visible.
    m_divider->setAutoFillBackground(true);
    QPalette palette = m_divider->palette();
    palette.setColor(QPalette::Window, Palette::separator(this));
    m_divider->setPalette(palette);
    dividerRow->addWidget(m_divider);
    stack->addLayout(dividerRow);
    m_divider->hide();
}

void AutoActivationRow::setShowDivider(bool show)
{
    m_divider->setVisible(show);
}

bool AutoActivationRow::showsDivider() const
{
    // isVisible() would be false while the window is closed; isHidden() reports the divider's own
    // setting.
    return !m_divider->isHidden();
}

} // namespace vantyr
