#pragma once
// A stand-in camera service on 127.0.0.1 at an ephemeral port: each
// connection gets a thread that reads one request (its header and the body
// its Content-Length states), records it and sends the reply the handler
// gives, chunk by chunk, then closes, or keeps the connection open without a
// word until the service goes.
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "camera/capture/CameraServiceProtocol.h"

namespace servicetest {

struct Reply {
    Reply(std::vector<std::string> chunks = {}, bool keepOpen = false)
        : chunks(std::move(chunks)), keepOpen(keepOpen)
    {
    }
    std::vector<std::string> chunks;
    bool keepOpen;                             // silent after the chunks until the service ends
    std::function<void(size_t)> beforeChunk;   // called before chunk i is sent
};

// An HTTP answer with a JSON body.
inline std::string JsonAnswer(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

class FakeCameraService {
public:
    using Handler = std::function<Reply(const std::string& request)>;

    explicit FakeCameraService(Handler handler) : m_handler(std::move(handler))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~FakeCameraService()
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_stop, &one, sizeof one);
        m_acceptor.join();
        for (std::thread& t : m_connections)
            t.join();
        ::close(m_listen);
        ::close(m_stop);
    }

    int Port() const { return m_port; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(m_lock);
        return m_requests;
    }
    size_t RequestCount() const { return Requests().size(); }

private:
    bool WaitReadable(int fd, int timeoutMs) const
    {
        pollfd fds[] = {{fd, POLLIN, 0}, {m_stop, POLLIN, 0}};
        return ::poll(fds, 2, timeoutMs) > 0 && fds[0].revents && !fds[1].revents;
    }

    void Accept()
    {
        while (WaitReadable(m_listen, -1)) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                m_connections.emplace_back([this, fd] { Serve(fd); });
        }
    }

    void Serve(int fd)
    {
        std::string request;
        char buffer[4096];
        for (;;) {
            const size_t headerEnd = request.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const size_t body = static_cast<size_t>(ParseContentLength(request.substr(0, headerEnd)));
                if (request.size() >= headerEnd + 4 + (body ? body + 2 : 0))
                    break;
            }
            if (!WaitReadable(fd, 5000))
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        {
            std::lock_guard lock(m_lock);
            m_requests.push_back(request);
        }
        const Reply reply = m_handler(request);
        for (size_t i = 0; i < reply.chunks.size(); ++i) {
            if (reply.beforeChunk)
                reply.beforeChunk(i);
            ::send(fd, reply.chunks[i].data(), reply.chunks[i].size(), MSG_NOSIGNAL);
        }
        if (reply.keepOpen)
            while (WaitReadable(fd, -1) && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
        ::close(fd);
    }

    Handler m_handler;
    int m_listen = -1;
    int m_stop = ::eventfd(0, EFD_CLOEXEC);
    int m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;  // touched by the acceptor only, then by the destructor
    mutable std::mutex m_lock;
    std::vector<std::string> m_requests;
};

} // namespace servicetest
