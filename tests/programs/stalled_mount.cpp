// A folder on a mount that stops answering, as a network or FUSE file system whose server hangs,
// and a program that runs with it: the regular files of FOLDER, served read-only by this program
// over the kernel's FUSE device at MOUNT-POINT, in a mount namespace of its own (nothing else on
// the machine sees the mount, and it goes with the last process in it), then PROGRAM started
// there.
//
//   vantyr-stalled-mount [--stall-on-read NAME | --stall-on-read-past NAME BYTES] FOLDER
//       MOUNT-POINT -- PROGRAM [ARGUMENTS...]
//
// Once anything looks up ".stall" in the mount's root (the lookup itself fails with ENOENT), the
// mount answers nothing more: every later request waits in the kernel, unread, as on a mount
// whose server stopped. With --stall-on-read, no read of the file NAME of FOLDER is ever
// answered, as on a server whose storage for that file hangs, while everything else is. With
// --stall-on-read-past, once anything looks up ".stall-reads" in the mount's root, no read of NAME
// that reaches BYTES or beyond is answered, while those before it are: a server that hangs part
// of the way through a file. Each way it prints "mount stalled" on its output once it stalls. Such
// a wait ends only with the process that waits (a SIGKILL, or the exit of the whole program), never
// with a signal it handles. Every lookup and attribute is asked for afresh (nothing is cached in
// the kernel for a while), and an open file's pages are read again after each open, so that the
// stall reaches whatever touches a file after it.
//
// SIGTERM and SIGINT are handed on to PROGRAM; the exit status is PROGRAM's (128 + the signal that
// ended it); 77 when this machine lets it mount no FUSE file system (no /dev/fuse, no right to
// mount).
#include <linux/fuse.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int cannotMount = 77;
constexpr const char* stallName = ".stall";
constexpr const char* stallReadsName = ".stall-reads";
constexpr uint32_t maxWrite = 128 * 1024;

struct Entry {
    std::string name;
    std::string path;
};

std::vector<Entry> entries;
// The entry whose reads are never answered, if any.
std::string stallOnRead;
// The entry whose reads at and beyond stallPastBytes are not answered once stallReadsArmed, if any.
std::string stallPastName;
uint64_t stallPastBytes = 0;
bool stallReadsArmed = false;

void sayStalled()
{
    // One write, so that the line never lands inside one of the program's.
    const char said[] = "mount stalled\n";
    static_cast<void>(::write(STDOUT_FILENO, said, sizeof said - 1));
}
int device = -1;
std::atomic<pid_t> child{0};

void handOn(int signalNumber)
{
    const pid_t pid = child.load();
    if (pid > 0) {
        ::kill(pid, signalNumber);
    }
}

bool writeAll(const void* data, size_t size)
{
    const ssize_t written = ::write(device, data, size);
    return written == ssize_t(size);
}

void reply(uint64_t unique, int error, const void* body = nullptr, size_t size = 0)
{
    std::vector<char> message(sizeof(fuse_out_header) + (error == 0 ? size : 0));
    fuse_out_header header{};
    header.len = uint32_t(message.size());
    header.error = -error;
    header.unique = unique;
    std::memcpy(message.data(), &header, sizeof header);
    if (error == 0 && size > 0) {
        std::memcpy(message.data() + sizeof header, body, size);
    }
    // A request whose caller was ended meanwhile is refused with ENOENT: nothing to do.
    static_cast<void>(writeAll(message.data(), message.size()));
}

bool attributesOf(uint64_t node, fuse_attr& attr)
{
    attr = {};
    attr.ino = node;
    attr.uid = ::getuid();
    attr.gid = ::getgid();
    attr.blksize = 4096;
    if (node == FUSE_ROOT_ID) {
        attr.mode = S_IFDIR | 0755;
        attr.nlink = 2;
        return true;
    }
    if (node < 2 || node - 2 >= entries.size()) {
        return false;
    }
    struct ::stat status {};
    if (::stat(entries[node - 2].path.c_str(), &status) != 0) {
        return false;
    }
    attr.mode = S_IFREG | 0444;
    attr.nlink = 1;
    attr.size = uint64_t(status.st_size);
    attr.blocks = uint64_t(status.st_blocks);
    attr.atime = uint64_t(status.st_atim.tv_sec);
    attr.mtime = uint64_t(status.st_mtim.tv_sec);
    attr.ctime = uint64_t(status.st_ctim.tv_sec);
    attr.atimensec = uint32_t(status.st_atim.tv_nsec);
    attr.mtimensec = uint32_t(status.st_mtim.tv_nsec);
    attr.ctimensec = uint32_t(status.st_ctim.tv_nsec);
    return true;
}

