#pragma once

#include <QStringList>

namespace vantyr {

// The underlined letters of menus (Alt+F opens File), given in the interface language.
namespace Mnemonics {

// Marks one letter of each text with "&", no letter twice among them: the first free letter
// that starts a word ("Show &Favorites" after "&Show All Fonts"), else the first free letter
// at all. Only letters of the script the text begins in are taken, so a Russian menu gets
// Russian letters. A text without a free letter gets none; its own ampersands are doubled.
QStringList assign(const QStringList& texts);

// The text as shown, without the marks and with ampersands single again.
QString plain(const QString& text);

} // namespace Mnemonics

} // namespace vantyr
