#pragma once
// Marks what the program offers to other programs through its dynamic symbol
// table (the program is linked with its exports enabled).
#define LUMICOR_EXPORT __attribute__((visibility("default")))
