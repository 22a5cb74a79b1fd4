#pragma once

#include "persistence/Tag.h"

#include <QList>
#include <QString>

// Small rules that the list, the cards and the sidebar share.
namespace vantyr {

// By ascending sortOrder; tags with equal values keep their order. Callers sort a copy of the
// model's tags: the stored order stays as it is.
void sortTagsBySortOrder(QList<Tag>& tags);

// True when the text has a letter of the Cyrillic block (U+0400 to U+04FF): a font without
// Cyrillic cannot draw it. Later Cyrillic blocks do not count.
bool containsCyrillic(const QString& text);

} // namespace vantyr
