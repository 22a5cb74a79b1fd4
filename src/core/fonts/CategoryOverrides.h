#pragma once

#include "fonts/Font.h"

#include <QHash>
#include <QList>
#include <QString>

namespace vantyr {

// The user's category per family name (exact, case-sensitive names).
using CategoryOverrideMap = QHash<QString, FontCategory>;

// Gives all faces of a family one category: the most frequent one; on a tie the category of the
// family's plain regular face when it is among the tied ones, else that of the family's first
// face. Same order and length as the input.
QList<Font> harmonizeFamilyCategories(const QList<Font>& fonts);

// Harmonises, then sets every face of an overridden family to the user's category.
QList<Font> applyCategoryOverrides(const QList<Font>& fonts, const CategoryOverrideMap& overrides);

// The stored form holds category texts; a text that is not one of the eight categories is dropped.
CategoryOverrideMap categoryOverridesFromStrings(const QHash<QString, QString>& stored);
QHash<QString, QString> categoryOverridesToStrings(const CategoryOverrideMap& overrides);

} // namespace vantyr
