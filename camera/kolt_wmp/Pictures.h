#pragma once
// The JPEG files the simulated camera serves, read whole with their sizes
// taken from the frame header (nothing is decoded).
#include <string>
#include <vector>

namespace kolt {

struct Picture {
    std::vector<unsigned char> jpeg;
    int width = 0;
    int height = 0;
};

// One picture per frame size, in the order of the files; a file that cannot
// be read, is no JPEG or repeats a size already taken is left out and named
// on standard error. Empty when none is usable.
std::vector<Picture> LoadPictures(const std::vector<std::string>& files);

} // namespace kolt
