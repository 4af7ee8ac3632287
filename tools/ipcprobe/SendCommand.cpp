// send TITLE MSG [W L]: sends message MSG (a number; 0x... allowed) to the
// window under TITLE and prints its answer, or that none came within 2 s.
// Exit 0 answered, 1 no window or no answer.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "IpcNames.h"
#include "ProbeCommands.h"
#include "platform/LocalMessage.h"
#include "platform/TextCodec.h"

namespace ipcprobe {
namespace {

int Send(const probe::Args& args)
{
    if (args.size() != 2 && args.size() != 4)
        throw std::invalid_argument("send needs TITLE MSG [W L]");
    const auto message = static_cast<unsigned>(std::stoul(args[1], nullptr, 0));
    const WPARAM w = args.size() == 4 ? std::stoull(args[2], nullptr, 0) : 0;
    const LPARAM l = args.size() == 4 ? std::stoll(args[3], nullptr, 0) : 0;
    const platform::LocalSendResult r =
        platform::SendLocalMessage(platform::Utf8ToWide(args[0]), message, w, l, platform::kLocalSendBound);
    if (!r.windowFound) {
        std::printf("no window \"%s\"\n", args[0].c_str());
        return 1;
    }
    if (!r.answered) {
        std::printf("%s: no answer within %lld ms\n", MessageName(message).c_str(),
                    static_cast<long long>(platform::kLocalSendBound.count()));
        return 1;
    }
    std::printf("%s: answer %lld\n", MessageName(message).c_str(), static_cast<long long>(r.result));
    return 0;
}

const probe::Register reg("send", "TITLE MSG [W L]", Send);

} // namespace
} // namespace ipcprobe
