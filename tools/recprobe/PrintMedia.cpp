/*
 * Prints a read-back report as text and boils it down to an exit status, summing decode errors
 * over the streams on the way.
 */
#include <cinttypes>
#include <cstdio>

#include "Recprobe.h"

namespace recprobe {

int PrintMedia(const std::string& path, const probe::MediaReport& media, int64_t expectedFrames)
{
    if (!media.opened) {
        std::printf("%s: not readable: %s\n", path.c_str(), media.error.c_str());
        return 1;
    }
    std::printf("%s: %s, %zu streams\n", path.c_str(), media.container.c_str(), media.streams.size());
    int64_t errors = 0;
    for (const probe::StreamReport& s : media.streams) {
        errors += s.decodeErrors;
        std::printf("stream %d: ", s.index);
        if (s.type == AVMEDIA_TYPE_VIDEO)
            std::printf("video %s %dx%d %s", s.codec.c_str(), s.width, s.height, s.format.c_str());
        else if (s.type == AVMEDIA_TYPE_AUDIO)
            std::printf("audio %s %d Hz %d channels %s", s.codec.c_str(), s.sampleRate, s.channels, s.format.c_str());
        else
            std::printf("%s", s.codec.c_str());
        std::printf(", %.3f s, %" PRId64 " packets, %" PRId64 " frames", s.duration, s.packets, s.frames);
        // With 50 frames expected and 48 read, this adds "of 50 (2 dropped)".
        if (s.type == AVMEDIA_TYPE_VIDEO && expectedFrames > 0)
            std::printf(" of %" PRId64 " (%" PRId64 " dropped)", expectedFrames, expectedFrames - s.frames);
        std::printf(", %" PRId64 " decode errors\n", s.decodeErrors);
    }
    // Dropped frames are only printed: a file short of expectedFrames still gives 0 as long as
    // nothing failed to decode.
    return errors == 0 ? 0 : 1;
}

} // namespace recprobe
