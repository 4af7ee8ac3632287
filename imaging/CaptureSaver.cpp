#include "imaging/CaptureSaver.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "foundation/CaptureNames.h"
#include "foundation/CodePage.h"
#include "foundation/FileHelpers.h"
#include "foundation/Scrambler.h"
#include "foundation/StatusCodes.h"
#include "imaging/CaptureJob.h"
#include "imaging/cleanup/Binarize.h"
#include "imaging/formats/ImageWriters.h"
#include "imaging/formats/JpegCodec.h"
#include "platform/Notifier.h"
#include "platform/TextCodec.h"
#include "platform/WriteFailure.h"

namespace {

// The black-and-white copy of the second reading: the picture pipeline's
// binarisation.
constexpr int kRetryBackgroundSize = 301;
constexpr int kRetryWindowSize = 21;
constexpr double kRetryWeight = 0.4;

// Far more than any folder holds of one name; only reached when something
// keeps answering "exists".
constexpr int kMaxNameSteps = 100000;

// Everything up to and including the last '/'; empty without one.
std::string FolderPart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FilePart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file of image i among count images: "_%02d" only when there are several.
std::string ImageStem(const std::string& name, size_t i, size_t count)
{
    if (count <= 1)
        return name;
    char index[32];
    std::snprintf(index, sizeof index, "_%02zu", i);
    return name + index;
}

struct Targets {
    size_t count = 0;       // images
    std::string extension;  // with its dot
    bool textFile = false;  // name + ".txt" as well
};

bool AnyTargetExists(const std::string& name, const Targets& t)
{
    if (t.textFile && FileExists(name + ".txt"))
        return true;
    for (size_t i = 0; i < t.count; ++i)
        if (FileExists(ImageStem(name, i, t.count) + t.extension))
            return true;
    return false;
}

// Moves name to the first of name, name_1, name_2, ... under which none of
// the capture's files exists, so one capture's files keep one name.
int StepToFreeName(std::string& name, const Targets& t)
{
    if (!AnyTargetExists(name, t))
        return status::kOk;
    for (int k = 1; k <= kMaxNameSteps; ++k) {
        const std::string candidate = name + "_" + std::to_string(k);
        if (!AnyTargetExists(candidate, t)) {
            name = candidate;
            return status::kOk;
        }
    }
    return status::kFileNotOpened;
}

// Whether the file system takes name + ".txt" as a file name: created and
// removed again when it does not exist yet; an existing file proves the name
// and stays. 0, -1 for a name the file system refuses, or -2996 when the
// folder itself cannot take a file.
int ProbeName(const std::string& name, platform::WriteFailure* why)
{
    const std::string probe = name + ".txt";
    if (FileExists(probe))
        return status::kOk;
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ENAMETOOLONG || errno == EINVAL || errno == EILSEQ)
            return status::kBarcodeNameRefused;
        platform::NoteErrno(why, errno);
        return status::kFileNotOpened;
    }
    close(fd);
    unlink(probe.c_str());
    return status::kOk;
}

void ShowError(const std::wstring& text)
{
    platform::ShowMessage(text, L"", MB_OK | MB_ICONERROR);
}

// A ".zei" file: the JPEG bytes with the scramble key added.
int WriteScrambledJpeg(const cv::Mat& image, const std::string& path, const SettingsRecord& s,
                       platform::WriteFailure* why)
{
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (!EncodeJpegToMemory(&jpeg, &size, image, EffectiveDpi(s.XDPI), EffectiveDpi(s.YDPI), s.JPGQuality, why))
        return status::kJpegToMemoryFailed;
    std::unique_ptr<unsigned char, decltype(&std::free)> owned(jpeg, &std::free);
    if (size == 0 || size > INT_MAX)
        return status::kJpegToMemoryFailed;
    std::vector<std::uint8_t> scrambled(size + 1, 0);
    if (!ScrambleBytes(jpeg, scrambled.data(), static_cast<std::uint32_t>(size)))
        return status::kScramblerFailed;
    return WriteWholeFile(scrambled.data(), static_cast<int>(size), path, why);
}

// The barcode step of a capture that is named by its codes. Adjusts name (and
// textFile, when the codes go into a text file); 0, or the code to return.
int NameByBarcodes(CCaptureJob& job, const BarcodeList& codes, std::string& name, bool& textFile,
                   platform::WriteFailure* why)
{
    const SettingsRecord& s = job.Settings;
    if (codes.empty()) {
        ShowError(job.NotRecognizedText + L" !");
        return status::kBarcodeNameRefused;
    }
    std::string text;
    if (int rc = ConvertCodePageString(codes[1], CP_UTF8, text, CP_ACP); rc != status::kOk)
        return rc;

    // The text becomes a folder or a file name: outside input must not reach
    // another folder or make a name the file system refuses.
    const bool textNamesSomething = s.BarcodeSubFolder || !s.BARCODETOFILE;
    if (textNamesSomething && !IsUsableBarcodeName(text)) {
        ShowError(job.SpecialCharsText);
        return status::kBarcodeNameRefused;
    }

    if (s.BarcodeSubFolder) {
        const std::string folder = FolderPart(name) + text + "/";
        if (!FileExists(folder))
            if (int rc = CreateFolders(folder); rc != status::kOk) {
                platform::NoteErrno(why, errno);
                return rc;
            }
        name = folder + FilePart(name);
    }
    if (s.BARCODETOFILE) {
        textFile = true;
        return status::kOk;
    }
    name = FolderPart(name) + text;
    if (int rc = CreateFolders(name); rc != status::kOk) {
        platform::NoteErrno(why, errno);
        return rc;
    }
    const int rc = ProbeName(name, why);
    if (rc == status::kBarcodeNameRefused)
        ShowError(job.SpecialCharsText);
    return rc;
}

