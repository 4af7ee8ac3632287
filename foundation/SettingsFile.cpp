/*
 * Moves the program's settings between a SettingsRecord and an INI file. EnsureSettingsFile comes
 * first, since it makes sure the file exists and puts its path into the record; LoadSettings and
 * SaveSettings both work on that path. Loading turns each text into a field, puts a default where
 * the text is empty, and then saves, so the file gains the keys it lacked. Saving reads the file
 * again and changes only its own keys in memory before one write, which keeps foreign sections.
 * The two must agree on section, key and spelling of each value.
 */
#include "foundation/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/CaptureNames.h"
#include "platform/CLocaleNumbers.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/TextCodec.h"

namespace {

// Stands for a line break of the watermark text inside its one-line value.
constexpr std::wstring_view kLineBreakToken = L"@#@$";

std::string Narrow(const std::wstring& text)
{
    return platform::WideToUtf8(text);
}

// Turns INI texts into typed values. It keeps only a reference, so the IniFile must outlive it.
// Empty text counts as no value throughout: a key that is present but blank is treated like one
// that is absent.
class Reader {
public:
    explicit Reader(const platform::IniFile& ini) : m_ini(ini) {}

    std::wstring Text(const wchar_t* section, const wchar_t* key) const { return m_ini.Get(section, key); }

    // A setting read this way cannot be kept empty: saved blank, it comes back as the fallback.
    std::wstring TextOr(const wchar_t* section, const wchar_t* key, const wchar_t* fallback) const
    {
        std::wstring v = Text(section, key);
        return v.empty() ? std::wstring(fallback) : v;
    }

    int Number(const wchar_t* section, const wchar_t* key, int fallback) const
    {
        std::wstring v = Text(section, key);
        // The fallback serves only for empty text; other text is left to ParseCInt, whatever it
        // contains.
        return v.empty() ? fallback : platform::ParseCInt(v);
    }

    // A number that must lie in [low, high]; anything else gives 0.
    int Ranged(const wchar_t* section, const wchar_t* key, int low, int high) const
    {
        int v = Number(section, key, 0);
        // Out-of-range values become 0 rather than the nearest limit: with 0..8, a stored 9 gives
        // 0, not 8.
        return (v < low || v > high) ? 0 : v;
    }

    // "TRUE"-flags are on exactly for "TRUE", "true"-flags exactly for "true".
    bool UpperFlag(const wchar_t* section, const wchar_t* key, bool fallback) const
    {
        std::wstring v = Text(section, key);
        // Text in another spelling is off, not the fallback: "true" read as an upper flag gives
        // false even where the default is true. The flag's writer must therefore use the matching
        // Upper or Lower.
        return v.empty() ? fallback : v == L"TRUE";
    }
    bool LowerFlag(const wchar_t* section, const wchar_t* key, bool fallback) const
    {
        std::wstring v = Text(section, key);
        return v.empty() ? fallback : v == L"true";
    }

