// costfiles [--full] FOLDER: writes every file of the picture loader's cost
// table into FOLDER, with --full its kinds at full size too, and lists them,
// one a line: name, then outcome (taken, refused, at-once).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "imaging/CostFiles.h"

int main(int argc, char** argv)
{
    const bool full = argc == 3 && std::strcmp(argv[1], "--full") == 0;
    if (argc != 2 && !full) {
        std::fprintf(stderr, "usage: costfiles [--full] FOLDER\n");
        return 2;
    }
    const char* folder = argv[argc - 1];
    std::filesystem::create_directories(folder);
    std::vector<imagingtest::CostFile> files = imagingtest::CostFiles();
    if (full)
        files.insert(files.end(), imagingtest::FullSizeCostFiles().begin(), imagingtest::FullSizeCostFiles().end());
    for (const imagingtest::CostFile& f : files) {
        const std::string path = (std::filesystem::path(folder) / f.name).string();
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
