#pragma once

#include "ui/kit/Accessibility.h"

#include <QList>
#include <QObject>
#include <utility>

namespace vantyr::testing {

// The items screen readers were told of while this lives, as focused and whether selected.
class HeardAnnouncements {
public:
    using Heard = QList<std::pair<QObject*, bool>>;

    HeardAnnouncements()
    {
        KeyboardCurrentItem::setObserverForTesting([this](QWidget* item, bool selected) {
            m_heard.append({item, selected});
        });
    }
    ~HeardAnnouncements() { KeyboardCurrentItem::setObserverForTesting(nullptr); }
    HeardAnnouncements(const HeardAnnouncements&) = delete;
    HeardAnnouncements& operator=(const HeardAnnouncements&) = delete;

    const Heard& items() const { return m_heard; }
    bool heardSelected(QObject* item) const { return m_heard.contains({item, true}); }
    void clear() { m_heard.clear(); }

private:
    Heard m_heard;
};

} // namespace vantyr::testing
