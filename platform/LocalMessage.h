#pragma once
// Messages to windows of other programs on this machine, found by their
// title: each such window listens on an AF_UNIX stream socket named by the
// title in LocalMessageFolder(). A sent message is one 24-byte request
// ("LMW1", u32 message, u64 wParam, i64 lParam, little-endian) answered by
// one 12-byte reply ("LMR1", i64 result). Only a peer of the same user
// counts (SO_PEERCRED).
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/Messages.h"

namespace platform {

// $XDG_RUNTIME_DIR/lumicor, else /tmp/lumicor-<uid>; without a final '/'.
std::string LocalMessageFolder();
// The socket path of the window with that title (UTF-8): the folder, '/',
// the title with every '/' as '_'.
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

// Sends the message to the window with that title and waits at most bound
// for its reply (connecting, writing and reading together). Any thread.
LocalSendResult SendLocalMessage(const std::wstring& title, unsigned message, WPARAM wParam, LPARAM lParam,
                                 std::chrono::milliseconds bound);

// Encodes the wire forms (for the receiving side and the tests).
std::string EncodeLocalRequest(unsigned message, std::uint64_t wParam, std::int64_t lParam);
std::string EncodeLocalReply(std::int64_t result);

} // namespace platform
