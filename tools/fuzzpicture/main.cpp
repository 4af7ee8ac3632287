// libFuzzer's entry for the picture loader: each input is a picture file,
// read as the program reads files (ReadPictureFile), and as the PDF writer
// first looks at one (IsEmbeddableJpegFile). Built only with clang and
// -DLUMICOR_FUZZ=ON; scripts/fuzz.sh builds and runs it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "imaging/formats/PictureReader.h"
#include "platform/MemoryTuning.h"

namespace {

// One file in memory, rewritten for every input and opened by its name.
int InputFile()
{
    static const int fd = ::memfd_create("picture", MFD_CLOEXEC);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    platform::KeepImageBuffersInHeap(); // as docprobe and the program run
    if (InputFile() < 0) {
        std::perror("fuzzpicture: memfd_create");
        return 1;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = InputFile();
    if (::ftruncate(fd, 0) != 0 || (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    IsEmbeddableJpegFile(path);
    std::string error;
    const cv::Mat picture = ReadPictureFile(path, &error);
    return 0;
}
