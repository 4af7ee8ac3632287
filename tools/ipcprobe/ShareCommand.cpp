// share SIZE [TITLE]: plays the program titled "Image": makes the shared
// object "/LumicorImageDataMap" of SIZE bytes, asks the program (its title
// by default) with WM_SHARE_IMAGE_PATH, waits as "Image" for the notice and
// prints the text up to its NUL. The object goes at the end.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>

#include "IpcNames.h"
#include "ProbeCommands.h"
#include "platform/LocalMessage.h"
#include "platform/TextCodec.h"

namespace ipcprobe {
namespace {

// How long the notice may take after the answer.
constexpr int kNoticeWaitMs = 3000;

int Share(const probe::Args& args)
{
    if (args.empty() || args.size() > 2)
        throw std::invalid_argument("share needs SIZE [TITLE]");
    const long size = std::stol(args[0]);
    if (size < 0)
        throw std::invalid_argument("SIZE is a byte count");
    const std::wstring title = args.size() == 2 ? platform::Utf8ToWide(args[1]) : std::wstring(kProgramTitle);
    int argc = 1;
    char name[] = "ipcprobe";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    bool noticed = false;
    platform::LocalMessageServer image([&](unsigned m, WPARAM, LPARAM) -> std::optional<std::int64_t> {
        std::printf("\"Image\" got %s\n", MessageName(m).c_str());
        noticed = noticed || m == kImagePathReady;
        return 0;
    });
    if (!image.Listen(L"Image")) {
        std::fprintf(stderr, "ipcprobe: cannot listen as \"Image\": %s\n", image.Failure().c_str());
        return 2;
    }
    ::shm_unlink(kMappingName);
    const int fd = ::shm_open(kMappingName, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0 || ::ftruncate(fd, size) != 0) {
        std::fprintf(stderr, "ipcprobe: %s: %s\n", kMappingName, std::strerror(errno));
        return 2;
    }
    std::printf("made %s, %ld bytes\n", kMappingName, size);
    const platform::LocalSendResult r = platform::SendLocalMessage(title, kShareImagePath, 0, 0);
    int code = 1;
    if (!r.windowFound) {
        std::printf("no window \"%s\"\n", platform::WideToUtf8(title).c_str());
    } else if (!r.answered) {
        std::printf("%s: no answer\n", MessageName(kShareImagePath).c_str());
    } else {
        std::printf("%s: answer %lld\n", MessageName(kShareImagePath).c_str(), static_cast<long long>(r.result));
        if (r.result == 0 && RunLoop(kNoticeWaitMs, &noticed)) {
            std::string text(static_cast<size_t>(size), '\0');
            if (size > 0)
                (void)!::pread(fd, text.data(), text.size(), 0);
            std::printf("text: \"%s\" (%zu bytes)\n", text.c_str(), std::strlen(text.c_str()));
            code = 0;
        } else if (r.result == 0) {
            std::printf("no notice within %d ms\n", kNoticeWaitMs);
        }
    }
    ::close(fd);
    ::shm_unlink(kMappingName);
    return code;
}

const probe::Register reg("share", "SIZE [TITLE]", Share);

} // namespace
} // namespace ipcprobe
