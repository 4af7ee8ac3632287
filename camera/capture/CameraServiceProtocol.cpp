/*
 * Speaks HTTP to a camera service over non-blocking IPv4 sockets and picks the replies apart.
 * PostRequest is a whole round trip: it connects, sends the text PostRequestText builds and
 * gathers pieces until the stated body is in. For a stream, the collected bytes go to
 * ExtractStreamFrame, which cuts out one JPEG per call and leaves the rest for the next. Both
 * paths take the body length from ParseContentLength, where 0 stands for unusable. Connect, Send
 * and Receive share WaitFor, which sets the time limit and leaves the reason in errno.
 */
#include "camera/capture/CameraServiceProtocol.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "camera/capture/HttpVideoLog.h"

// The extern declaration in the header gives this external linkage, which a constexpr at namespace
// scope otherwise lacks; without the include above, other object files could not link to it.
constexpr std::string_view kStreamBoundary = "\r\n--boundarydonotcross\r\n";

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kContentType = "Content-Type:";
constexpr std::string_view kContentLength = "Content-Length";
// Nine digits reach 999999999, which still fits an int; a tenth could overflow it.
constexpr int kMaxLengthDigits = 9;
constexpr size_t kReceivePiece = 2048;

const char* const kWhere = "CTcpRemoteData::PostRequest";

template <typename Bytes>
size_t Find(const Bytes& bytes, std::string_view what, size_t from = 0)
{
    // A start past the end would make the iterator below invalid, so it counts as not found.
    if (from > bytes.size())
        return std::string_view::npos;
    const auto it = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), what.begin(),
                                what.end(), [](auto a, char b) { return static_cast<char>(a) == b; });
    return it == bytes.end() ? std::string_view::npos : static_cast<size_t>(it - bytes.begin());
}

// How many bytes at the end of the stream begin a part header that has not
// fully arrived: the longest end that is a start of "Content-Type:".
size_t HeaderStartAtEnd(const std::vector<unsigned char>& stream)
{
    // Tries the longest end first, at most 12 of the 13 characters, since a whole "Content-Type:"
    // is found by Find. A stream ending in "Cont" gives 4.
    for (size_t n = std::min(stream.size(), kContentType.size() - 1); n > 0; --n)
        if (std::equal(stream.end() - static_cast<std::ptrdiff_t>(n), stream.end(), kContentType.begin(),
                       [](unsigned char a, char b) { return static_cast<char>(a) == b; }))
            return n;
    return 0;
}

} // namespace

ServiceAddress ParseServiceAddress(const std::string& text)
{
    ServiceAddress address;
    if (text.empty())
        return address;
    // Splits at the first colon. Without one, substr takes the whole text and the default port
    // stays; "host:" or "host:abc" gives port 0 with hasPort set, which Connect then refuses.
    const size_t colon = text.find(':');
    address.host = text.substr(0, colon);
    if (colon != std::string::npos) {
        address.hasPort = true;
        address.port = std::atoi(text.c_str() + colon + 1);
    }
    return address;
}

ServiceConnection::~ServiceConnection() { Close(); }

// True means the next socket call will not block, not that it will succeed. On false, errno holds
// ETIMEDOUT, ECANCELED or poll's own error, and Connect passes it on as its reason.
bool ServiceConnection::WaitFor(short events, std::chrono::milliseconds limit)
{
    pollfd fds[] = {{m_fd, events, 0}, {m_stopFd, POLLIN, 0}};
    const nfds_t count = m_stopFd >= 0 ? 2 : 1;
    // The end is fixed once, so a wait interrupted by signals does not start its limit again.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const int n = ::poll(fds, count, static_cast<int>(std::max<long long>(0, left.count())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // Checked before the socket's own result, so a stop request wins even when data is ready
        // too.
        if (count == 2 && fds[1].revents) {
            errno = ECANCELED;
            return false;
        }
        if (n == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        return true;  // ready, or an error the next call reports
    }
}

