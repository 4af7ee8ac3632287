#include "platform/LocalMessage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    std::string name = WideToUtf8(title);
    for (char& c : name)
        if (c == '/')
            c = '_';
    return LocalMessageFolder() + "/" + name;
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

LocalSendResult SendLocalMessage(const std::wstring& title, unsigned message, WPARAM wParam, LPARAM lParam,
                                 std::chrono::milliseconds bound)
{
    LocalSendResult out;
    const auto deadline = Clock::now() + bound;
    const std::string path = LocalWindowPath(title);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return out;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (sock.get() < 0)
        return out;
    // A listening socket of our own user accepts at once or queues; a full
    // queue answers EAGAIN, which counts as a window that does not answer.
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS)
            return out;  // no socket, or nobody listening on it
        if (!WaitFor(sock.get(), POLLOUT, deadline)) {
            out.windowFound = true;
            return out;
        }
    }
    ucred peer{};
    socklen_t peerSize = sizeof(peer);
    if (::getsockopt(sock.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid())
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

} // namespace platform
