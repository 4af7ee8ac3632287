#pragma once
// Text conversions of the camera layer (log paths, device-id lists): wide
// text to the narrow encoding of the program (UTF-8) and back. Any thread;
// the process locale is left alone. The text ends at its first zero
// character; a byte sequence that is not UTF-8 becomes U+FFFD.
#include <string>

std::string WideToNarrowChs(const std::wstring& text);
std::wstring NarrowToWideChs(const std::string& text);
