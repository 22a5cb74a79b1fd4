#include "system/MappingFaults.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantyr::mappingfaults {

namespace {

struct sigaction g_previous {};
uintptr_t g_pageSize = 4096;
std::atomic<quint64> g_replaced{0};

// What /proc/self/maps says about one mapping.
struct Mapping {
    uintptr_t start = 0;
    uintptr_t end = 0;
    char permissions[4] = {};
    unsigned long inode = 0;
};

unsigned hexDigit(char c)
{
    return c >= 'a' ? unsigned(c - 'a' + 10) : unsigned(c - '0');
}

// The mapping that holds `address`, read from /proc/self/maps with system calls alone: this runs
// in a signal handler.
bool findMapping(uintptr_t address, Mapping* found)
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The fields of a line: start-end permissions offset device inode name.
    enum Field { start, end, permissions, offset, device, inode, name };
    Mapping current;
    Field field = start;
    int permission = 0;
    bool matched = false;
    char buffer[512];
    while (!matched) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        for (ssize_t i = 0; i < n && !matched; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                matched = address >= current.start && address < current.end;
                if (matched) {
                    *found = current;
                }
                current = Mapping();
                field = start;
                permission = 0;
                continue;
            }
            switch (field) {
            case start:
                if (c == '-') {
                    field = end;
                } else {
                    current.start = current.start * 16 + hexDigit(c);
                }
                break;
            case end:
                if (c == ' ') {
                    field = permissions;
                } else {
                    current.end = current.end * 16 + hexDigit(c);
                }
                break;
            case permissions:
                if (c == ' ') {
                    field = offset;
                } else if (permission < 4) {
                    current.permissions[permission++] = c;
                }
                break;
            case offset:
            case device:
                if (c == ' ') {
                    field = Field(field + 1);
                }
                break;
            case inode:
                if (c == ' ') {
                    field = name;
                } else {
                    current.inode = current.inode * 10 + unsigned(c - '0');
                }
                break;
            case name:
                break;
            }
        }
    }
    ::close(fd);
    return matched;
}

// A private, read-only mapping of a file: what a font library makes of a font file. Code, data
// of libraries and shared memory are not.
bool isReadOnlyFileMapping(const Mapping& mapping)
{
    return mapping.inode != 0 && mapping.permissions[0] == 'r' && mapping.permissions[1] == '-' &&
           mapping.permissions[2] == '-' && mapping.permissions[3] == 'p';
}

void onBusError(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    if (info && info->si_code == BUS_ADRERR) {
        const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
        Mapping mapping;
        if (findMapping(address, &mapping) && isReadOnlyFileMapping(mapping)) {
            // Past the file's end from the faulting page on: the rest of the mapping reads as
            // zeros, in one step rather than a fault per page. The mapping's owner unmaps these
            // pages with the others.
            const uintptr_t page = address & ~(g_pageSize - 1);
            const long placed = ::syscall(SYS_mmap, page, mapping.end - page, PROT_READ,
                                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (placed != -1) {
                g_replaced.fetch_add((mapping.end - page) / g_pageSize, std::memory_order_relaxed);
                errno = savedErrno;
                return;
            }
        }
    }
    // Any other SIGBUS goes where it went before this handler.
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        if ((g_previous.sa_flags & SA_SIGINFO) != 0) {
            g_previous.sa_sigaction(signal, info, context);
        } else {
            g_previous.sa_handler(signal);
        }
    } else {
        // The default: a fault happens again as this returns, and ends the process as it would
        // have; a signal that was sent is sent again.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(SIGBUS, &fallback, nullptr);
        if (!info || info->si_code <= 0) {
            ::raise(SIGBUS);
        }
    }
    errno = savedErrno;
}

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_pageSize = uintptr_t(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

quint64 replacedPages()
{
    return g_replaced.load(std::memory_order_relaxed);
}

} // namespace vantyr::mappingfaults
