#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <optional>

namespace vantyr {

// A text that may be absent, held in one pointer and read like std::optional<QString>. A font
// record carries several texts of its naming table that only a few places read (copyright,
// licence, ...); each would cost a whole optional QString in every copy of every record, while
// this costs a pointer, and copies of one OptionalText (as the readers of a library hand out for
// repeated texts) hold one text between them. The text never changes once made: assigning
// replaces it.
class OptionalText {
public:
    OptionalText() = default;
    OptionalText(std::nullopt_t) {}
    OptionalText(const QString& text)
        : m_box(new Box(text))
    {}
    OptionalText(const std::optional<QString>& text)
    {
        if (text) {
            m_box = new Box(*text);
        }
    }

    bool has_value() const { return bool(m_box); }
    explicit operator bool() const { return has_value(); }
    // Only when there is a text.
    const QString& operator*() const { return m_box->text; }
    const QString* operator->() const { return &m_box->text; }
    const QString& value() const { return m_box->text; }
    QString value_or(const QString& fallback) const { return m_box ? m_box->text : fallback; }
    std::optional<QString> toOptional() const
    {
        return m_box ? std::optional<QString>(m_box->text) : std::nullopt;
    }
    operator std::optional<QString>() const { return toOptional(); }
    // Where the shared text and its reference count lie (nullptr when absent), for callers that
    // fetch it ahead of copying many records.
    const void* sharedBox() const { return m_box.data(); }

    friend bool operator==(const OptionalText& a, const OptionalText& b)
    {
        return a.m_box == b.m_box || (a.m_box && b.m_box && a.m_box->text == b.m_box->text);
    }
    friend bool operator==(const OptionalText& a, const QString& b) { return a.m_box && *a == b; }
    friend bool operator==(const OptionalText& a, const char* b)
    {
        return a.m_box && *a == QString::fromUtf8(b);
    }
    friend bool operator==(const OptionalText& a, const std::optional<QString>& b)
    {
        return b ? a == *b : !a;
    }
    friend bool operator==(const OptionalText& a, std::nullopt_t) { return !a; }

private:
    struct Box : QSharedData {
        explicit Box(const QString& text)
            : text(text)
        {}
        const QString text;
    };
    QExplicitlySharedDataPointer<const Box> m_box;
};

} // namespace vantyr
