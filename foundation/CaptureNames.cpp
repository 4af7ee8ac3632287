/*
 * Turns a settings record and the platform clock into capture paths, temporary page names and
 * watermark text, and finds or creates the folders for them. Both name builders finish through
 * EnsureCaptureFolder, so a missing CurrentFolder is created before the saver needs it. Paths are
 * wide strings in the interface and become UTF-8 just before a file-system call. Two things
 * persist between calls: the installed prompt and the sequence number of temporary names.
 */
#include "foundation/CaptureNames.h"

#include <atomic>
#include <cwchar>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <system_error>

#include "foundation/RandomEx.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;

namespace {

// Built on first use, so it is ready even if a static initializer elsewhere installs a prompt.
FreeNamePrompt& Prompt()
{
    static FreeNamePrompt prompt;
    return prompt;
}

std::string Narrow(const std::wstring& path)
{
    return platform::WideToUtf8(path);
}

std::wstring Wide(const std::string& path)
{
    return platform::Utf8ToWide(path);
}

bool IsFolder(const std::string& path)
{
    std::error_code ec;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    return fs::is_directory(path, ec);
}

// Creates the folder with its parents; true when it is a folder afterwards.
bool MakeFolder(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    // create_directories also returns false when the folder was already there, so success is
    // judged by looking at the result.
    return IsFolder(path);
}

// The format must consume exactly three ints: 2024, 3, 9 with "%04d%02d%02d" gives "20240309".
std::wstring FormatThree(const wchar_t* format, int a, int b, int c)
{
    wchar_t buf[64];
    std::swprintf(buf, 64, format, a, b, c);
    return buf;
}

// Creates CurrentFolder (through the name's parent) when it is missing.
void EnsureCaptureFolder(const SettingsRecord& settings, const std::wstring& name)
{
    // An empty name means no capture will follow, so no folder is made for it.
    if (!name.empty() && !PathExists(settings.CurrentFolder))
        CreateParentFolder(name);
}

} // namespace

void SetFreeNamePrompt(FreeNamePrompt prompt)
{
    Prompt() = std::move(prompt);
}

std::wstring FormatExtension(const SettingsRecord& settings)
{
    switch (settings.IMG_FORMAT) {
    case 0: return settings.COLOR == 2 ? L"TIF" : L"JPG";
    case 1: return L"BMP";
    case 2: return L"JPG";
    case 3: return L"PNG";
    case 4: return L"TIF";
    case 5: return L"GIF";
    case 6: return L"TGA";
    case 7: return L"RAS";
    case 8: return L"ZEI";
    default: return L"";
    }
}

// Unlike FormatExtension, formats 6 to 8 are lower case here, and an unknown format falls back to
// the choice by COLOR instead of an empty text.
std::wstring SavedImageExtension(const SettingsRecord& settings)
{
    switch (settings.IMG_FORMAT) {
    case 1: return L"BMP";
    case 2: return L"JPG";
    case 3: return L"PNG";
    case 4: return L"TIF";
    case 5: return L"GIF";
    case 6: return L"tga";
    case 7: return L"ras";
    case 8: return L"zei";
    default: return settings.COLOR == 2 ? L"TIF" : L"JPG";
    }
}

std::wstring MakeCaptureFileName(const SettingsRecord& settings, const wchar_t* extension)
{
    const platform::LocalTime t = platform::GetClock().Now();
    const std::wstring date = FormatThree(L"%04d%02d%02d", t.year, t.month, t.day);
    const std::wstring time = FormatThree(L"%02d%02d%02d", t.hour, t.minute, t.second);
    wchar_t counter[32];
    // Five digits is a minimum width: 42 becomes "00042", while 123456 keeps all six digits.
    std::swprintf(counter, 32, L"%05d", settings.INDEX);

    std::wstring result;
    switch (settings.TypeofImageName) {
    case 0:
        // Prefix "A" with INDEX 42 ends the path in "/A00042".
        result = settings.CurrentFolder + L"/" + settings.PREFIX + counter;
        break;
    case 1:
        // At 14:05:07 on 9 March 2024 the name is "20240309140507".
        result = settings.CurrentFolder + L"/" + date + time;
        break;
    case 2: {
        FreeNameRequest request;
        request.language = settings.Language;
        request.folder = settings.CurrentFolder;
        request.extension = extension ? std::wstring(extension) : SavedImageExtension(settings);
        std::wstring name;
        // The prompt is tested first because calling an empty std::function throws. No prompt or a
        // refusal leaves the result empty.
        if (Prompt() && Prompt()(request, name))
            result = settings.CurrentFolder + L"/" + name;
        break;
    }
    default:
        break;
    }
    EnsureCaptureFolder(settings, result);
    return result;
}

