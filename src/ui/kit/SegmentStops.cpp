#include "ui/kit/SegmentStops.h"

#include "ui/kit/ArrowKeys.h"

#include <QAbstractButton>

namespace vantyr::SegmentStops {

void make(const QList<QAbstractButton*>& segments)
{
    for (QAbstractButton* segment : segments) {
        segment->setCheckable(true);
        segment->setAutoExclusive(true);
        ArrowKeys::keepFor(segment);
    }
}

void choose(const QList<QAbstractButton*>& segments, int chosen)
{
    const bool anyChosen = chosen >= 0 && chosen < segments.size();
    for (int i = 0; i < segments.size(); ++i) {
        QAbstractButton* segment = segments.at(i);
        if (segment->isChecked() != (i == chosen)) {
            // An exclusive button that is checked cannot be unchecked, not even when none is
            // to be chosen.
            const bool exclusive = segment->autoExclusive();
            segment->setAutoExclusive(false);
            segment->setChecked(i == chosen);
            segment->setAutoExclusive(exclusive);
        }
        // The arrows reach the segments that are no Tab stop.
        const bool reached = anyChosen ? i == chosen : i == 0;
        segment->setFocusPolicy(reached ? Qt::TabFocus : Qt::NoFocus);
    }
}

} // namespace vantyr::SegmentStops
