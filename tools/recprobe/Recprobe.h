#pragma once
// recprobe: the command-line door to the recording engine library. Commands
// load libEncodra.so the way the program does, from this program's folder:
// bin/libEncodra.so with our ALSA audio library, or, when the line holds
// "--audio fake", the copy in bin/fake-audio/ beside the fake one ("--audio
// alsa" is the default).
#include <cstdint>
#include <string>

#include "MediaReadback.h"
#include "ProbeCommands.h"
#include "platform/ModuleLoader.h"

namespace recprobe {

using probe::Args;
using probe::Register;

// Chooses the engine copy from the line's "--audio NAME" ("fake" or
// "alsa"), removing it. Throws std::invalid_argument for another name.
void ChooseEngine(Args& args);
// The chosen engine, loaded; not loaded, with the loader's reason in
// Error(), when it cannot be.
platform::Module LoadEngine();

// The picture stream of "record" and "frames": --size WxH, --fps N,
// --seconds N, --bitrate B, --codec NAME (record only), taken from args.
struct RecordOptions {
    int width = 352;
    int height = 288;
    int fps = 10;
    int seconds = 5;
    int bitRate = 400000;
    std::string codec;  // empty: the engine chooses
};
// Throws std::invalid_argument for a malformed or non-positive value.
RecordOptions TakeRecordOptions(Args& args);

// Prints what was read back from path, one line per stream; with
// expectedFrames > 0 the video lines say frames against it. 0 when the file
// opened and every packet decoded, else 1.
int PrintMedia(const std::string& path, const probe::MediaReport& media, int64_t expectedFrames = 0);

} // namespace recprobe
