#pragma once
// The simulation's script: the environment variables documented in
// KoltWmp.h, read at each call. Safe from any thread while nobody changes the
// environment.
#include <string>
#include <vector>

namespace kolt {

// LUMICOR_FAKE_KOLT is "1".
bool CameraPresent();
// The Init call from which a scan finds the camera; 0 (never) for a value
// that is not a whole number from 1, which is reported once on standard error.
int AnswerAttempt();
// The camera's address text.
const char* Address();
// The JPEG files to serve: LUMICOR_FAKE_KOLT_JPEGS split at ':', else the
// two desk scenes in kolt_frames/ beside the library.
std::vector<std::string> JpegFiles();
// Frames per second (LUMICOR_FAKE_KOLT_FPS, 1 to 1000, default 30).
int FramesPerSecond();
// Polls that time out at the start of a stream (default 0).
int TimeoutPolls();
// Frames a stream delivers before the camera is lost; -1 (default): never.
int LostAfterFrames();
// The entry point is named in LUMICOR_FAKE_KOLT_FAIL.
bool Fails(const char* entryPoint);

} // namespace kolt
