#pragma once
// docprobe: the command-line door to the imaging code, on the probes' shared
// command table.
#include "ProbeCommands.h"

namespace docprobe {
using probe::Args;
using probe::Handler;
using probe::Register;
using probe::TakeFlag;
using probe::TakeOption;
} // namespace docprobe