    // "left,top,right,bottom". A value without its three commas leaves the
    // rectangle as it was.
    void Rect(const wchar_t* section, const wchar_t* key, SettingsRect& rect) const
    {
        const std::wstring v = Text(section, key);
        // Each search starts behind the comma before it, and a miss is passed on, so testing the
        // third is enough. In "10,20,300,400" the commas are at 2, 5 and 9.
        const size_t c1 = v.find(L',');
        const size_t c2 = c1 == std::wstring::npos ? c1 : v.find(L',', c1 + 1);
        const size_t c3 = c2 == std::wstring::npos ? c2 : v.find(L',', c2 + 1);
        if (c3 == std::wstring::npos)
            return;
        std::wstring_view view(v);
        // Each call is given the rest of the line, here "10,20,300,400" and next "20,300,400", and
        // relies on ParseCInt to stop at the comma.
        rect.left = platform::ParseCInt(view);
        rect.top = platform::ParseCInt(view.substr(c1 + 1));
        rect.right = platform::ParseCInt(view.substr(c2 + 1));
        rect.bottom = platform::ParseCInt(view.substr(c3 + 1));
    }

private:
    const platform::IniFile& m_ini;
};

// Undoes EncodeLineBreaks, with "\r\n" for each token whatever break was encoded, so a lone "\n"
// comes back as "\r\n" after a save and a load.
std::wstring DecodeLineBreaks(const std::wstring& value)
{
    std::wstring out;
    for (size_t i = 0; i < value.size();) {
        if (value.compare(i, kLineBreakToken.size(), kLineBreakToken) == 0) {
            out += L"\r\n";
            i += kLineBreakToken.size();
        } else {
            // Moves on by one character only, so a token that starts inside a near match is still
            // found: "@#@#@$" gives "@#" and a line break.
            out += value[i++];
        }
    }
    return out;
}

// "\r\n", a lone "\n" (as text edits give it) and a lone "\r" each become one token.
std::wstring EncodeLineBreaks(const std::wstring& value)
{
    std::wstring out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == L'\r' || value[i] == L'\n') {
            // Skips the second half of a pair so that it gives one token: "a\r\nb" becomes
            // "a@#@$b", while "\n\r" is two breaks and gives two.
            if (value[i] == L'\r' && i + 1 < value.size() && value[i + 1] == L'\n')
                ++i;
            out += kLineBreakToken;
        } else {
            out += value[i];
        }
    }
    return out;
}

const wchar_t* Upper(bool on)
{
    return on ? L"TRUE" : L"FALSE";
}

const wchar_t* Lower(bool on)
{
    return on ? L"true" : L"false";
}

// The order left, top, right, bottom and the bare commas are what Reader::Rect expects.
std::wstring RectText(const SettingsRect& r)
{
    return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.right) + L"," +
           std::to_wstring(r.bottom);
}

// LoadSettings maps these words back to 1, 2 and 0. A number outside that set is saved as "CN" and
// so returns as 0.
const wchar_t* LanguageWord(int language)
{
    switch (language) {
    case 1: return L"CNT";
    case 2: return L"EN";
    default: return L"CN";
    }
}

// Writes of one group: each is made only while every earlier one succeeded.
class Chain {
public:
    Chain(platform::IniFile& ini, bool ok) : m_ini(ini), m_ok(ok) {}
    void operator()(const wchar_t* section, const wchar_t* key, const std::wstring& value)
    {
        if (m_ok)
            m_ok = m_ini.Set(section, key, value);
    }
    bool ok() const { return m_ok; }

private:
    platform::IniFile& m_ini;
    bool m_ok;
};

} // namespace

// Only builds the path; the file is created by EnsureSettingsFile.
std::wstring DefaultSettingsFilePath()
{
    return platform::Utf8ToWide(platform::UserAppDataFolder() + "/Sys.ini");
}

bool CheckFileExists(const std::wstring& path, std::wstring& found)
{
    struct stat st {};
    // stat succeeds for a folder as well, so this tells that something has that name, not that it
    // is a file. found keeps its old value on failure.
    if (path.empty() || ::stat(Narrow(path).c_str(), &st) != 0)
        return false;
    found = path;
    return true;
}

