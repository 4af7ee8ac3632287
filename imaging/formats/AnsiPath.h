#pragma once
#include <cstddef>
#include <string>

// Converts a wide path to the narrow form handed to the C runtime and the
// image libraries. Fails with -5 when the result needs more than maxBytes
// bytes, or with the conversion's own code; out is empty on failure.
int ToAnsiPath(const std::wstring& path, std::size_t maxBytes, std::string& out);
