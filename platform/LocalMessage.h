#pragma once
// Messages to and from windows of other programs on this machine, found by
// their title: each such window listens on an AF_UNIX stream socket named by
// the title in LocalMessageFolder(). One request per connection: 24 bytes
// ("LMW1", u32 message, u64 wParam, i64 lParam, little-endian); the receiver
// answers 12 bytes ("LMR1", i64 result) and closes, or closes without an
// answer. Only a peer of the same user counts (SO_PEERCRED): another user's
// connection is closed with nothing read or sent, on either side.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Messages.h"

namespace platform {

// $XDG_RUNTIME_DIR/lumicor, else /tmp/lumicor-<uid>; without a final '/'.
// Used only when it is a directory owned by this user.
std::string LocalMessageFolder();
// The socket path of the window with that title (UTF-8): the folder, '/',
// the title. Empty when the title names no socket: empty, "." or "..", a
// '/', NUL or control character in it, or a path too long for sun_path.
std::string LocalWindowPath(const std::wstring& title);

struct LocalSendResult {
    // A window with the title exists: its socket took the connection and
    // belongs to this user. No socket, a refused connection (a stale socket
    // file) or another user's socket: false.
    bool windowFound = false;
    // The reply came within the bound and was well formed.
    bool answered = false;
    std::int64_t result = 0;
};

// How long SendLocalMessage waits unless told otherwise.
constexpr std::chrono::milliseconds kLocalSendBound{2000};

// Sends the message to the window with that title and waits at most bound
// for its reply (connecting, writing and reading together). Any thread.
LocalSendResult SendLocalMessage(const std::wstring& title, unsigned message, WPARAM wParam, LPARAM lParam,
                                 std::chrono::milliseconds bound = kLocalSendBound);
// Hands the message to the window with that title without waiting for
// anything: true when a listening socket of this user took the whole
// request at once. Any thread.
bool PostLocalMessage(const std::wstring& title, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0);

// Encodes the wire forms (for the receiving side and the tests).
std::string EncodeLocalRequest(unsigned message, std::uint64_t wParam, std::int64_t lParam);
std::string EncodeLocalReply(std::int64_t result);

// The receiving side: listens under one title, reads each request through a
// QSocketNotifier on the thread that made it (which runs a Qt event loop)
// and hands it to the handler there. A connection that has no whole request
// within kRequestWait, sends more or fewer than 24 bytes or the wrong magic,
// or whose message the handler refuses is closed unanswered. At most
// kMaxWaiting connections wait: when another comes, the one that has waited
// longest is closed unanswered, so peers that connect and stay silent cannot
// keep requests out.
class LocalMessageServer {
public:
    // The answer to a request, or nothing to drop it unanswered.
    using Handler = std::function<std::optional<std::int64_t>(unsigned message, WPARAM wParam, LPARAM lParam)>;

    static constexpr std::chrono::milliseconds kRequestWait{1000};
    static constexpr int kMaxWaiting = 16;

    explicit LocalMessageServer(Handler handler);
    ~LocalMessageServer();  // Stop()
    LocalMessageServer(const LocalMessageServer&) = delete;
    LocalMessageServer& operator=(const LocalMessageServer&) = delete;

    // Starts listening under title (a running listener stops first). The
    // folder is made 0700 when missing, the socket is 0600. A socket file
    // of this user that nobody listens on is replaced; anything else under
    // the name is left alone. False, nothing listening, with the cause in
    // Failure().
    bool Listen(const std::wstring& title);
    // Closes every connection and removes the socket file it made.
    void Stop();
    bool Listening() const;
    const std::string& Failure() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform
