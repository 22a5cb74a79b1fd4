#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace vantyr {

// What the program set aside where one of its own files belongs (the fontconfig fragment, or
// whatever stood where one of its sockets goes), kept until the user is told. Every item is
// kept, in the order it was set aside, however many come before anyone tells: each is told once,
// and those that came together are told together. Any thread.
class SetAsideNotices {
public:
    enum class Kind { fontconfigFragment, instanceSocket, fontRequestSocket };
    struct Notice {
        Kind kind = Kind::fontconfigFragment;
        QString path;
        // Where it lies now.
        QString copyPath;
        // What it was, for the log.
        QString reason;
        bool operator==(const Notice&) const = default;
    };

    static SetAsideNotices& shared();

    // Keeps the notice, then calls the listener (on the calling thread, with nothing held).
    void record(Notice notice);
    // Everything kept and not taken yet, oldest first; what is taken is gone.
    QList<Notice> take();
    // Called after every record; the listener takes what was kept. Empty: none.
    void setListener(std::function<void()> listener);

private:
    SetAsideNotices() = default;
    struct State;
    static State& state();
};

} // namespace vantyr
