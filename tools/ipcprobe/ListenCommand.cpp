// listen TITLE [ANSWER]: a window of another program under TITLE that
// prints every message and answers each with ANSWER (0 unless given),
// until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "IpcNames.h"
#include "ProbeCommands.h"
#include "platform/LocalMessage.h"
#include "platform/TextCodec.h"

namespace ipcprobe {
namespace {

// Set by the handler and never cleared, so after one signal a later RunLoop would end at its first
// poll.
volatile std::sig_atomic_t g_signalled = 0;

void OnSignal(int)
{
    g_signalled = 1;
}

int Listen(const probe::Args& args)
{
    if (args.empty() || args.size() > 2)
        throw std::invalid_argument("listen needs TITLE [ANSWER]");
    // Read as decimal: "0x10" gives 0, since parsing stops at the x; text without a leading number
    // throws.
    const std::int64_t answer = args.size() == 2 ? std::stoll(args[1]) : 0;
    int argc = 1;
    char name[] = "ipcprobe";
    char* argv[] = {name, nullptr};
    // Must exist before RunLoop starts its event loop; argc and argv have to outlive it, as Qt
    // keeps references to them.
    QCoreApplication app(argc, argv);
    platform::LocalMessageServer server([answer](unsigned m, WPARAM w, LPARAM l) -> std::optional<std::int64_t> {
        std::printf("message %s wParam %llu lParam %lld -> answer %lld\n", MessageName(m).c_str(),
                    static_cast<unsigned long long>(w), static_cast<long long>(l), static_cast<long long>(answer));
        // Piped output is block-buffered, so without the flush messages would show up late.
        std::fflush(stdout);
        return answer;
    });
    if (!server.Listen(platform::Utf8ToWide(args[0]))) {
        std::fprintf(stderr, "ipcprobe: cannot listen as \"%s\": %s\n", args[0].c_str(), server.Failure().c_str());
        return 2;
    }
    std::printf("listening as \"%s\" at %s\n", args[0].c_str(),
                platform::LocalWindowPath(platform::Utf8ToWide(args[0])).c_str());
    std::fflush(stdout);
    RunLoop(-1, nullptr);
    std::printf("stopped\n");
    return 0;
}

const probe::Register reg("listen", "TITLE [ANSWER]", Listen);

} // namespace

bool RunLoop(int limitMs, bool* stop)
{
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    QEventLoop loop;
    QTimer poll;
    // A signal handler may not call into Qt, so it only sets the flag and this timer looks at it
    // every 20 ms.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (g_signalled || (stop && *stop))
            loop.quit();
    });
    poll.start(20);
    if (limitMs >= 0)
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Tells whether the caller's flag was set, not what ended the loop: a signal alone or a null
    // stop gives false.
    return stop && *stop;
}

} // namespace ipcprobe
