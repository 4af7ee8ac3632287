// costfiles FOLDER: writes every file of the picture loader's cost table into
// FOLDER and lists them, one a line: name, then outcome (taken, refused,
// at-once).
#include <cstdio>
#include <filesystem>

#include "imaging/CostFiles.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: costfiles FOLDER\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    for (const imagingtest::CostFile& f : imagingtest::CostFiles()) {
        const std::string path = (std::filesystem::path(argv[1]) / f.name).string();
        if (!f.make(path)) {
            std::fprintf(stderr, "costfiles: %s not made\n", f.name);
            return 1;
        }
        const char* outcome = f.outcome == imagingtest::Outcome::Taken     ? "taken"
                              : f.outcome == imagingtest::Outcome::Refused ? "refused"
                                                                            : "at-once";
        std::printf("%s %s\n", f.name, outcome);
    }
    return 0;
}