bool EnsureSettingsFile(const std::wstring& path, SettingsRecord& settings)
{
    std::wstring found;
    if (!CheckFileExists(path, found)) {
        if (path.empty())
            return false;
        // Must come before open, because O_CREAT makes the file but not its folders.
        CreateParentFolder(path);
        // Without O_TRUNC, a file that another process made since the test above keeps its
        // content.
        int fd = ::open(Narrow(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0)
            ::close(fd);
        // This second test decides, not the result of open. On failure IniPath keeps its earlier
        // value.
        if (!CheckFileExists(path, found))
            return false;
    }
    settings.IniPath = path;
    return true;
}

// Works on the file directly, without a SettingsRecord, so a loaded record does not notice values
// changed through WriteIniString.
std::wstring ReadIniString(const std::wstring& path, const std::wstring& section, const std::wstring& key)
{
    return platform::ReadIniValue(Narrow(path), section, key);
}

bool WriteIniString(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                    const std::wstring& value)
{
    return platform::WriteIniValue(Narrow(path), section, key, value);
}

// Fills nearly the whole record. IniPath must be set beforehand; the two rectangles and
// SecondCutPara keep their earlier values when the file gives none.
bool LoadSettings(SettingsRecord& s)
{
    platform::IniFile ini;
    // The result is not needed here, as keys without text get their defaults below.
    ini.Load(Narrow(s.IniPath));
    const Reader r(ini);

    // A folder that is not an absolute path here (a Windows "D:\..." value,
    // say) cannot be used, so the default applies.
    const std::wstring folder = r.Text(L"FILE", L"FOLDPATH");
    s.FOLDPATH = (!folder.empty() && folder.front() == L'/') ? folder : GetDefaultImageFolder();
    s.PREFIX = r.TextOr(L"FILE", L"PREFIX", L"IMG");
    s.PRECHOOSE = r.TextOr(L"FILE", L"PRECHOOSE", L"IMG|TXT|JPG");
    const std::wstring naming = r.Text(L"FILE", L"TypeofImageName");
    // The text is compared, not a number: "0" and "1" stand for themselves, no text gives 1, and
    // anything else, even "01", gives 2.
    s.TypeofImageName = naming.empty() ? 1 : naming == L"0" ? 0 : naming == L"1" ? 1 : 2;

    s.INDEX = r.Number(L"IMAGE", L"INDEX", 0);
    s.XDPI = r.Number(L"IMAGE", L"XDPI", -1);
    s.YDPI = r.Number(L"IMAGE", L"YDPI", -1);
    const std::wstring refDpi = r.Text(L"IMAGE", L"REFDPI");
    s.REFDPI = refDpi.empty() ? -1.0f : static_cast<float>(platform::ParseCDouble(refDpi));
    s.JPGQuality = r.Number(L"IMAGE", L"JPGQuality", 70);
    s.Play = r.LowerFlag(L"SOUND", L"Play", true);
    s.AutoExposure = r.LowerFlag(L"Camera", L"AutoExposure", true);
    s.Exposure = r.Number(L"Camera", L"Exposure", -3);
    s.NoiseSize = r.Number(L"IMAGE", L"NoiseSize", 5);
    s.DocCamera.FrameWidth = r.Number(L"IMAGE", L"DocCamWidth", -1);
    s.DocCamera.FrameHeight = r.Number(L"IMAGE", L"DocCamHeight", -1);
    s.PortraitCamera.FrameWidth = r.Number(L"IMAGE", L"PorCamWidth", -1);
    s.PortraitCamera.FrameHeight = r.Number(L"IMAGE", L"PorCamHeight", -1);
    s.AdditionalCamera.FrameWidth = r.Number(L"IMAGE", L"AdvCamWidth", -1);
    s.AdditionalCamera.FrameHeight = r.Number(L"IMAGE", L"AdvCamHeight", -1);
    s.PrintType = r.Number(L"PRINT", L"TYPE", 0);
    s.CutLeft = r.Number(L"IMAGE", L"CutLeft", 0);
    s.CutTop = r.Number(L"IMAGE", L"CutTop", 0);
    s.CutRight = r.Number(L"IMAGE", L"CutRight", 0);
    s.CutBottom = r.Number(L"IMAGE", L"CutBottom", 0);
    s.CUTPAGETYPE = r.Number(L"IMAGE", L"CUTPAGETYPE", 0);
    s.ISMUTICUTPAGE = r.UpperFlag(L"IMAGE", L"ISMUTICUTPAGE", false);

    s.DateMark = r.UpperFlag(L"WaterMark", L"DateMark", false);
    s.Custom = r.UpperFlag(L"WaterMark", L"Custom", false);
    s.Verification = r.UpperFlag(L"WaterMark", L"Verification", false);
    // The text is stored on one line, so its line breaks have to be restored.
    s.WaterMarkName = DecodeLineBreaks(r.Text(L"WaterMark", L"Name"));
    s.WaterMarkColor = r.Number(L"WaterMark", L"Color", 255);
    s.WaterMarkPosition = r.Number(L"WaterMark", L"Position", 4);
    s.WaterMarkSize = r.Number(L"WaterMark", L"Size", 256);
    s.WaterMarkTransparency = r.Number(L"WaterMark", L"Transparency", 50);
    s.WaterMarkPreview = r.UpperFlag(L"WaterMark", L"Preview", false);

    // Unlike the plain numbers above, these selectors are checked against their range, and 0
    // replaces a value outside it.
    s.IMG_FORMAT = r.Ranged(L"IMAGE", L"IMG_FORMAT", 0, 8);
    s.VDO_FORMAT = r.Ranged(L"IMAGE", L"VDO_FORMAT", 0, 3);
    s.PDFORTIF = r.Ranged(L"IMAGE", L"PDFORTIF", 0, 2);
    s.SHADOW = r.UpperFlag(L"IMAGE", L"SHADOW", false);
    s.TwoImagesInOne = r.UpperFlag(L"IMAGE", L"2IMAGEIN1", false);
    s.DOCCHECK = r.UpperFlag(L"IMAGE", L"DOCCHECK", false);
    s.DEFORMATION = r.UpperFlag(L"IMAGE", L"DEFORMATION", false);
    s.BARCODETOFILE = r.UpperFlag(L"IMAGE", L"BARCODETOFILE", false);
    s.ENGOCR = r.UpperFlag(L"OTHER", L"ENGOCR", false);
    const int rotation = r.Number(L"OTHER", L"ROTATION", 0);
    // Quarter turns only. The value is not reduced first, so a stored 450 gives 0 and not 90.
    s.ROTATION = (rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270) ? rotation : 0;
    s.Merge = r.UpperFlag(L"OTHER", L"Merge", false);
    s.RECOGNIZE = r.UpperFlag(L"OTHER", L"RECOGNIZE", false);
    s.COLOR = r.Ranged(L"IMAGE", L"COLOR", 0, 3);
    // The record's own values act as the default here: without three commas in the text they stay.
    r.Rect(L"POSITION", L"Document", s.DocumentRect);
    r.Rect(L"POSITION", L"Portrait", s.PortraitRect);
    const std::wstring src = r.Text(L"OTHER", L"SRC");
    // The reverse of the other flags: only an exact "FALSE" switches it off, and missing or odd
    // text leaves it on.
    s.SRC = src == L"FALSE" ? 0 : 1;
    const std::wstring language = r.Text(L"Language", L"Current");
    s.Language = language == L"CNT" ? 1 : language == L"EN" ? 2 : 0;
    // On unless the text is exactly "0".
    s.DATEFOLDER = r.Text(L"IMAGE", L"DATEFOLDER") == L"0" ? 0 : 1;
    s.CHANNELS = r.LowerFlag(L"IMAGE", L"CHANNELS", false);
    s.StillCapture = r.LowerFlag(L"Camera", L"StillCapture", false);
    s.MJPGMODE = r.UpperFlag(L"OTHER", L"MJPGMODE", false);
    // Only read: SaveSettings does not set this key, so the file keeps the text it has.
    s.Caption = r.Text(L"ArchivonQt", L"Caption");
    s.KEYFUNC = r.Number(L"OTHER", L"KEYFUNC", 0);
    s.DocCamera.DeviceType = r.Number(L"Device", L"Type", -1);
    s.ExtraInfo = r.Text(L"OTHER", L"ExtraInfo");
    // The parameter is read only with the flag on. With it off, the record's old SecondCutPara
    // stays, but the save below writes an empty one.
    if (r.LowerFlag(L"OTHER", L"SecondCut", false)) {
        s.SecondCut = 1;
        s.SecondCutPara = r.Text(L"OTHER", L"SecondCutPara");
    } else {
        s.SecondCut = 0;
    }
    s.fps = r.Number(L"VIDEO", L"fps", 15);
    s.BitRate = r.Number(L"VIDEO", L"BitRate", 115200);
    s.Decoder = r.Text(L"VIDEO", L"Decoder");
    s.Audio = r.Text(L"VIDEO", L"Audio");

    // Completes a new or partial file with every key.
    SaveSettings(s);
    // The outcome of the save does not count: where the file cannot be written, the loaded values
    // still hold for this run.
    return true;
}

// Takes the record by non-const reference because ROTATION is reduced in place, which happens even
// when the save then fails.
bool SaveSettings(SettingsRecord& s)
{
    const std::string path = Narrow(s.IniPath);
    platform::IniFile ini;
    // A file that exists but cannot be read is not replaced: its other
    // sections would be lost.
    const bool readable = !path.empty() && ini.Load(path);
    auto num = [](int v) { return std::to_wstring(v); };
    // Sets a key whatever happened to the ones before it, unlike the chains, which stop at their
    // first failure.
    auto always = [&ini](const wchar_t* section, const wchar_t* key, const std::wstring& value) {
        ini.Set(section, key, value);
    };

    // Nothing reaches the disk here: both chains and the direct writes change only the IniFile in
    // memory, and Save at the end writes it as a whole.
    Chain a(ini, true);
    a(L"FILE", L"FOLDPATH", s.FOLDPATH);
    a(L"IMAGE", L"XDPI", num(s.XDPI));
    a(L"IMAGE", L"YDPI", num(s.YDPI));
    a(L"IMAGE", L"REFDPI", platform::FormatCFixed(static_cast<double>(s.REFDPI)));
    a(L"IMAGE", L"JPGQuality", num(s.JPGQuality));
    a(L"SOUND", L"Play", Lower(s.Play != 0));

    // Other numbers are written as "2", the same grouping LoadSettings applies when reading.
    always(L"FILE", L"TypeofImageName", s.TypeofImageName == 0 ? L"0" : s.TypeofImageName == 1 ? L"1" : L"2");

    a(L"IMAGE", L"INDEX", num(s.INDEX));
    a(L"FILE", L"PREFIX", s.PREFIX);
    a(L"FILE", L"PRECHOOSE", s.PRECHOOSE);
    a(L"Camera", L"Exposure", num(s.Exposure));
    a(L"Camera", L"StillCapture", Lower(s.StillCapture));
    a(L"Camera", L"AutoExposure", Lower(s.AutoExposure));
    a(L"IMAGE", L"NoiseSize", num(s.NoiseSize));
    a(L"IMAGE", L"DocCamWidth", num(s.DocCamera.FrameWidth));
    a(L"IMAGE", L"DocCamHeight", num(s.DocCamera.FrameHeight));
    a(L"IMAGE", L"PorCamWidth", num(s.PortraitCamera.FrameWidth));
    a(L"IMAGE", L"PorCamHeight", num(s.PortraitCamera.FrameHeight));
    a(L"IMAGE", L"AdvCamWidth", num(s.AdditionalCamera.FrameWidth));
    a(L"IMAGE", L"AdvCamHeight", num(s.AdditionalCamera.FrameHeight));
    a(L"IMAGE", L"CutLeft", num(s.CutLeft));
    a(L"IMAGE", L"CutTop", num(s.CutTop));
    a(L"IMAGE", L"CutRight", num(s.CutRight));
    a(L"IMAGE", L"CutBottom", num(s.CutBottom));

    always(L"WaterMark", L"DateMark", Upper(s.DateMark != 0));
    always(L"WaterMark", L"Custom", Upper(s.Custom != 0));
    always(L"WaterMark", L"Verification", Upper(s.Verification != 0));
    // A raw line break would split the value over several lines of the file.
    always(L"WaterMark", L"Name", EncodeLineBreaks(s.WaterMarkName));
    always(L"WaterMark", L"Color", num(s.WaterMarkColor));
    always(L"WaterMark", L"Position", num(s.WaterMarkPosition));
    always(L"WaterMark", L"Size", num(s.WaterMarkSize));
    always(L"WaterMark", L"Transparency", num(s.WaterMarkTransparency));
    always(L"WaterMark", L"Preview", Upper(s.WaterMarkPreview != 0));

    a(L"IMAGE", L"IMG_FORMAT", num(s.IMG_FORMAT));
    a(L"IMAGE", L"VDO_FORMAT", num(s.VDO_FORMAT));
    a(L"PRINT", L"TYPE", num(s.PrintType));
    a(L"IMAGE", L"PDFORTIF", num(s.PDFORTIF));
    a(L"IMAGE", L"CUTPAGETYPE", num(s.CUTPAGETYPE));
    a(L"IMAGE", L"SHADOW", Upper(s.SHADOW != 0));
    a(L"IMAGE", L"2IMAGEIN1", Upper(s.TwoImagesInOne != 0));
    a(L"OTHER", L"ENGOCR", Upper(s.ENGOCR != 0));
    a(L"IMAGE", L"ISMUTICUTPAGE", Upper(s.ISMUTICUTPAGE));
    a(L"IMAGE", L"DOCCHECK", Upper(s.DOCCHECK != 0));
    a(L"IMAGE", L"BARCODETOFILE", Upper(s.BARCODETOFILE != 0));
    a(L"IMAGE", L"DEFORMATION", Upper(s.DEFORMATION != 0));

    // The remainder keeps the sign: -90 stays -90 (and reads back as 0).
    s.ROTATION %= 360;
    // An angle of 450 is saved as 90 and loads as such; 45 is saved unchanged but loads as 0.
    a(L"OTHER", L"ROTATION", num(s.ROTATION));
    a(L"Device", L"Type", num(s.DocCamera.DeviceType));

    always(L"OTHER", L"MERGE", Upper(s.Merge != 0));
    always(L"OTHER", L"RECOGNIZE", Upper(s.RECOGNIZE != 0));
    // A value outside 0..3 is not written, so the file keeps the colour it had.
    if (s.COLOR >= 0 && s.COLOR <= 3)
        always(L"IMAGE", L"COLOR", num(s.COLOR));
    always(L"POSITION", L"Document", RectText(s.DocumentRect));
    always(L"POSITION", L"Portrait", RectText(s.PortraitRect));
    always(L"OTHER", L"SRC", Upper(s.SRC != 0));
    always(L"Language", L"Current", LanguageWord(s.Language));
    always(L"OTHER", L"KEYFUNC", num(s.KEYFUNC));
    always(L"OTHER", L"ENGOCR", Upper(s.ENGOCR == 1));
    always(L"OTHER", L"MJPGMODE", Upper(s.MJPGMODE == 1));
    always(L"IMAGE", L"DATEFOLDER", num(s.DATEFOLDER));

    // Starts from the outcome of the CHANNELS write, so a failure there also holds back the keys
    // that follow.
    Chain b(ini, ini.Set(L"IMAGE", L"CHANNELS", Lower(s.CHANNELS)));
    b(L"OTHER", L"ExtraInfo", s.ExtraInfo);
    b(L"OTHER", L"SecondCut", Lower(s.SecondCut != 0));
    // Unless SecondCut is exactly 1, an empty value replaces any parameter left in the file.
    b(L"OTHER", L"SecondCutPara", s.SecondCut == 1 ? s.SecondCutPara : std::wstring());
    b(L"VIDEO", L"fps", num(s.fps));
    b(L"VIDEO", L"BitRate", num(s.BitRate));
    b(L"VIDEO", L"Decoder", s.Decoder);
    b(L"VIDEO", L"Audio", s.Audio);

    // Returns before Save, so a file that did not load stays untouched on disk; an empty path ends
    // here too.
    if (!readable)
        return false;
    // Save stands first so that it runs even when chain b stopped early; the keys set until then
    // are still stored, and the result is false.
    return ini.Save(path) && b.ok();
}
