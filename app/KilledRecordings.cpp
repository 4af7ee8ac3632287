/*
 * Lists the folders recordings may lie in and has RecoverRecordings give visible names to what a
 * killed run left hidden there. The captures' folder comes first, then its day folders, then the
 * current folder, and the recovered paths follow that order. A failed listing of the captures'
 * folder raises no error and merely yields fewer day folders.
 */
#include "app/KilledRecordings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/TempSiblingFile.h"
#include "platform/TextCodec.h"

namespace {

// A day folder's name: the date as eight digits.
bool IsDayFolderName(const std::string& name)
{
    return name.size() == 8 && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Folders get their slash before add compares them, so D:/scans and D:/scans/ count as one. Empty
// stays empty, which add then drops.
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

std::vector<std::string> RecordingFolders(const SettingsRecord& settings)
{
    std::vector<std::string> folders;
    const auto add = [&](const std::string& folder) {
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    const std::string root = WithSlash(platform::WideToUtf8(settings.FOLDPATH));
    add(root);
    if (!root.empty()) {
        std::error_code ec;
        std::vector<std::string> days;
        for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // A separate code, so that an entry whose type cannot be read is skipped without
            // ending the loop, which stops once ec is set.
            std::error_code kind;
            if (IsDayFolderName(name) && it->is_directory(kind))
                days.push_back(root + name + "/");
        }
        // Directory order is unspecified; sorting the eight-digit names as text also puts them in
        // date order.
        std::sort(days.begin(), days.end());
        for (const std::string& day : days)
            add(day);
    }
    add(WithSlash(platform::WideToUtf8(settings.CurrentFolder)));
    return folders;
}

std::vector<std::string> RecoverKilledRecordings(const SettingsRecord& settings)
{
    std::vector<std::string> kept;
    for (const std::string& folder : RecordingFolders(settings))
        for (const platform::tempsibling::Recovered& r : platform::tempsibling::RecoverRecordings(folder))
            kept.push_back(r.kept);
    return kept;
}