void lookUp(const fuse_in_header& in, const char* name, std::atomic<bool>& stalled)
{
    if (in.nodeid != FUSE_ROOT_ID) {
        reply(in.unique, ENOENT);
        return;
    }
    if (std::strcmp(name, stallName) == 0) {
        stalled = true;
        reply(in.unique, ENOENT);
        return;
    }
    if (std::strcmp(name, stallReadsName) == 0) {
        stallReadsArmed = true;
        reply(in.unique, ENOENT);
        return;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name) {
            fuse_entry_out out{};
            out.nodeid = i + 2;
            if (!attributesOf(out.nodeid, out.attr)) {
                break;
            }
            reply(in.unique, 0, &out, sizeof out);
            return;
        }
    }
    reply(in.unique, ENOENT);
}

void listFolder(const fuse_in_header& in, const fuse_read_in& read)
{
    std::vector<char> out;
    for (size_t i = size_t(read.offset); i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        const size_t size = FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + name.size());
        if (out.size() + size > read.size) {
            break;
        }
        std::vector<char> record(size, 0);
        fuse_dirent entry{};
        entry.ino = i + 2;
        entry.off = i + 1;
        entry.namelen = uint32_t(name.size());
        entry.type = DT_REG;
        std::memcpy(record.data(), &entry, FUSE_NAME_OFFSET);
        std::memcpy(record.data() + FUSE_NAME_OFFSET, name.data(), name.size());
        out.insert(out.end(), record.begin(), record.end());
    }
    reply(in.unique, 0, out.data(), out.size());
}

void readFile(const fuse_in_header& in, const fuse_read_in& read)
{
    if (in.nodeid < 2 || in.nodeid - 2 >= entries.size()) {
        reply(in.unique, EIO);
        return;
    }
    const std::string& name = entries[in.nodeid - 2].name;
    const bool pastTheStall = stallReadsArmed && name == stallPastName &&
                              read.offset + uint64_t(read.size) > stallPastBytes;
    if ((!stallOnRead.empty() && name == stallOnRead) || pastTheStall) {
        // The read waits for good. (A reader waiting for a page can still be ended; one waiting
        // in a close for an unread flush could not.)
        static bool said = false;
        if (!std::exchange(said, true)) {
            sayStalled();
        }
        return;
    }
    const int fd = ::open(entries[in.nodeid - 2].path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reply(in.unique, EIO);
        return;
    }
    std::vector<char> data(read.size);
    const ssize_t got = ::pread(fd, data.data(), data.size(), off_t(read.offset));
    ::close(fd);
    if (got < 0) {
        reply(in.unique, EIO);
        return;
    }
    reply(in.unique, 0, data.data(), size_t(got));
}

