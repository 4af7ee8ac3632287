#pragma once
// recprobe: the command-line door to the recording engine library. Commands
// load libEncodra.so the way the program does, from this program's folder:
// bin/libEncodra.so with our ALSA audio library, or, when the line holds
// "--audio fake", the copy in bin/fake-audio/ beside the fake one.
#include <string>

#include "ProbeCommands.h"
#include "platform/ModuleLoader.h"

namespace recprobe {

using probe::Args;
using probe::Register;

// Chooses the engine copy from the line's "--audio NAME" (only "fake"),
// removing it. Throws std::invalid_argument for another name.
void ChooseEngine(Args& args);
// The chosen engine, loaded; not loaded, with the loader's reason in
// Error(), when it cannot be.
platform::Module LoadEngine();

} // namespace recprobe
