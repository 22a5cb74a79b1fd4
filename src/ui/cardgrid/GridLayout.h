#pragma once

#include <QSizeF>
#include <QString>

// The arithmetic of the card grid: every card has the same size, worked out from the width of
// the grid's viewport, the preview size and the preview text, never from the card itself.
namespace vantyr {

// What the grid shows.
enum class GridDataMode { local, google, gallery };

struct GridLayout {
    static constexpr double sectionInset = 16;
    static constexpr double spacing = 10;
    static constexpr double minimumCard = 220;

    GridDataMode mode = GridDataMode::local;
    // The preview size: the live value while it is being changed, else the committed one.
    double fontSize = 28;
    bool paragraph = false;
    QString previewText;

    double minimumCardWidth() const;
    int cardColumnCount(double width) const;
    int columnCount(double width) const;
    QSizeF itemSize(double width) const;
};

} // namespace vantyr