// Answers requests until the mount is stalled, then reads none: they wait in the kernel.
void serve()
{
    std::atomic<bool> stalled{false};
    std::vector<char> buffer(maxWrite + 64 * 1024);
    while (!stalled) {
        const ssize_t got = ::read(device, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR || errno == ENOENT) {
                continue;
            }
            return; // unmounted, or the connection was ended
        }
        if (size_t(got) < sizeof(fuse_in_header)) {
            continue;
        }
        fuse_in_header in{};
        std::memcpy(&in, buffer.data(), sizeof in);
        const char* body = buffer.data() + sizeof in;
        switch (in.opcode) {
        case FUSE_INIT: {
            fuse_init_in init{};
            std::memcpy(&init, body, std::min(sizeof init, size_t(got) - sizeof in));
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = std::min<uint32_t>(init.minor, FUSE_KERNEL_MINOR_VERSION);
            out.max_readahead = init.max_readahead;
            out.max_background = 16;
            out.congestion_threshold = 12;
            out.max_write = maxWrite;
            out.time_gran = 1;
            // Pages are read as the usual servers read them, in the background: a thread whose
            // page waits on the mount does not hold up the rest of its process meanwhile.
            out.flags = init.flags & FUSE_ASYNC_READ;
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_LOOKUP:
            lookUp(in, body, stalled);
            break;
        case FUSE_GETATTR: {
            fuse_attr_out out{};
            if (attributesOf(in.nodeid, out.attr)) {
                reply(in.unique, 0, &out, sizeof out);
            } else {
                reply(in.unique, ENOENT);
            }
            break;
        }
        case FUSE_OPEN:
        case FUSE_OPENDIR: {
            fuse_open_out out{};
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_READ: {
            fuse_read_in read{};
            std::memcpy(&read, body, sizeof read);
            readFile(in, read);
            break;
        }
        case FUSE_READDIR: {
            fuse_read_in read{};
            std::memcpy(&read, body, sizeof read);
            listFolder(in, read);
            break;
        }
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
        case FUSE_DESTROY:
            reply(in.unique, 0);
            break;
        case FUSE_STATFS: {
            fuse_statfs_out out{};
            out.st.bsize = 4096;
            out.st.frsize = 4096;
            out.st.namelen = 255;
            reply(in.unique, 0, &out, sizeof out);
            break;
        }
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            break; // no answer is expected
        default:
            // Unsupported here (flush, extended attributes, access checks, ...): the kernel asks
            // no more and does without.
            reply(in.unique, ENOSYS);
            break;
        }
    }
    sayStalled();
}

bool mountIt(const char* mountPoint)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        std::fprintf(stderr, "vantyr-stalled-mount: no mount namespace of its own: %s\n",
                     std::strerror(errno));
        return false;
    }
    // Nothing mounted here reaches the namespace the program was started in.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::fprintf(stderr, "vantyr-stalled-mount: cannot make the mounts private: %s\n",
                     std::strerror(errno));
        return false;
    }
    device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) {
        std::fprintf(stderr, "vantyr-stalled-mount: no FUSE device: %s\n", std::strerror(errno));
        return false;
    }
    const std::string options = "fd=" + std::to_string(device) +
                                ",rootmode=40000,user_id=" + std::to_string(::getuid()) +
                                ",group_id=" + std::to_string(::getgid());
    if (::mount("vantyr-stalled", mountPoint, "fuse.vantyr-stalled",
                MS_NOSUID | MS_NODEV | MS_RDONLY, options.c_str()) != 0) {
        std::fprintf(stderr, "vantyr-stalled-mount: cannot mount: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--stall-on-read") == 0) {
        stallOnRead = argv[2];
        argv += 2;
        argc -= 2;
    } else if (argc > 3 && std::strcmp(argv[1], "--stall-on-read-past") == 0) {
        stallPastName = argv[2];
        stallPastBytes = std::strtoull(argv[3], nullptr, 10);
        argv += 3;
        argc -= 3;
    }
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fputs("usage: vantyr-stalled-mount [--stall-on-read NAME | --stall-on-read-past NAME "
                   "BYTES] FOLDER MOUNT-POINT -- PROGRAM [ARGUMENTS...]\n",
                   stderr);
        return 2;
    }
    const std::string folder = argv[1];
    if (DIR* listing = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string path = folder + '/' + entry->d_name;
            struct ::stat status {};
            if (entry->d_name[0] != '.' && ::stat(path.c_str(), &status) == 0 &&
                S_ISREG(status.st_mode)) {
                entries.push_back({entry->d_name, path});
            }
        }
        ::closedir(listing);
    } else {
        std::fprintf(stderr, "vantyr-stalled-mount: cannot list %s\n", folder.c_str());
        return 2;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    // Ended with whoever started it (a test that failed and was ended), and so is the mount.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!mountIt(argv[2])) {
        return cannotMount;
    }
    // The server runs beside the program and is ended with this process.
    std::thread(serve).detach();

    struct sigaction action {};
    action.sa_handler = handOn;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return 2;
    }
    if (pid == 0) {
        // Ended with this process, whatever ends it: the mount it reads goes with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(2);
        }
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::execv(argv[4], argv + 4);
        std::fprintf(stderr, "vantyr-stalled-mount: cannot start %s: %s\n", argv[4],
                     std::strerror(errno));
        ::_exit(127);
    }
    child = pid;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Leaving ends the connection: anything still waiting on the mount fails.
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}
