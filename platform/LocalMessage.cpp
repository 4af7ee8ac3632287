#include "platform/LocalMessage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/TextCodec.h"

namespace platform {
namespace {

constexpr char kRequestMagic[] = "LMW1";
constexpr char kReplyMagic[] = "LMR1";
constexpr size_t kRequestSize = 24;
constexpr size_t kReplySize = 12;

void PutLittle(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for the event on fd until the deadline; false on time-out or error.
bool WaitFor(int fd, short event, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, event, 0};
        const int n = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && (p.revents & event);
    }
}

// Sends (POLLOUT) or receives (POLLIN) exactly size bytes on the
// non-blocking socket by the deadline; false when the peer closes, a call
// fails or time runs out.
bool Transfer(int fd, void* data, size_t size, short direction, Clock::time_point deadline)
{
    auto* bytes = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = direction == POLLOUT ? ::send(fd, bytes + done, size - done, MSG_NOSIGNAL)
                                               : ::recv(fd, bytes + done, size - done, 0);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && WaitFor(fd, direction, deadline))
            continue;
        return false;
    }
    return true;
}

} // namespace

std::string LocalMessageFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/lumicor";
    return "/tmp/lumicor-" + std::to_string(::getuid());
}

std::string LocalWindowPath(const std::wstring& title)
{
    if (title.empty() || title == L"." || title == L"..")
        return {};
    for (wchar_t c : title)
        if (c == L'/' || c < 0x20 || (c >= 0x7F && c < 0xA0))
            return {};
    const std::string path = LocalMessageFolder() + "/" + WideToUtf8(title);
    if (path.size() >= sizeof(sockaddr_un{}.sun_path))
        return {};
    return path;
}

std::string EncodeLocalRequest(unsigned message, std::uint64_t wParam, std::int64_t lParam)
{
    std::string out(kRequestMagic, 4);
    PutLittle(out, message, 4);
    PutLittle(out, wParam, 8);
    PutLittle(out, static_cast<std::uint64_t>(lParam), 8);
    return out;
}

std::string EncodeLocalReply(std::int64_t result)
{
    std::string out(kReplyMagic, 4);
    PutLittle(out, static_cast<std::uint64_t>(result), 8);
    return out;
}

