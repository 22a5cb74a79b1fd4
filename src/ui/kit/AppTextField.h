#pragma once

class QLineEdit;
class QPlainTextEdit;

namespace vantyr {

// The look of the program's plain one-line fields (sheets, forms): no frame of the platform's,
// 8 points of padding left and right and 6 above and below, a rounded rectangle of radius 6 in
// the text background with a 0.5-point border, and the accent colour on that border while the
// field has focus. It follows the theme: a palette change redraws it in the new colours.
// A box of several lines takes the same look, with the text 6 points inside its border.
namespace AppTextField {
void apply(QLineEdit* field);
void apply(QPlainTextEdit* box);
} // namespace AppTextField

} // namespace vantyr
