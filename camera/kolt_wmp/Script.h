#pragma once
// The simulation's script: the environment variables documented in
// KoltWmp.h, read at each call. Safe from any thread while nobody changes the
// environment.

namespace kolt {

// LUMICOR_FAKE_KOLT is "1".
bool CameraPresent();
// The Init call from which a scan finds the camera; 0 (never) for a value
// that is not a whole number from 1, which is reported once on standard error.
int AnswerAttempt();
// The camera's address text.
const char* Address();

} // namespace kolt
