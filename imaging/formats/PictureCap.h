#pragma once
// The one limit on the size of a picture read from outside: every reader of
// picture files and camera frames holds to it, checked on the size the
// header declares, before the pixels are allocated.
#include <string>

// Largest picture any reader accepts, in pixels.
constexpr long long kMaxPicturePixels = 100'000'000;

// True within kMaxPicturePixels, else false with the cause in *error (when
// given), naming the format.
bool FitsPictureCap(const char* format, long long width, long long height, std::string* error);