std::wstring MakeTempPageName(const SettingsRecord& settings)
{
    // Milliseconds and a sequence number keep pages of one second apart; the
    // check against the folder keeps them apart from other runs.
    static std::atomic<unsigned> sequence{0};
    const platform::LocalTime t = platform::GetClock().Now();
    wchar_t stamp[64];
    std::swprintf(stamp, 64, L"Tmp%04d%02d%02d%02d%02d%02d%03d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.millisecond);

    // The atomic increment gives concurrent callers different numbers even within the same
    // millisecond.
    std::wstring name = settings.CurrentFolder + L"/" + stamp + L"-" + std::to_wstring(sequence++);
    EnsureCaptureFolder(settings, name);

    // Names in the folder that start like this stamp, with or without an
    // extension or the saver's "_NN" suffix.
    const std::string prefix = Narrow(stamp) + "-";
    std::set<std::string> taken;
    std::error_code ec;
    // A folder that cannot be opened sets ec, which ends the loop with no names taken.
    for (fs::directory_iterator it(Narrow(settings.CurrentFolder), ec), end; !ec && it != end; it.increment(ec)) {
        std::string file = it->path().filename().string();
        if (file.compare(0, prefix.size(), prefix) != 0)
            continue;
        // The search for '.' or '_' starts behind the prefix, so "<prefix>7_02.jpg" and
        // "<prefix>7.jpg" both reserve "<prefix>7". A name with neither character is kept whole.
        taken.insert(file.substr(0, file.find_first_of("._", prefix.size())));
    }
    for (;;) {
        const std::string stem = Narrow(name.substr(name.rfind(L'/') + 1));
        if (!taken.count(stem))
            return name;
        // The stamp stays the same on a retry; only the number moves on, until a free stem turns
        // up.
        name = settings.CurrentFolder + L"/" + stamp + L"-" + std::to_wstring(sequence++);
    }
}

void PrepareWaterMarkText(SettingsRecord& settings)
{
    // One clock reading serves both the numeric fields and the text, so they cannot differ by a
    // second.
    const platform::LocalTime t = platform::GetClock().Now();
    settings.WaterMarkTime = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    wchar_t date[64];
    std::swprintf(date, 64, L"%04d年%02d月%02d日%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    settings.WaterMarkDateText = date;

    // Eight characters plus the terminator.
    wchar_t code[9] = {};
    CRandomEx::MakeRandomString(8, static_cast<CRandomEx::RANDOM_STRING_TYPE>(CRandomEx::RANDOM_UPPER |
                                                                              CRandomEx::RANDOM_LOWER |
                                                                              CRandomEx::RANDOM_DIGIT),
                                code, true);
    settings.WaterMarkCode = code;

    std::wstring text;
    // The parts follow in the order date, name, code, and a separating space is added only when
    // something precedes. A preview leaves the date out of the composed text, though
    // WaterMarkDateText is still filled.
    if (settings.DateMark && !settings.WaterMarkPreview)
        text += settings.WaterMarkDateText;
    if (settings.Custom) {
        if (!text.empty())
            text += L" ";
        text += settings.WaterMarkName;
    }
    if (settings.Verification) {
        if (!text.empty())
            text += L" ";
        text += L" :" + settings.WaterMarkCode;
    }
    settings.WaterMarkText = text;
}

std::wstring GetDefaultImageFolder()
{
    const std::string pictures = platform::PicturesFolder() + "/Pagewright";
    if (IsFolder(pictures) || MakeFolder(pictures))
        return Wide(pictures);
    const std::string common = platform::CommonAppDataFolder();
    // The shared folder has to exist by itself first, since it is the answer when its subfolder
    // cannot be made.
    if (MakeFolder(common)) {
        if (MakeFolder(common + "/Pagewright"))
            return Wide(common + "/Pagewright");
        return Wide(common);
    }
    const std::string program = platform::ExecutableFolder();
    // With an empty program folder the path would become "/Pagewright", at the root of the file
    // system.
    if (!program.empty() && MakeFolder(program + "/Pagewright"))
        return Wide(program + "/Pagewright");
    return L"";
}

bool CreateParentFolder(const std::wstring& path)
{
    const size_t cut = path.rfind(L'/');
    // "a.jpg" has no folder part and "/a.jpg" sits in the root, so neither needs creating;
    // "/x/y/a.jpg" asks for "/x/y".
    if (cut == std::wstring::npos || cut == 0)
        return true;
    return MakeFolder(Narrow(path.substr(0, cut)));
}

bool PathExists(const std::wstring& path)
{
    std::wstring p = path;
    // A file name followed by '/' would fail in stat, hence the trimming. The length test keeps
    // "/" itself intact.
    if (p.size() > 1 && (p.back() == L'/' || p.back() == L'\\'))
        p.pop_back();
    if (p.empty())
        return false;
    struct stat st {};
    return ::stat(Narrow(p).c_str(), &st) == 0;
}

bool CreateFolderTree(const std::wstring& path)
{
    if (PathExists(path))
        return true;
    std::wstring p = path;
    if (!p.empty() && (p.back() == L'/' || p.back() == L'\\'))
        p.pop_back();
    if (p.empty())
        return false;
    std::error_code ec;
    fs::create_directories(Narrow(p), ec);
    // Looking again, rather than trusting ec, also accepts a folder that another process created
    // meanwhile.
    return PathExists(p);
}
