#include "ui/kit/SegmentStops.h"

#include "ui/kit/ArrowKeys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>

namespace vantyr::SegmentStops {

namespace {

// Qt's arrows of exclusive buttons choose the next button only from a chosen one; from a row
// with none chosen they would only move the keyboard. Here they choose there too.
class ArrowsChoose : public QObject {
public:
    ArrowsChoose(QList<QAbstractButton*> segments, QObject* parent)
        : QObject(parent)
        , m_segments(std::move(segments))
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* from = static_cast<QAbstractButton*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        int step = 0;
        if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Down) {
            step = 1;
        } else if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Up) {
            step = -1;
        }
        if (step == 0 || from->isChecked() || (key->modifiers() & ~Qt::KeypadModifier)) {
            return false;
        }
        for (qsizetype i = m_segments.indexOf(from) + step; i >= 0 && i < m_segments.size();
             i += step) {
            QAbstractButton* to = m_segments.at(i);
            if (!to->isHidden() && to->isEnabled()) {
                to->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                to->click();
                break;
            }
        }
        return true;
    }

private:
    QList<QAbstractButton*> m_segments;
};

} // namespace

void make(const QList<QAbstractButton*>& segments)
{
    if (segments.isEmpty()) {
        return;
    }
    auto* arrows = new ArrowsChoose(segments, segments.first());
    for (QAbstractButton* segment : segments) {
        segment->setCheckable(true);
        segment->setAutoExclusive(true);
        ArrowKeys::keepFor(segment);
        segment->installEventFilter(arrows);
    }
}

void choose(const QList<QAbstractButton*>& segments, int chosen)
{
    // A segment the row does not show now is no choice a user could see or reach.
    if (chosen >= 0 && chosen < segments.size() && segments.at(chosen)->isHidden()) {
        chosen = -1;
    }
    const bool anyChosen = chosen >= 0 && chosen < segments.size();
    int first = 0;
    while (first < segments.size() && segments.at(first)->isHidden()) {
        ++first;
    }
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
        const bool reached = anyChosen ? i == chosen : i == first;
        segment->setFocusPolicy(reached ? Qt::TabFocus : Qt::NoFocus);
    }
}

} // namespace vantyr::SegmentStops
