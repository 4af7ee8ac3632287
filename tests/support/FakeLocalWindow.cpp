/*
 * Binds a Unix stream socket at the path the title maps to and serves it on a thread, one
 * connection at a time: up to 24 bytes are read and recorded, then the reply is sent or the
 * connection is held open. A pipe polled beside the sockets lets the destructor end that thread
 * while it waits. A stale window is the same socket bound, never listened on, and closed.
 */
#include "support/FakeLocalWindow.h"

#include <cstring>
#include <filesystem>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/LocalMessage.h"

namespace testsupport {
namespace {

std::mutex g_lastLock;

int Bind(const std::string& path, bool listen)
{
    // A socket file left at this path would make bind fail with EADDRINUSE, so it is removed
    // first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        (listen && ::listen(fd, 4) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

FakeLocalWindow::FakeLocalWindow(const std::wstring& title, std::optional<std::int64_t> answer)
    : m_path(platform::LocalWindowPath(title)), m_answer(answer)
{
    m_listen = Bind(m_path, true);
    if (::pipe(m_stopPipe) != 0)
        m_stopPipe[0] = m_stopPipe[1] = -1;
    // Serve reads m_listen and m_stopPipe, so the thread starts only once both are set.
    m_thread = std::thread([this] { Serve(); });
}

FakeLocalWindow::~FakeLocalWindow()
{
    if (m_stopPipe[1] >= 0)
        (void)!::write(m_stopPipe[1], "x", 1);
    // Joined before the descriptors close, as the thread may still be polling them.
    m_thread.join();
    for (int fd : {m_listen, m_stopPipe[0], m_stopPipe[1]})
        if (fd >= 0)
            ::close(fd);
    ::unlink(m_path.c_str());
}

std::string FakeLocalWindow::LastRequest() const
{
    std::lock_guard guard(g_lastLock);
    return m_last;
}

void FakeLocalWindow::MakeStale(const std::wstring& title)
{
    const int fd = Bind(platform::LocalWindowPath(title), false);
    if (fd >= 0)
        ::close(fd);  // the file stays, nobody listens
}

void FakeLocalWindow::Serve()
{
    if (m_listen < 0)
        return;
    for (;;) {
        pollfd fds[] = {{m_listen, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::string request(24, '\0');
        size_t got = 0;
        while (got < request.size()) {
            pollfd in[] = {{client, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
            ::poll(in, 2, -1);
            if (in[1].revents) {
                ::close(client);
                return;
            }
            const ssize_t n = ::recv(client, request.data() + got, request.size() - got, 0);
            // A client that closes early still counts as a request: after 10 bytes, LastRequest()
            // returns just those 10.
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        {
            std::lock_guard guard(g_lastLock);
            m_last = request.substr(0, got);
        }
        // Raised after m_last is stored, so a test that sees the count grow finds that request, or
        // a later one, in LastRequest().
        ++m_requests;
        if (m_answer) {
            const std::string reply = platform::EncodeLocalReply(*m_answer);
            (void)!::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
            continue;
        }
        // Silent: keep the connection open until told to stop.
        pollfd wait[] = {{m_stopPipe[0], POLLIN, 0}};
        ::poll(wait, 1, -1);
        ::close(client);
        return;
    }
}

} // namespace testsupport