int WriteBarcodeTextFile(CCaptureJob& job, const BarcodeList& codes, const std::string& path,
                         platform::WriteFailure* why)
{
    std::string json, text;
    if (!BuildBarcodeJson(json, codes))
        return status::kOk;
    if (int rc = ConvertCodePageString(json, CP_UTF8, text, CP_ACP); rc != status::kOk)
        return rc;
    if (int rc = WriteWholeFile(text.data(), static_cast<int>(text.size()), path, why); rc != status::kOk)
        return rc;
    platform::ShowMessage(job.SavedInText + L" " + platform::Utf8ToWide(path) + L" !", L"",
                          MB_OK | MB_ICONINFORMATION);
    return status::kOk;
}

} // namespace

BarcodeList ReadCaptureBarcodes(const cv::Mat& image, bool bilevel)
{
    BarcodeList codes;
    ReadBarcodes(codes, kBarcodeBackgroundSize, kBarcodeOffset, bilevel, image);
    if (codes.empty() && !image.empty()) {
        const cv::Mat bw = BinarizeDocument(kRetryBackgroundSize, kRetryWindowSize, image, kRetryWeight);
        ReadBarcodes(codes, kBarcodeBackgroundSize, kBarcodeOffset, true, bw);
    }
    return codes;
}

bool IsUsableBarcodeName(const std::string& text)
{
    if (text.empty() || text == "." || text == ".." || text.size() > 255)
        return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return false;
        switch (c) {
        case '/': case '\\': case ':': case '*': case '?': case '<': case '>': case '|':
            return false;
        default:
            break;
        }
    }
    return true;
}

bool BuildBarcodeJson(std::string& text, const BarcodeList& codes)
{
    if (codes.size() < 2)
        return false;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("Code");
    writer.StartArray();
    for (size_t i = 0; i + 1 < codes.size(); i += 2) {
        writer.StartObject();
        writer.Key(codes[i].data(), static_cast<rapidjson::SizeType>(codes[i].size()));
        writer.String(codes[i + 1].data(), static_cast<rapidjson::SizeType>(codes[i + 1].size()));
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    text.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

int SaveCapturedImages(CCaptureJob* job, const std::vector<cv::Mat>& images, const std::wstring& baseName,
                       std::vector<std::wstring>& names, platform::WriteFailure* why)
{
    if (!job)
        return status::kWriterFailed;
    const SettingsRecord& s = job->Settings;

    std::string name;
    if (int rc = WideToMultiByteString(baseName, name, CP_ACP); rc != status::kOk)
        return rc;

    BarcodeList codes;
    bool textFile = false;
    if (s.RECOGNIZE) {
        for (const cv::Mat& image : images) {
            const BarcodeList found = ReadCaptureBarcodes(image, s.COLOR == 2);
            codes.insert(codes.end(), found.begin(), found.end());
        }
        if (s.PDFORTIF == 0 && !s.Merge) {
            if (int rc = NameByBarcodes(*job, codes, name, textFile, why); rc != status::kOk)
                return rc;
        } else {
            for (size_t i = 1; i < codes.size(); i += 2)
                if (IsUsableBarcodeName(codes[i]))
                    job->KeptBarcodes.push_back(codes[i]);
        }
    }

    // Only a name the user typed and confirmed may replace what is there.
    std::string extension = platform::WideToUtf8(SavedImageExtension(s));
    extension.insert(extension.begin(), '.');
    const bool confirmedName = s.TypeofImageName == 2 && platform::Utf8ToWide(name) == baseName;
    if (!confirmedName)
        if (int rc = StepToFreeName(name, Targets{images.size(), extension, textFile}); rc != status::kOk)
            return rc;

    if (textFile)
        if (int rc = WriteBarcodeTextFile(*job, codes, name + ".txt", why); rc != status::kOk)
            return rc;

    for (size_t i = 0; i < images.size(); ++i) {
        const std::string path = ImageStem(name, i, images.size()) + extension;
        const int rc = s.IMG_FORMAT == 8
                           ? WriteScrambledJpeg(images[i], path, s, why)
                           : SaveImageFile(images[i], platform::Utf8ToWide(path), s.COLOR, EffectiveDpi(s.XDPI),
                                           EffectiveDpi(s.YDPI), s.JPGQuality, why);
        if (rc != status::kOk)
            return rc;
        names.push_back(platform::Utf8ToWide(path));
    }
    return status::kOk;
}
