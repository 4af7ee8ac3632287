#pragma once
// One entry of a zip package read with libzip, as a reader of the package
// sees it; empty when the package or the entry cannot be read.
#include <string>

#include <zip.h>

namespace ocrtest {

inline std::string ReadZipEntry(const std::string& path, const char* entry)
{
    std::string bytes;
    int error = 0;
    if (zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error)) {
        if (zip_file_t* file = zip_fopen(archive, entry, 0)) {
            char buffer[4096];
            zip_int64_t n;
            while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
                bytes.append(buffer, size_t(n));
            zip_fclose(file);
        }
        zip_close(archive);
    }
    return bytes;
}

} // namespace ocrtest
