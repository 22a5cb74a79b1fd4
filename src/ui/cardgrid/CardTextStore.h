#pragma once

#include <QHash>
#include <QString>

namespace vantyr {

// The texts typed on single cards, by the id of the font the card shows, so that a card shows
// its text again after scrolling away and back. One per grid, owned by it (cards hold it
// weakly); emptied whenever the window's common preview text changes; never saved.
struct CardTextStore {
    QHash<QString, QString> localText;
};

} // namespace vantyr
