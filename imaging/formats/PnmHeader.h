#pragma once
// The headers of PBM, PGM and PPM files ("P1" to "P6"), which Qt reads: the
// size they declare is checked before Qt allocates the pixels.
#include <cstddef>
#include <cstdint>
#include <string>

// True when head (the file's first headSize bytes, fileSize in all) is the
// header of a picture within the loader's pixel cap whose samples can fit in
// the rest of the file. False, with the cause in error, otherwise: a damaged
// header, one longer than headSize, more pixels than the cap, or a file too
// short for them.
bool CheckPnmSize(const unsigned char* head, std::size_t headSize, std::int64_t fileSize, std::string& error);