bool ServiceConnection::Connect(const std::string& host, int port, std::string* error)
{
    // An object may be connected again; the earlier socket has to go first or its descriptor would
    // leak.
    Close();
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    // The range test also covers the cast above: port 70000 would have been cut to 4464, but is
    // refused here before it is used.
    if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) {
        if (error)
            *error = "no IPv4 address and port: \"" + host + ":" + std::to_string(port) + "\"";
        return false;
    }
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return true;
    int code = errno;
    // A non-blocking connect normally goes on in the background. POLLOUT says merely that the
    // attempt is over; SO_ERROR then tells how, and writes 0 into code on success.
    if (code == EINPROGRESS) {
        if (WaitFor(POLLOUT, kCameraServiceTimeout)) {
            socklen_t length = sizeof code;
            if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &code, &length) != 0)
                code = errno;
        } else {
            code = errno;
        }
    }
    if (code == 0)
        return true;
    if (error)
        *error = std::strerror(code);
    Close();
    return false;
}

// The socket may take part of the bytes at a time, so the view shrinks until it is empty. The time
// limit applies to each wait for room, not to the whole text.
bool ServiceConnection::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(POLLOUT, kCameraServiceTimeout))
            continue;
        return false;
    }
    return true;
}

long ServiceConnection::Receive(unsigned char* into, size_t capacity, std::chrono::milliseconds limit)
{
    for (;;) {
        if (!WaitFor(POLLIN, limit))
            return -1;
        // The socket can turn out empty although poll reported it ready; that leads to another
        // wait with the full limit instead of an error.
        const ssize_t n = ::recv(m_fd, into, capacity, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return static_cast<long>(n);
    }
}

bool ServiceConnection::Close()
{
    if (m_fd < 0)
        return true;
    // The member is reset before the close, so the destructor cannot close the same number again
    // after the system has given it to another file.
    const int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
}

std::string StreamRequestText(int cameraIndex)
{
    // Index 10 has a request path of its own; other indexes go into camidx as they are.
    std::string text = cameraIndex == 10 ? std::string("GET /sign=stream HTTP/1.1\r\n")
                                         : "GET /video=stream&camidx=" + std::to_string(cameraIndex) + " HTTP/1.1\r\n";
    text += "Accept: image/webp, image/*, */*\r\n"
            "Accept-Language: zh-cn\r\n"
            "User-Agent: Brenholt's Browser <0.1>\r\n"
            "Connection: Keep-Alive\r\n"
            "\r\n";
    return text;
}

std::string PostRequestText(const std::string& path, const std::string& body)
{
    // Content-Length counts the body alone, without the line end appended after it.
    return "POST " + path + " HTTP/1.1\r\n"
           "Accept: */*\r\n"
           "Accept-Language: zh-cn\r\n"
           "User-Agent: Brenholt's Browser <0.1>\r\n"
           "Content-Length: " + std::to_string(body.size()) + "\r\n"
           "Connection: Keep-Alive\r\n"
           "\r\n" + body + "\r\n";
}

int ParseContentLength(std::string_view header)
{
    const size_t at = header.find(kContentLength);
    if (at == std::string_view::npos)
        return 0;
    // Colon and blanks are optional here: "Content-Length: 5120" and "Content-Length5120" both
    // give 5120.
    size_t i = at + kContentLength.size();
    if (i < header.size() && header[i] == ':')
        ++i;
    while (i < header.size() && header[i] == ' ')
        ++i;
    int value = 0;
    int digits = 0;
    for (; i < header.size() && header[i] != '\r'; ++i) {
        // Digits are checked as they are read, so "12a" gives 0 rather than 12. Leading zeros
        // count towards the limit as well.
        if (header[i] < '0' || header[i] > '9' || ++digits > kMaxLengthDigits)
            return 0;
        value = value * 10 + (header[i] - '0');
    }
    return value;
}

// The answer is cleared first and filled at the very end, so it is empty after a failure. The
// capacity covers the response header and the body together.
bool PostRequest(const std::string& host, int port, const std::string& path, const std::string& body,
                 std::string& answer, size_t capacity)
{
    answer.clear();
    ServiceConnection connection;
    std::string reason;
    if (!connection.Connect(host, port, &reason)) {
        WriteHttpVideoLog("%s (%d), ERROR : SOCKET_ERROR %s", kWhere, __LINE__, reason.c_str());
        return false;
    }
    if (!connection.Send(PostRequestText(path, body))) {
        WriteHttpVideoLog("%s (%d), ERROR : send", kWhere, __LINE__);
        return false;
    }
    WriteHttpVideoLog("%s (%d), Reading data ... ...", kWhere, __LINE__);

    std::string received;
    unsigned char piece[kReceivePiece];
    size_t headerEnd = std::string::npos;
    int length = 0;
    int lastError = 0;
    for (;;) {
        // With the header ending at 60 and a length of 100, reading stops at 60 + 4 + 100 = 164
        // bytes.
        if (headerEnd != std::string::npos && received.size() >= headerEnd + kHeaderEnd.size() + length)
            break;  // the stated body is in: a Keep-Alive service need not close
        const long n = connection.Receive(piece, sizeof piece);
        if (n <= 0) {
            // A closed connection is no error in itself, so it is noted as 0; whether enough
            // arrived is decided after the loop.
            lastError = n < 0 ? errno : 0;
            break;
        }
        if (received.size() + static_cast<size_t>(n) > capacity) {
            WriteHttpVideoLog("%s (%d), 数据缓存空间太小 ", kWhere, __LINE__);
            return false;
        }
        received.append(reinterpret_cast<const char*>(piece), static_cast<size_t>(n));
        // The search covers everything received so far, because the blank line may be split
        // between two pieces.
        if (headerEnd == std::string::npos && (headerEnd = received.find(kHeaderEnd)) != std::string::npos) {
            length = ParseContentLength(std::string_view(received).substr(0, headerEnd));
            if (length <= 0) {
                WriteHttpVideoLog("%s (%d), 收到的数据帧不完整 ", kWhere, __LINE__);
                return false;
            }
            // An answer that cannot fit is refused as soon as its length is known, not after
            // reading up to the limit.
            if (headerEnd + kHeaderEnd.size() + static_cast<size_t>(length) > capacity) {
                WriteHttpVideoLog("%s (%d), 数据缓存空间太小 ", kWhere, __LINE__);
                return false;
            }
        }
    }
    if (received.empty()) {
        WriteHttpVideoLog("%s (%d), ERROR : recv, code (%d) ", kWhere, __LINE__, lastError);
        return false;
    }
    if (headerEnd == std::string::npos || received.size() < headerEnd + kHeaderEnd.size() + length) {
        WriteHttpVideoLog("%s (%d), 收到的数据帧不完整 ", kWhere, __LINE__);
        return false;
    }
    // Bytes that came after the stated length are left out.
    answer.assign(received, headerEnd + kHeaderEnd.size(), static_cast<size_t>(length));
    // The body is already complete, so a failed close is logged without changing the result.
    if (!connection.Close())
        WriteHttpVideoLog("%s (%d), ERROR : SOCKET_ERROR ", kWhere, __LINE__);
    return true;
}

bool ExtractStreamFrame(std::vector<unsigned char>& stream, std::vector<unsigned char>& frame)
{
    for (;;) {
        const size_t header = Find(stream, kContentType);
        if (header == std::string_view::npos)
            return false;
        // The search starts at the part's header, so a blank line in front of it is not taken for
        // its end.
        const size_t headerEnd = Find(stream, kHeaderEnd, header);
        if (headerEnd == std::string_view::npos)
            return false;
        const size_t dataStart = headerEnd + kHeaderEnd.size();
        const std::string_view headerText(reinterpret_cast<const char*>(stream.data()) + header,
                                          dataStart - header);
        const size_t length = static_cast<size_t>(ParseContentLength(headerText));
        // Bounding the length first keeps the sum below small and avoids waiting for a part that
        // could never fit.
        const bool usable = length > 0 && length <= kStreamBufferBytes;
        // The boundary has to be in as well. With data starting at 60 and a length of 1000, the
        // 24-byte boundary makes 1084 bytes necessary.
        if (usable && dataStart + length + kStreamBoundary.size() > stream.size())
            return false;  // the rest is still on its way
        // An unusable length must be tested first: the comparison reads at dataStart + length,
        // which was checked against the stream's size for usable parts alone.
        if (!usable || !std::equal(kStreamBoundary.begin(), kStreamBoundary.end(),
                                   stream.begin() + static_cast<std::ptrdiff_t>(dataStart + length),
                                   [](char a, unsigned char b) { return a == static_cast<char>(b); })) {
            // A broken part: drop it and go on from the next part's header,
            // or from what may be its first bytes.
            size_t next = Find(stream, kContentType, header + 1);
            // No further header is in yet, so everything goes except an end that could grow into
            // one.
            if (next == std::string_view::npos)
                next = stream.size() - HeaderStartAtEnd(stream);
            stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(next));
            continue;
        }
        frame.assign(stream.begin() + static_cast<std::ptrdiff_t>(dataStart),
                     stream.begin() + static_cast<std::ptrdiff_t>(dataStart + length));
        // The boundary goes with the part, so the stream again begins just after a boundary, as
        // the next call expects.
        stream.erase(stream.begin(),
                     stream.begin() + static_cast<std::ptrdiff_t>(dataStart + length + kStreamBoundary.size()));
        return true;
    }
}