namespace {

bool OwnFolder(const std::string& folder)
{
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool PeerIsUs(int fd)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

bool Address(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

enum class Reached { None, Busy, Connected };

// Starts a non-blocking connection to the window's socket in our folder;
// Busy when its queue is full and the caller may wait for POLLOUT.
Reached ConnectWindow(const std::wstring& title, Fd& sock)
{
    sockaddr_un address;
    if (!Address(LocalWindowPath(title), address) || !OwnFolder(LocalMessageFolder()))
        return Reached::None;
    if (sock.get() < 0)
        return Reached::None;
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return Reached::Connected;
    // A full queue answers EAGAIN: a window that does not answer yet.
    return errno == EAGAIN || errno == EINPROGRESS ? Reached::Busy : Reached::None;
}

} // namespace

LocalSendResult SendLocalMessage(const std::wstring& title, unsigned message, WPARAM wParam, LPARAM lParam,
                                 std::chrono::milliseconds bound)
{
    LocalSendResult out;
    const auto deadline = Clock::now() + bound;
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const Reached reached = ConnectWindow(title, sock);
    if (reached == Reached::None)
        return out;  // no socket, or nobody listening on it
    if (reached == Reached::Busy && !WaitFor(sock.get(), POLLOUT, deadline)) {
        out.windowFound = true;
        return out;
    }
    if (!PeerIsUs(sock.get()))
        return out;
    out.windowFound = true;

    std::string request = EncodeLocalRequest(message, wParam, lParam);
    unsigned char reply[kReplySize];
    if (!Transfer(sock.get(), request.data(), request.size(), POLLOUT, deadline) ||
        !Transfer(sock.get(), reply, kReplySize, POLLIN, deadline))
        return out;  // closed early, failed or timed out
    if (std::memcmp(reply, kReplyMagic, 4) != 0)
        return out;
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= static_cast<std::uint64_t>(reply[4 + i]) << (8 * i);
    out.answered = true;
    out.result = static_cast<std::int64_t>(value);
    return out;
}

bool PostLocalMessage(const std::wstring& title, unsigned message, WPARAM wParam, LPARAM lParam)
{
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (ConnectWindow(title, sock) != Reached::Connected || !PeerIsUs(sock.get()))
        return false;
    // An empty socket buffer always takes 24 bytes; a short write is a failure, not a wait.
    const std::string request = EncodeLocalRequest(message, wParam, lParam);
    return ::send(sock.get(), request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
}

// ---------------------------------------------------------------------------

struct LocalMessageServer::Impl {
    struct Connection {
        int fd = -1;
        std::uint64_t order = 0; // accepted as the order-th
        std::string bytes;
        std::unique_ptr<QSocketNotifier> notifier;
        std::unique_ptr<QTimer> timer;
    };

    Handler handler;
    std::string failure;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    int listenFd = -1;
    std::unique_ptr<QSocketNotifier> listenNotifier;
    std::map<int, std::unique_ptr<Connection>> waiting;  // by fd
    std::uint64_t accepted = 0;
    // Parent of the deferred removals, so none runs after the server went.
    QObject context;

    bool Fail(const std::string& why)
    {
        failure = why;
        std::fprintf(stderr, "Lumicor: serving no messages under \"%s\": %s\n", path.c_str(), why.c_str());
        path.clear();
        return false;
    }

    // A socket file of ours that nobody listens on: true after removing it.
    bool RemoveStale(const sockaddr_un& address)
    {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
            return false;
        Fd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (probe.get() < 0)
            return false;
        if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 ||
            errno != ECONNREFUSED)
            return false;  // somebody listens (or it cannot be told)
        return ::unlink(path.c_str()) == 0;
    }

    // The connection that has waited longest for its request.
    int Oldest() const
    {
        const auto oldest = std::min_element(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) {
            return a.second->order < b.second->order;
        });
        return oldest->first;
    }

    // Serves every waiting connection whose bytes have come, without
    // waiting for the notifiers' turn.
    void ReadArrived()
    {
        std::vector<pollfd> fds;
        for (const auto& [fd, c] : waiting)
            fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 0) <= 0)
            return;
        for (const pollfd& p : fds)
            if (p.revents)
                Read(p.fd);  // gone already when the handler stopped the server
    }

    // At most kMaxWaiting connections a turn, so the notifiers of those
    // waiting get theirs while peers keep connecting.
    void Accept()
    {
        for (int taken = 0; taken < kMaxWaiting && listenFd >= 0; ++taken) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;  // EAGAIN: all taken; anything else: try at the next wake-up
            if (!PeerIsUs(fd)) {
                ::close(fd);
                continue;
            }
            // Peers that connect and say nothing must not keep the others
            // out: when every place is taken, the requests that have come
            // are served and then the longest wait ends.
            if (static_cast<int>(waiting.size()) >= kMaxWaiting)
                ReadArrived();
            if (listenFd < 0) {
                ::close(fd);  // the handler stopped the server
                return;
            }
            if (static_cast<int>(waiting.size()) >= kMaxWaiting)
                Drop(Oldest());
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->order = ++accepted;
            c->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(c->notifier.get(), &QSocketNotifier::activated, &context, [this, fd] { Read(fd); });
            c->timer = std::make_unique<QTimer>();
            c->timer->setSingleShot(true);
            QObject::connect(c->timer.get(), &QTimer::timeout, &context, [this, fd] { Drop(fd); });
            c->timer->start(kRequestWait);
            waiting[fd] = std::move(c);
            // A peer writes its request as it connects: most are whole already.
            Read(fd);
        }
    }

    void Read(int fd)
    {
        const auto it = waiting.find(fd);
        if (it == waiting.end())
            return;
        Connection& c = *it->second;
        bool closed = false;
        char chunk[64];
        for (;;) {
            const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
            if (n > 0) {
                c.bytes.append(chunk, static_cast<size_t>(n));
                if (c.bytes.size() > kRequestSize)
                    return Drop(fd);  // longer than a request
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            closed = n == 0 || errno != EAGAIN;
            break;
        }
        if (c.bytes.size() < kRequestSize) {
            if (closed)
                Drop(fd);  // ended short
            return;        // the rest may come within the wait
        }
        Answer(fd, c.bytes);
    }

    void Answer(int fd, const std::string& bytes)
    {
        if (bytes.compare(0, 4, kRequestMagic, 4) != 0)
            return Drop(fd);
        const auto little = [&](int at, int count) {
            std::uint64_t v = 0;
            for (int i = 0; i < count; ++i)
                v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
            return v;
        };
        const auto message = static_cast<unsigned>(little(4, 4));
        const auto wParam = static_cast<WPARAM>(little(8, 8));
        const auto lParam = static_cast<LPARAM>(little(16, 8));
        // Stop watching before the handler runs: it may take its time or
        // stop the whole server.
        waiting[fd]->notifier->setEnabled(false);
        waiting[fd]->timer->stop();
        const std::optional<std::int64_t> result = handler ? handler(message, wParam, lParam) : std::nullopt;
        if (result && waiting.count(fd)) {
            const std::string reply = EncodeLocalReply(*result);
            // 12 bytes always fit the empty buffer; a peer that left loses its answer.
            (void)!::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        Drop(fd);
    }

    // Closes the connection now; its notifier and timer go after the
    // signal that may be running them has returned.
    void Drop(int fd)
    {
        const auto it = waiting.find(fd);
        if (it == waiting.end())
            return;
        std::shared_ptr<Connection> c(it->second.release());
        waiting.erase(it);
        c->notifier->setEnabled(false);
        c->timer->stop();
        ::close(c->fd);
        QTimer::singleShot(0, &context, [c] {});
    }

    void Stop()
    {
        while (!waiting.empty())
            Drop(waiting.begin()->first);
        // The handler may stop the server from inside Accept, which the
        // listening notifier's signal runs: it goes once that has returned.
        if (listenNotifier) {
            listenNotifier->setEnabled(false);
            std::shared_ptr<QSocketNotifier> gone(listenNotifier.release());
            QTimer::singleShot(0, &context, [gone] {});
        }
        if (listenFd >= 0) {
            ::close(listenFd);
            listenFd = -1;
        }
        // Only the file this server made: a later program may have taken the name.
        struct stat st {};
        if (!path.empty() && ::lstat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
            ::unlink(path.c_str());
        path.clear();
    }
};

LocalMessageServer::LocalMessageServer(Handler handler) : m_impl(std::make_unique<Impl>())
{
    m_impl->handler = std::move(handler);
}

LocalMessageServer::~LocalMessageServer()
{
    Stop();
}

bool LocalMessageServer::Listen(const std::wstring& title)
{
    Stop();
    Impl& d = *m_impl;
    d.failure.clear();
    d.path = LocalWindowPath(title);
    sockaddr_un address;
    if (!Address(d.path, address))
        return d.Fail("the title names no socket");
    const std::string folder = LocalMessageFolder();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return d.Fail(folder + ": " + std::strerror(errno));
    if (!OwnFolder(folder))
        return d.Fail(folder + " is no folder of this user");

    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (sock.get() < 0)
        return d.Fail(std::string("socket: ") + std::strerror(errno));
    const auto bind = [&] { return ::bind(sock.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)); };
    if (bind() != 0) {
        const int error = errno;
        if (error != EADDRINUSE)
            return d.Fail(std::string("bind: ") + std::strerror(error));
        if (!d.RemoveStale(address))
            return d.Fail("another window or file has the name");
        if (bind() != 0)
            return d.Fail(std::string("bind: ") + std::strerror(errno));
    }
    struct stat st {};
    if (::chmod(d.path.c_str(), 0600) != 0 || ::lstat(d.path.c_str(), &st) != 0 ||
        ::listen(sock.get(), kMaxWaiting) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(d.path.c_str());
        return d.Fail(why);
    }
    d.device = st.st_dev;
    d.inode = st.st_ino;
    d.listenFd = sock.release();
    d.listenNotifier = std::make_unique<QSocketNotifier>(d.listenFd, QSocketNotifier::Read);
    QObject::connect(d.listenNotifier.get(), &QSocketNotifier::activated, &d.context, [&d] { d.Accept(); });
    return true;
}

void LocalMessageServer::Stop()
{
    m_impl->Stop();
}

bool LocalMessageServer::Listening() const
{
    return m_impl->listenFd >= 0;
}

const std::string& LocalMessageServer::Failure() const
{
    return m_impl->failure;
}

} // namespace platform
