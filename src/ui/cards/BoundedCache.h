#pragma once

#include <QHash>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

namespace vantyr {

// A map that keeps at most `limit` entries, dropping the least recently used first. Safe to use
// from any thread: previews are looked up on the main thread and filled by workers.
template <typename Key, typename Value> class BoundedCache {
public:
    explicit BoundedCache(qsizetype limit)
        : m_limit(limit)
    {}

    std::optional<Value> find(const Key& key)
    {
        std::lock_guard guard(m_mutex);
        const auto it = m_index.find(key);
        if (it == m_index.end()) {
            return std::nullopt;
        }
        m_order.splice(m_order.begin(), m_order, it.value());
        return it.value()->second;
    }

    // Keeps an entry already there (the first one stored wins, as for values that share a key).
    Value insert(const Key& key, const Value& value)
    {
        std::lock_guard guard(m_mutex);
        if (const auto it = m_index.find(key); it != m_index.end()) {
            m_order.splice(m_order.begin(), m_order, it.value());
            return it.value()->second;
        }
        m_order.emplace_front(key, value);
        m_index.insert(key, m_order.begin());
        while (m_index.size() > m_limit) {
            m_index.remove(m_order.back().first);
            m_order.pop_back();
        }
        return value;
    }

    qsizetype size() const
    {
        std::lock_guard guard(m_mutex);
        return m_index.size();
    }
    qsizetype limit() const { return m_limit; }
    void clear()
    {
        std::lock_guard guard(m_mutex);
        m_index.clear();
        m_order.clear();
    }

private:
    using Entry = std::pair<Key, Value>;
    const qsizetype m_limit;
    mutable std::mutex m_mutex;
    std::list<Entry> m_order;
    QHash<Key, typename std::list<Entry>::iterator> m_index;
};

} // namespace vantyr
