#pragma once

#include <QHash>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

namespace vantyr {

// A map that keeps at most `limit` entries, and entries of at most `costLimit` together when
// a cost is given (bytes, say), dropping the least recently used first; the newest entry stays
// whatever it costs. Safe to use from any thread: previews are looked up on the main thread and
// filled by workers.
template <typename Key, typename Value> class BoundedCache {
public:
    explicit BoundedCache(qsizetype limit, qsizetype costLimit = 0)
        : m_limit(limit)
        , m_costLimit(costLimit)
    {}

    std::optional<Value> find(const Key& key)
    {
        std::lock_guard guard(m_mutex);
        const auto it = m_index.find(key);
        if (it == m_index.end()) {
            return std::nullopt;
        }
        m_order.splice(m_order.begin(), m_order, it.value());
        return it.value()->value;
    }

    // Keeps an entry already there (the first one stored wins, as for values that share a key).
    Value insert(const Key& key, const Value& value, qsizetype cost = 0)
    {
        std::lock_guard guard(m_mutex);
        if (const auto it = m_index.find(key); it != m_index.end()) {
            m_order.splice(m_order.begin(), m_order, it.value());
            return it.value()->value;
        }
        m_order.push_front(Entry{key, value, cost});
        m_index.insert(key, m_order.begin());
        m_cost += cost;
        trim();
        return value;
    }

    // A new bound of the costs together; entries beyond it go at once, oldest first.
    void setCostLimit(qsizetype costLimit)
    {
        std::lock_guard guard(m_mutex);
        m_costLimit = costLimit;
        trim();
    }

    qsizetype size() const
    {
        std::lock_guard guard(m_mutex);
        return m_index.size();
    }
    qsizetype limit() const { return m_limit; }
    // The entries' costs together.
    qsizetype cost() const
    {
        std::lock_guard guard(m_mutex);
        return m_cost;
    }
    void clear()
    {
        std::lock_guard guard(m_mutex);
        m_index.clear();
        m_order.clear();
        m_cost = 0;
    }

private:
    // (With the mutex held.)
    void trim()
    {
        while (m_index.size() > m_limit ||
               (m_costLimit > 0 && m_cost > m_costLimit && m_index.size() > 1)) {
            m_cost -= m_order.back().cost;
            m_index.remove(m_order.back().key);
            m_order.pop_back();
        }
    }
    struct Entry {
        Key key;
        Value value;
        qsizetype cost = 0;
    };
    const qsizetype m_limit;
    qsizetype m_costLimit;
    qsizetype m_cost = 0;
    mutable std::mutex m_mutex;
    std::list<Entry> m_order;
    QHash<Key, typename std::list<Entry>::iterator> m_index;
};

} // namespace vantyr
