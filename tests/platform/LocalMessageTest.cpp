/*
 * Exercises a message exchange over Unix stream sockets, where a window title names a socket in a
 * per-user folder derived from XDG_RUNTIME_DIR. The first tests drive the sending side against a
 * fake window. The later ones run a LocalMessageServer whose handler records what reaches it,
 * while raw sockets, threads and a forked child play the awkward peers. The server works from this
 * thread's Qt event loop, so the tests must keep that loop running whenever they wait for it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/LocalMessage.h"
#include "support/EventPump.h"
#include "support/FakeLocalWindow.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;
using testsupport::FakeLocalWindow;

namespace {

constexpr unsigned kQuery = 0x400 + 85;

TEST(LocalMessage, AnswersAndAbsentWindows)
{
    testsupport::TempDir runtime;
    testsupport::EnvGuard env("XDG_RUNTIME_DIR", runtime.str().c_str());

    {
        // The window exists only within this block, so the next send finds no socket under the
        // same title.
        FakeLocalWindow window(L"CorvilServer", 51);
        const platform::LocalSendResult r = platform::SendLocalMessage(L"CorvilServer", kQuery, 7, -2, 2000ms);
        EXPECT_TRUE(r.windowFound);
        EXPECT_TRUE(r.answered);
        EXPECT_EQ(r.result, 51);
        // The request on the wire: magic, message, wParam, lParam, little-endian.
        EXPECT_EQ(window.LastRequest(), platform::EncodeLocalRequest(kQuery, 7, -2));
        // kQuery is 0x400 + 85 = 0x455, which gives the bytes 55 04 00 00. The explicit length 8
        // is needed because the literal contains zero bytes, at which a plain conversion would
        // stop.
        EXPECT_EQ(window.LastRequest().substr(0, 8), std::string("LMW1\x55\x04\x00\x00", 8));
    }
    {
        const platform::LocalSendResult r = platform::SendLocalMessage(L"CorvilServer", kQuery, 0, 0, 2000ms);
        EXPECT_FALSE(r.windowFound) << "no socket";
    }
    {
        FakeLocalWindow::MakeStale(L"CorvilServer");
        const platform::LocalSendResult r = platform::SendLocalMessage(L"CorvilServer", kQuery, 0, 0, 2000ms);
        EXPECT_FALSE(r.windowFound) << "socket file left behind, nobody listening";
    }
}

TEST(LocalMessage, SilentWindowEndsAtTheBound)
{
    testsupport::TempDir runtime;
    testsupport::EnvGuard env("XDG_RUNTIME_DIR", runtime.str().c_str());
    // Without an answer value the window is still found but does not reply, so the sender can only
    // give up at its 300 ms bound.
    FakeLocalWindow window(L"CorvilServer", std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    const platform::LocalSendResult r = platform::SendLocalMessage(L"CorvilServer", kQuery, 0, 0, 300ms);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.windowFound);
    EXPECT_FALSE(r.answered);
    // The lower bound leaves 10 ms for timer rounding, and the upper one is loose enough for a
    // busy machine.
    EXPECT_GE(waited, 290ms);
    EXPECT_LT(waited, 5s);
}

TEST(LocalMessage, FolderFollowsTheEnvironment)
{
    {
        testsupport::EnvGuard env("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(platform::LocalMessageFolder(), "/run/user/4242/lumicor");
        EXPECT_EQ(platform::LocalWindowPath(L"Brenholt教学助手 2.0"), "/run/user/4242/lumicor/Brenholt教学助手 2.0");
    }
    testsupport::EnvGuard env("XDG_RUNTIME_DIR", nullptr);
    // The user id in the name gives each user a separate folder under the shared /tmp.
    EXPECT_EQ(platform::LocalMessageFolder(), "/tmp/lumicor-" + std::to_string(::getuid()));
}

TEST(LocalMessage, TitlesThatNameNoSocket)
{
    testsupport::EnvGuard env("XDG_RUNTIME_DIR", "/run/user/4242");
    // A title becomes a file name, so separators, the two dot names and control characters are
    // refused; the length 3 keeps the null inside its string. The 100 x's make a path of 123
    // bytes, more than the 108 a Linux socket address holds. Three dots are an ordinary name.
    const std::wstring titles[] = {L"", L".", L"..", L"a/b", L"/", std::wstring(L"a\0b", 3), L"tab\there",
                                   L"line\nbreak", L"del\x7f", std::wstring(100, L'x')};
    for (const std::wstring& t : titles)
        EXPECT_EQ(platform::LocalWindowPath(t), "") << t.size();
    EXPECT_EQ(platform::LocalWindowPath(L"..."), "/run/user/4242/lumicor/...");
    EXPECT_FALSE(platform::SendLocalMessage(L"", kQuery, 0, 0, 100ms).windowFound);
    EXPECT_FALSE(platform::PostLocalMessage(L"..", kQuery));
}

// Qt allows one application object per process and keeps using the argc and argv it was given, so
// all of them are static. An application that already exists is used as it is.
void NeedApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "lumicor-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds limit = 3000ms)
{
    return testsupport::PumpUntil(done, limit);
}

// A raw peer: connects to the path and sends bytes (nothing for an empty
// string), then either keeps its end open or shuts its writing down.
int RawConnect(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // The array was zeroed above, so copying one byte less than its size keeps the path
    // terminated.
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What the peer reads before the server closes: -1 when nothing came
// within the limit (the server still holds the connection).
int ReadUntilClosed(int fd, std::string& got, int limitMs)
{
    char buf[64];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // With a limit of 0 this only looks and returns at once, which lets callers repeat it
        // between turns of the event loop. The limit applies to each wait, not to the whole read.
        if (::poll(&p, 1, limitMs) <= 0)
            return -1;
        const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
        // Errors count as closed too: a peer that closes with unread bytes pending can cause a
        // reset instead of an orderly end.
        if (n <= 0)
            return 0;
        got.append(buf, static_cast<size_t>(n));
    }
}

// The order of the members matters. The folder must exist before env takes its path, and
// destruction runs backwards, so the server goes first, while the list its handler writes to and
// the folder are still there. The handler records every message but answers only kQuery.
struct ServerScene {
    ServerScene()
    {
        // The body runs after the members are built, so the application may not exist yet while
        // the server is constructed; it does by the time a test calls Listen.
        NeedApplication();
    }
    testsupport::TempDir runtime;
    testsupport::EnvGuard env{"XDG_RUNTIME_DIR", runtime.str().c_str()};
    std::vector<std::tuple<unsigned, WPARAM, LPARAM>> handled;
    platform::LocalMessageServer server{[this](unsigned m, WPARAM w, LPARAM l) -> std::optional<std::int64_t> {
        handled.emplace_back(m, w, l);
        if (m == kQuery)
            return 42;
        return std::nullopt;
    }};
};

// The server shares this thread, so a plain blocking send would wait for an answer that the
// waiting thread itself has to produce.
platform::LocalSendResult SendWhilePumping(const std::wstring& title, unsigned message)
{
    return testsupport::SendWhilePumping(title, message, 5, -6, 2000ms);
}

TEST(LocalMessageServer, AnswersSendsTakesPostsAndDropsOtherMessages)
{
    ServerScene s;
    ASSERT_TRUE(s.server.Listen(L"Archivon 2.0")) << s.server.Failure();
    struct stat st {};
    ASSERT_EQ(::stat(platform::LocalWindowPath(L"Archivon 2.0").c_str(), &st), 0);
    // Owner-only modes on the socket and its folder already keep ordinary other users from
    // connecting, ahead of the check on the peer itself.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(platform::LocalMessageFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const platform::LocalSendResult answered = SendWhilePumping(L"Archivon 2.0", kQuery);
    EXPECT_TRUE(answered.answered);
    EXPECT_EQ(answered.result, 42);

    const platform::LocalSendResult refused = SendWhilePumping(L"Archivon 2.0", kQuery + 1);
    EXPECT_TRUE(refused.windowFound);
    EXPECT_FALSE(refused.answered) << "a message the window does not take is dropped unanswered";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(platform::PostLocalMessage(L"Archivon 2.0", kQuery, 1, 2));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms) << "a poster does not wait";
    // Both earlier sends were recorded, the refused one included, so the post is the third entry.
    // It needs pumping because posting returns before this thread can run the handler.
    ASSERT_TRUE(PumpUntil([&] { return s.handled.size() == 3; }));
    EXPECT_EQ(s.handled[2], std::make_tuple(kQuery, WPARAM(1), LPARAM(2)));

    s.server.Stop();
    EXPECT_FALSE(std::filesystem::exists(platform::LocalWindowPath(L"Archivon 2.0")));
    EXPECT_FALSE(platform::SendLocalMessage(L"Archivon 2.0", kQuery, 0, 0, 300ms).windowFound);
}

TEST(LocalMessageServer, BadPeersAreDroppedWithoutBlockingOthers)
{
    ServerScene s;
    ASSERT_TRUE(s.server.Listen(L"Archivon 2.0"));
    const std::string path = platform::LocalWindowPath(L"Archivon 2.0");
    const std::string good = platform::EncodeLocalRequest(kQuery, 0, 0);
    struct Case {
        const char* name;
        std::string bytes;
        bool shutWrite;  // the peer ends its side after sending
    };
    std::string wrongMagic = good;
    // Changes the last byte of the magic, LMW1 to LMW2, and leaves the length right, so only the
    // magic can be the reason for the refusal.
    wrongMagic[3] = '2';
    const Case cases[] = {
        {"short frame, closed", good.substr(0, 10), true},
        {"short frame, held open", good.substr(0, 10), false},
        {"long frame", good + "xxxx", false},
        {"wrong magic", wrongMagic, false},
        {"no frame at all", "", false},
    };
    for (const Case& c : cases) {
        const int fd = RawConnect(path);
        ASSERT_GE(fd, 0) << c.name;
        if (!c.bytes.empty())
            ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), ssize_t(c.bytes.size()));
        if (c.shutWrite)
            ::shutdown(fd, SHUT_WR);
        // Meanwhile a proper request is answered at once.
        const auto start = std::chrono::steady_clock::now();
        const platform::LocalSendResult r = SendWhilePumping(L"Archivon 2.0", kQuery);
        EXPECT_TRUE(r.answered) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms) << c.name;
        // The bad peer is closed unanswered within the request wait.
        std::string got;
        int closed = -1;
        // The server closes connections from this thread's event loop, so each try looks without
        // waiting. A blocking read here would hold up the very close it waits for.
        PumpUntil([&] {
            closed = ReadUntilClosed(fd, got, 0);
            return closed == 0;
        });
        EXPECT_EQ(closed, 0) << c.name;
        EXPECT_EQ(got, "") << c.name;
        ::close(fd);
    }
    // Only the proper requests reached the handler.
    EXPECT_EQ(s.handled.size(), std::size(cases));
}

TEST(LocalMessageServer, AtMostSixteenConnectionsWaitAndTheOldestMakesRoom)
{
    ServerScene s;
    ASSERT_TRUE(s.server.Listen(L"Archivon 2.0"));
    const std::string path = platform::LocalWindowPath(L"Archivon 2.0");
    std::vector<int> silent;
    for (int i = 0; i < 20; ++i) {
        silent.push_back(RawConnect(path));
        // The condition is never true, so this pumps for the full 20 ms and lets the server accept
        // each connection before the next one, which settles which is the oldest. The 20
        // connections take about 400 ms together, which must stay below the server's request wait,
        // or some would be closed for their age instead.
        PumpUntil([] { return false; }, 20ms);
    }
    std::vector<bool> closedEarly;
    for (int fd : silent) {
        std::string got;
        closedEarly.push_back(ReadUntilClosed(fd, got, 0) == 0);
        ::close(fd);
    }
    // With 16 places room is 4: connections 0 to 3 were closed to admit 16 to 19, and 4 to 19 are
    // still open.
    const int room = 20 - platform::LocalMessageServer::kMaxWaiting;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(closedEarly[static_cast<size_t>(i)], i < room) << "connection " << i;
}

TEST(LocalMessageServer, SilentPeersThatKeepReconnectingDoNotKeepRequestsOut)
{
    ServerScene s;
    ASSERT_TRUE(s.server.Listen(L"Archivon 2.0"));
    const std::string path = platform::LocalWindowPath(L"Archivon 2.0");
    std::atomic<bool> done{false};
    // Other programs of the user that connect, say nothing and connect again
    // as soon as they are closed: more of them than places to wait.
    std::thread silent([&] {
        std::vector<int> fds(platform::LocalMessageServer::kMaxWaiting + 8, -1);
        while (!done) {
            for (int& fd : fds) {
                std::string got;
                if (fd >= 0 && ReadUntilClosed(fd, got, 0) == 0) {
                    ::close(fd);
                    fd = -1;
                }
                if (fd < 0) {
                    // Non-blocking, so that a full backlog cannot hold this thread in connect and
                    // keep it from seeing done.
                    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                    sockaddr_un a{};
                    a.sun_family = AF_UNIX;
                    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
                    // EAGAIN means the backlog is full. The unconnected socket is kept for now;
                    // the next round finds it hung up, closes it and tries again.
                    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0 && errno != EAGAIN) {
                        ::close(fd);
                        fd = -1;
                    }
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    });
    constexpr int kRequests = 40;
    std::atomic<int> answered{0};
    std::thread requests([&] {
        std::this_thread::sleep_for(200ms);  // every place is taken by then
        for (int i = 0; i < kRequests; ++i)
            if (platform::SendLocalMessage(L"Archivon 2.0", kQuery, 0, 0, 2000ms).answered)
                ++answered;
        done = true;
    });
    // This thread only pumps, because the server accepts and answers here. Forty sends of at most
    // 2 s each end after about 80 s, within the limit of 120 s.
    PumpUntil([&] { return done.load(); }, 120s);
    // Releases the silent peers even if the pumping ended at its limit; otherwise the second join
    // would not return.
    done = true;
    requests.join();
    silent.join();
    EXPECT_EQ(answered, kRequests);
}

TEST(LocalMessageServer, StaleSocketReplacedOtherNamesLeftAlone)
{
    ServerScene s;
    FakeLocalWindow::MakeStale(L"Stale");
    EXPECT_TRUE(s.server.Listen(L"Stale")) << s.server.Failure();
    EXPECT_TRUE(SendWhilePumping(L"Stale", kQuery).answered);
    s.server.Stop();

    {
        FakeLocalWindow live(L"Live", 7);
        EXPECT_FALSE(s.server.Listen(L"Live"));
        // No pumping is needed here, since the fake answers without this thread's event loop.
        EXPECT_EQ(platform::SendLocalMessage(L"Live", kQuery, 0, 0, 2000ms).result, 7) << "the other window keeps its name";
    }

    // A regular file is not a stale socket, so neither the refused Listen nor the Stop after it
    // may remove it.
    const std::string file = platform::LocalWindowPath(L"Plain");
    std::ofstream(file) << "keep";
    EXPECT_FALSE(s.server.Listen(L"Plain"));
    s.server.Stop();
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
}

TEST(LocalMessageServer, FolderThatIsNotOursIsNotUsed)
{
    ServerScene s;
    std::filesystem::create_directories(s.runtime.path());
    // A file where the folder should be.
    std::ofstream(platform::LocalMessageFolder()) << "x";
    EXPECT_FALSE(s.server.Listen(L"Archivon 2.0"));
    EXPECT_FALSE(platform::PostLocalMessage(L"Archivon 2.0", kQuery));
}

// Runs body in a child process as uid 65534; its exit code, or -1.
// pump: run this thread's event loop meanwhile (the GUI thread only).
int AsNobody(const std::function<int()>& body, bool pump = true)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group has to change first, because a process that has given up root can no longer
        // change it. Leaving through _exit keeps the child from running the exit handlers and
        // static destructors it inherited.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    for (;;) {
        // Not blocking here lets the event loop turn, so the server can deal with the child;
        // otherwise each would wait for the other.
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (pump)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(5ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LocalMessageServer, AnotherUserIsNeitherServedNorTold)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    ServerScene s;
    ASSERT_TRUE(s.server.Listen(L"Archivon 2.0"));
    // Folder and socket opened to everybody: only the peer check is left.
    ::chmod(s.runtime.str().c_str(), 0777);
    ::chmod(platform::LocalMessageFolder().c_str(), 0777);
    const std::string path = platform::LocalWindowPath(L"Archivon 2.0");
    ::chmod(path.c_str(), 0777);
    const std::string request = platform::EncodeLocalRequest(kQuery, 0, 0);

    // The exit code tells how far the child came: 10 for no connection, 11 for a failed send, 12
    // for an answer or a connection left open, 0 for a close without a byte.
    const int sent = AsNobody([&] {
        const int fd = RawConnect(path);
        if (fd < 0)
            return 10;  // could not even connect
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return 11;
        std::string got;
        return ReadUntilClosed(fd, got, 3000) == 0 && got.empty() ? 0 : 12;
    });
    EXPECT_EQ(sent, 0) << "closed with no answer";
    EXPECT_TRUE(s.handled.empty());

    // The other user listens in our folder; we neither send nor post to it.
    const std::string theirs = platform::LocalWindowPath(L"Brenholt教学助手 2.0");
    // The child writes to this pipe once it listens. Sending earlier would find no socket and pass
    // without testing who owns it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::atomic<int> received{-1};
    // A second thread waits for the child, since this one is busy with the calls below. It does
    // not pump, as the event loop belongs to this thread.
    std::thread child([&] {
        received = AsNobody([&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::strncpy(a.sun_path, theirs.c_str(), sizeof(a.sun_path) - 1);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 4) != 0)
                return 20;
            ::chmod(theirs.c_str(), 0777);
            (void)!::write(ready[1], "r", 1);
            int bytes = 0;
            // One turn each for the send and the post. A bare connection is tolerated; only bytes
            // received make the result 21, and three quiet seconds end the wait.
            for (int i = 0; i < 2; ++i) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 3000) <= 0)
                    break;
                const int c = ::accept(fd, nullptr, nullptr);
                std::string got;
                ReadUntilClosed(c, got, 3000);
                bytes += static_cast<int>(got.size());
                ::close(c);
            }
            ::unlink(theirs.c_str());
            return bytes == 0 ? 0 : 21;
        }, false);
    });
    char r;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    EXPECT_FALSE(platform::SendLocalMessage(L"Brenholt教学助手 2.0", kQuery, 0, 0, 1000ms).windowFound);
    EXPECT_FALSE(platform::PostLocalMessage(L"Brenholt教学助手 2.0", kQuery));
    child.join();
    EXPECT_EQ(received.load(), 0) << "nothing reached the other user";
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
