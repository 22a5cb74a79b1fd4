#pragma once

namespace vantyr::QtTranslations {

// Qt's own texts (file dialog labels, standard buttons, text field menus) follow the interface
// language from now on, also after the language changes. Russian needs Debian's Qt translations;
// without them those texts stay English.
void install();
bool isRussianInstalled();

} // namespace vantyr::QtTranslations