// Each character adds 6 bits and four make 24: "TWFu" is 19, 22, 5, 46, which gives 0x4D616E,
// "Man". Padding is decoded like data, so "TWE=" becomes "Ma" and a zero byte, three bytes long.
void DecodeBase64InPlace(std::string& text)
{
    size_t out = 0;
    unsigned group = 0;
    int counted = 0;
    for (const char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=')
            value = 0;
        else
            continue;
        group = group << 6 | static_cast<unsigned>(value);
        if (++counted == 4) {
            // Three bytes out for four characters in: out never passes the reading position.
            text[out++] = static_cast<char>(group >> 16 & 0xFF);
            text[out++] = static_cast<char>(group >> 8 & 0xFF);
            text[out++] = static_cast<char>(group & 0xFF);
            group = 0;
            counted = 0;
        }
    }
    // Shortened after the loop, since resizing inside it would upset the iteration over the same
    // text.
    text.resize(out);
}

// The text must match exactly: "01" or "3 " gives -1. 10 is the index StreamRequestText treats
// apart.
int ParseCameraIndex(const std::string& modeText)
{
    static const char* const kModes[] = {"0", "1", "2", "3", "4"};
    for (int i = 0; i < 5; ++i)
        if (modeText == kModes[i])
            return i;
    return modeText == "10" ? 10 : -1;
}

const char* VideoProcAmpKey(long property)
{
    // The position is the property number, so the order must stay: 7 is "whitebalance".
    static const char* const kKeys[] = {"brightness", "contrast", "hue", "saturation", "sharpness",
                                        "gamma", "colorenable", "whitebalance", "backlightcompensation", "gain"};
    return property >= 0 && property < static_cast<long>(std::size(kKeys)) ? kKeys[property] : nullptr;
}

const char* CameraControlKey(long property)
{
    // Indexed by property number like the table above: 4 is "exposure".
    static const char* const kKeys[] = {"pan", "tilt", "roll", "zoom", "exposure", "iris", "focus"};
    return property >= 0 && property < static_cast<long>(std::size(kKeys)) ? kKeys[property] : nullptr;
}
