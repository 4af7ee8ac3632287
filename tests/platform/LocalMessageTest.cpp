#include <gtest/gtest.h>

#include <chrono>

#include <unistd.h>

#include "platform/LocalMessage.h"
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
        FakeLocalWindow window(L"CorvilServer", 51);
        const platform::LocalSendResult r = platform::SendLocalMessage(L"CorvilServer", kQuery, 7, -2, 2000ms);
        EXPECT_TRUE(r.windowFound);
        EXPECT_TRUE(r.answered);
        EXPECT_EQ(r.result, 51);
        // The request on the wire: magic, message, wParam, lParam, little-endian.
        EXPECT_EQ(window.LastRequest(), platform::EncodeLocalRequest(kQuery, 7, -2));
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
    FakeLocalWindow window(L"CorvilServer", std::nullopt);
    const auto start = std::chrono::steady_clock::now();
    const platform::LocalSendResult r = platform::SendLocalMessage(L"CorvilServer", kQuery, 0, 0, 300ms);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.windowFound);
    EXPECT_FALSE(r.answered);
    EXPECT_GE(waited, 290ms);
    EXPECT_LT(waited, 5s);
}

TEST(LocalMessage, FolderFollowsTheEnvironment)
{
    {
        testsupport::EnvGuard env("XDG_RUNTIME_DIR", "/run/user/4242");
        EXPECT_EQ(platform::LocalMessageFolder(), "/run/user/4242/lumicor");
        EXPECT_EQ(platform::LocalWindowPath(L"a/b"), "/run/user/4242/lumicor/a_b");
    }
    testsupport::EnvGuard env("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(platform::LocalMessageFolder(), "/tmp/lumicor-" + std::to_string(::getuid()));
}

} // namespace
