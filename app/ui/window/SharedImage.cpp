// Messages from other programs: the window listens under its title and
// answers WM_SHARE_IMAGE_PATH by writing the shared image text into the
// other program's shared-memory object.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ui/window/LumicorDlg.h"
#include "platform/LocalMessage.h"
#include "platform/TextCodec.h"

namespace {

// At most this many bytes of text go into the object, then a NUL.
constexpr size_t kMaxSharedText = 255;

// The UTF-8 text cut to at most limit bytes, at a character boundary.
std::string Utf8Prefix(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

} // namespace

void CLumicorDlg::StartMessageServer()
{
    if (!m_messageServer)
        m_messageServer = std::make_unique<platform::LocalMessageServer>(
            [this](unsigned message, WPARAM wParam, LPARAM lParam) -> std::optional<std::int64_t> {
                if (message != WM_SHARE_IMAGE_PATH)
                    return std::nullopt;
                return OnShareImagePath(wParam, lParam);
            });
    // A failure is logged by the server; the program runs on unreachable.
    m_messageServer->Listen(windowTitle().toStdWString());
}

std::int64_t CLumicorDlg::OnShareImagePath(WPARAM, LPARAM)
{
    // The name is looked up on every request: unlike a Windows mapping, a
    // POSIX name can be removed and made anew while we hold the old
    // object, which nobody would read any more.
    int fd = ::shm_open(kImageMappingName, O_RDWR | O_CLOEXEC, 0);
    struct stat named {};
    // Another user's object is none of ours to write.
    if (fd >= 0 && (::fstat(fd, &named) != 0 || named.st_uid != ::getuid())) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        ReleaseMapping();
        return 2;
    }
    struct stat kept {};
    if (mappingHandle >= 0 && ::fstat(mappingHandle, &kept) == 0 && kept.st_dev == named.st_dev &&
        kept.st_ino == named.st_ino) {
        ::close(fd);  // the same object: keep the handle we have
    } else {
        ReleaseMapping();
        mappingHandle = fd;
    }
    struct stat st {};
    void* view = MAP_FAILED;
    if (::fstat(mappingHandle, &st) == 0 && st.st_size > 0)
        view = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, mappingHandle, 0);
    if (view == MAP_FAILED) {
        std::fprintf(stderr, "Lumicor: %s cannot be mapped (%lld bytes)\n", kImageMappingName,
                     static_cast<long long>(st.st_size));
        ReleaseMapping();
        return 0;
    }
    mappingView = view;
    const size_t size = static_cast<size_t>(st.st_size);
    const std::string text =
        Utf8Prefix(m_services.sharedImageText ? platform::WideToUtf8(*m_services.sharedImageText) : std::string(),
                   std::min(kMaxSharedText, size - 1));
    auto* bytes = static_cast<char*>(view);
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
    ::munmap(view, size);
    mappingView = nullptr;
    platform::PostLocalMessage(kImageWindowTitle, WM_IMAGE_PATH_READY, 0, 0);
    return 0;
}

void CLumicorDlg::ReleaseMapping()
{
    if (mappingHandle >= 0)
        ::close(mappingHandle);
    mappingHandle = -1;
}
