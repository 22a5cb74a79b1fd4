#pragma once

#include "ui/kit/Style.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

// The type scale and small shared pieces of the detail panel and its neighbours: section
// headers, captions, thin dividers and link-styled buttons.
namespace vantyr::DetailStyle {

enum class TextStyle { title2, headline, subheadline, body, caption, caption2 };

QFont font(TextStyle style, const QWidget* reference = nullptr);
// A label in a text style and colour, which follows the theme; `selectable` lets the user select
// and copy it.
QLabel* label(const QString& text, TextStyle style, const Palette::Token& color, QWidget* parent,
              bool selectable = false);
// A section title ("Supported Languages") in the headline style.
QLabel* header(const QString& text, QWidget* parent);
// A hairline across the panel.
QFrame* divider(QWidget* parent);

// The colour of a cover's empty image area.
QColor coverAreaFill(const QWidget* widget);

} // namespace vantyr::DetailStyle

namespace vantyr {

// A borderless button drawn as a link: accent-coloured text (with an optional icon), the
// pointing hand, and no keyboard focus unless asked for; one that takes Tab draws the focus ring
// around itself, with room for it around the text.
class DetailLinkButton : public QPushButton {
    Q_OBJECT
public:
    DetailLinkButton(const QString& text, QWidget* parent = nullptr,
                     DetailStyle::TextStyle style = DetailStyle::TextStyle::caption);
    void setIconName(const QString& name);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int ringRoom() const;

    QString m_iconName;
    bool m_hovered = false;
};

} // namespace vantyr
