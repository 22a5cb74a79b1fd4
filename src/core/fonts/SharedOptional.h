#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <concepts>
#include <optional>
#include <utility>

namespace vantyr {

// A value that may be absent, held in one pointer and read like std::optional<T>. A font record
// carries values that few places read (the copyright, licence and other texts of its naming
// table, its variation axes); each would cost a whole std::optional in every copy of every
// record, while this costs a pointer, and copies of one SharedOptional (as the readers of a
// library hand out for repeated texts) hold one value between them. Reading never copies the
// value; edit() gives a value of its own to change.
template <typename T> class SharedOptional {
public:
    SharedOptional() = default;
    SharedOptional(std::nullopt_t) {}
    SharedOptional(const T& value)
        : m_box(new Box(value))
    {}
    SharedOptional(T&& value)
        : m_box(new Box(std::move(value)))
    {}
    SharedOptional(const std::optional<T>& value)
    {
        if (value) {
            m_box = new Box(*value);
        }
    }
    SharedOptional(std::optional<T>&& value)
    {
        if (value) {
            m_box = new Box(std::move(*value));
        }
    }

    bool has_value() const { return bool(m_box); }
    explicit operator bool() const { return has_value(); }
    // Only when there is a value.
    const T& operator*() const { return m_box->value; }
    const T* operator->() const { return &m_box->value; }
    const T& value() const { return m_box->value; }
    T value_or(const T& fallback) const { return m_box ? m_box->value : fallback; }
    std::optional<T> toOptional() const
    {
        return m_box ? std::optional<T>(m_box->value) : std::nullopt;
    }
    operator std::optional<T>() const { return toOptional(); }

    // The value to change in place, made if absent; no other copy sees the change.
    T& edit()
    {
        if (!m_box) {
            m_box = new Box(T());
        } else if (m_box->ref.loadRelaxed() != 1) {
            m_box = new Box(m_box->value);
        }
        return m_box->value;
    }
    void reset() { m_box.reset(); }

    // Where the shared value and its reference count lie (nullptr when absent), for callers that
    // fetch it ahead of copying many records.
    const void* sharedBox() const { return m_box.data(); }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b)
    {
        return a.m_box == b.m_box || (a.m_box && b.m_box && a.m_box->value == b.m_box->value);
    }
    friend bool operator==(const SharedOptional& a, const T& b) { return a.m_box && *a == b; }
    friend bool operator==(const SharedOptional& a, const std::optional<T>& b)
    {
        return b ? a == *b : !a;
    }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) { return !a; }
    friend bool operator==(const SharedOptional& a, const char* b) requires std::same_as<T, QString>
    {
        return a.m_box && *a == QString::fromUtf8(b);
    }

private:
    struct Box : QSharedData {
        template <typename V>
        explicit Box(V&& value)
            : value(std::forward<V>(value))
        {}
        T value;
    };
    QExplicitlySharedDataPointer<Box> m_box;
};

// An optional text of a font record.
using OptionalText = SharedOptional<QString>;

} // namespace vantyr
