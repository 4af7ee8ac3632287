/*
 * Checks how captured images become files on disk and how barcode texts become file names or a
 * JSON text file. The fixture's Save runs SaveCapturedImages on a temporary folder; a test then
 * compares the returned status, the names handed back, the folder listing, the messages shown and
 * the failure cause. Settings and files carry over from one Save to the next within a test, so the
 * order of steps inside a test matters. The BarcodeJson tests need no folder: they call
 * BuildBarcodeJson on flat type/data lists and compare the text or parse it back with ParseCodes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <rapidjson/document.h>

#include "foundation/Scrambler.h"
#include "foundation/StatusCodes.h"
#include "imaging/BarcodeFixtures.h"
#include "imaging/CaptureJob.h"
#include "imaging/CaptureSaver.h"
#include "imaging/ImagingTestSupport.h"
#include "platform/TextCodec.h"
#include "platform/WriteFailure.h"
#include "support/FileSizeLimit.h"
#include "support/FolderRefusal.h"
#include "support/RecordingNotifier.h"
#include "support/TempDir.h"

using namespace fixtures;
using namespace imagingtest;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

using CodePairs = std::vector<std::pair<std::string, std::string>>;

// The (type, data) pairs of a barcode text file, read with RapidJSON.
CodePairs ParseCodes(const std::string& json)
{
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    EXPECT_FALSE(doc.HasParseError()) << json;
    CodePairs out;
    // EXPECT_FALSE above doesn't stop the function, so a bad document must leave here. The tests
    // run left to right: HasMember needs an object, and doc["Code"] needs the member to exist, or
    // RapidJSON asserts.
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("Code") || !doc["Code"].IsArray())
        return out;
    for (const auto& entry : doc["Code"].GetArray()) {
        EXPECT_EQ(entry.MemberCount(), 1u);
        // Name and value are copied by length, so data holding a NUL byte would not be cut short.
        for (const auto& m : entry.GetObject())
            out.emplace_back(std::string(m.name.GetString(), m.name.GetStringLength()),
                             std::string(m.value.GetString(), m.value.GetStringLength()));
    }
    return out;
}

// A capture page with a QR code of text under light falling off to a quarter.
cv::Mat QrCapture(const std::string& text)
{
    const cv::Mat qr = MakeQr(text, 5);
    // The page grows with the code so that a margin stays around it. A code 400 pixels wide gives
    // a page 700 wide and a left edge at 700 - 400 - 40 = 260; a small one stays on 640 x 480.
    const cv::Size page(std::max(640, qr.cols + 300), std::max(480, qr.rows + 100));
    return ToBgr(UnderGradient(OnPage(qr, page, page.width - qr.cols - 40, 50), 0.25));
}

// GoogleTest builds a new fixture object for each test, so job settings, folder and recorded
// messages never leak from one test into another.
class CaptureSaver : public testing::Test {
protected:
    void SetUp() override
    {
        job.Settings.CurrentFolder = W(dir.str());
        // Format 2 writes .JPG, the extension expected wherever a test leaves the format alone.
        job.Settings.IMG_FORMAT = 2;
    }

    // Takes the base name relative to the temporary folder and without an extension; the saver
    // adds numbers and the extension. Returns the saver's status, 0 for success.
    int Save(const std::vector<cv::Mat>& images, const std::string& base = "cap")
    {
        // Emptied first, so that an empty list after a failure speaks of this call and not of an
        // earlier one.
        names.clear();
        why = {};
        return SaveCapturedImages(&job, images, W(dir.file(base)), names, &why);
    }
    // The full wide path in the form the saver reports. P("") gives the folder prefix alone.
    std::wstring P(const std::string& name) const { return W(dir.file(name)); }
    // One string with a newline after each name. Comparing it whole also catches leftovers such as
    // probes or half-written files.
    std::string Files() const { return ListFolder(dir.str()); }

    TempDir dir;
    // Messages add up over several Save calls, so a test that counts them per call clears shown
    // first.
    testsupport::RecordingNotifier notifier;
    CCaptureJob job{2};
    std::vector<std::wstring> names;
    platform::WriteFailure why;
};

} // namespace

TEST_F(CaptureSaver, EveryFormatGetsItsExtension)
{
    struct Case {
        // The format alone does not settle the extension: format 0 gives a JPG with COLOR 0 but a
        // one-bit TIF with COLOR 2.
        int format;
        int color;
        // Serves twice: the part before the dot is the base name given to Save, the part after it
        // the extension expected. "f0b.TIF" splits into "f0b" and "TIF".
        const char* file;
        int status;
    };
    const Case cases[] = {
        {0, 0, "f0.JPG", 0}, {0, 2, "f0b.TIF", 0}, {1, 0, "f1.BMP", 0}, {2, 1, "f2.JPG", 0}, {3, 0, "f3.PNG", 0},
        {4, 0, "f4.TIF", 0}, {6, 0, "f6.tga", 0},  {7, 0, "f7.ras", 0}, {9, 0, "f9.JPG", 0},
        {5, 0, "f5.GIF", status::kWriterFailed}, // no GIF encoder
    };
    for (const Case& c : cases) {
        job.Settings.IMG_FORMAT = c.format;
        job.Settings.COLOR = c.color;
        // Both kinds are 80 wide and 60 high; cv::Mat takes rows first, NoisyImage takes the width
        // first.
        const cv::Mat image = c.color == 2 ? cv::Mat(60, 80, CV_8UC1, cv::Scalar(255)) : NoisyImage(80, 60, CV_8UC3);
        const std::string stem = std::string(c.file).substr(0, std::string(c.file).find('.'));
        EXPECT_EQ(Save({image}, stem), c.status) << c.file;
        // A refused format must report no name and leave no file, so there is nothing to read
        // back.
        if (c.status != 0) {
            EXPECT_TRUE(names.empty()) << c.file;
            EXPECT_FALSE(std::filesystem::exists(dir.file(c.file))) << c.file;
            continue;
        }
        // A single image keeps the bare base name; numbers appear only with several images.
        EXPECT_EQ(names, std::vector<std::wstring>{P(c.file)}) << c.file;
        const std::string ext = std::string(c.file).substr(std::string(c.file).find('.') + 1);
        if (ext == "TIF") {
            const auto pages = ReadTiffPages(dir.file(c.file));
            ASSERT_EQ(pages.size(), 1u) << c.file;
            EXPECT_EQ(pages[0].bitsPerSample, c.color == 2 ? 1 : 8) << c.file;
        } else if (ext == "tga") {
            // Offset 2 of a TGA header holds the image type.
            EXPECT_EQ(ReadFileBytes(dir.file(c.file))[2], 2) << "uncompressed true-colour TGA";
        } else {
            // imread returns an empty picture for a file it can't read, so a broken file shows up
            // here as a size mismatch.
            EXPECT_EQ(cv::imread(dir.file(c.file), cv::IMREAD_UNCHANGED).size(), cv::Size(80, 60)) << c.file;
        }
    }
}

TEST_F(CaptureSaver, SeveralImagesAreNumberedInOrder)
{
    job.Settings.XDPI = 300;
    // The two densities differ so that swapping X and Y would be noticed.
    job.Settings.YDPI = 200;
    // The widths 30, 40 and 50 mark the images, so the header of each numbered file proves which
    // image went into it.
    ASSERT_EQ(Save({NoisyImage(30, 20, CV_8UC3, 1), NoisyImage(40, 20, CV_8UC3, 2), NoisyImage(50, 20, CV_8UC3, 3)}),
              0);
    EXPECT_EQ(names, (std::vector<std::wstring>{P("cap_00.JPG"), P("cap_01.JPG"), P("cap_02.JPG")}));
    for (int i = 0; i < 3; ++i) {
        const JpegHeader h = ReadJpegHeader(ReadFileBytes(dir.file("cap_0" + std::to_string(i) + ".JPG")));
        EXPECT_EQ(h.width, 30 + 10 * i);
        EXPECT_EQ(h.xDensity, 300);
        EXPECT_EQ(h.yDensity, 200);
    }
    EXPECT_EQ(Files(), "cap_00.JPG\ncap_01.JPG\ncap_02.JPG\n");
}

TEST_F(CaptureSaver, ScrambledFilesDecodeOnceTheKeyIsTakenOff)
{
    job.Settings.IMG_FORMAT = 8;
    ASSERT_EQ(Save({NoisyImage(64, 48, CV_8UC3, 1), NoisyImage(32, 16, CV_8UC1, 2)}), 0);
    ASSERT_EQ(names, (std::vector<std::wstring>{P("cap_00.zei"), P("cap_01.zei")}));
    const cv::Size sizes[] = {{64, 48}, {32, 16}};
    for (int i = 0; i < 2; ++i) {
        std::string bytes = ReadFileBytes(dir.file("cap_0" + std::to_string(i) + ".zei"));
        // More than 32 bytes are needed for the key to start over at least once.
        ASSERT_GT(bytes.size(), 32u);
        // A JPEG file starts with the bytes FF D8.
        EXPECT_NE(bytes.substr(0, 2), "\xFF\xD8") << "stored as plain JPEG";
        // Subtracts the key byte by byte, modulo 256, with the 32-byte key repeating: byte 33 uses
        // key byte 1. A stored 1 less a key byte of 3 gives -2, kept as 0xFE.
        for (size_t j = 0; j < bytes.size(); ++j)
            bytes[j] = static_cast<char>(static_cast<unsigned char>(bytes[j]) -
                                         static_cast<unsigned char>(kScrambleKey[j % 32]));
        const JpegHeader h = ReadJpegHeader(bytes);
        ASSERT_TRUE(h.ok) << i;
        EXPECT_EQ(cv::Size(h.width, h.height), sizes[i]);
        // The second image has one channel and must stay grey instead of being widened to colour.
        EXPECT_EQ(h.components, i == 0 ? 3 : 1);
    }
}

TEST_F(CaptureSaver, ACodeNamesTheCapture)
{
    job.Settings.RECOGNIZE = 1;
    ASSERT_EQ(Save({QrCapture("INV-2041")}), 0);
    EXPECT_EQ(names, std::vector<std::wstring>{P("INV-2041.JPG")});
    EXPECT_EQ(Files(), "INV-2041.JPG\n"); // the name probe is gone again

    // The code now names a folder as well. The INV-2041.JPG saved above lies one level up, so it
    // does not clash and no _1 is added.
    job.Settings.BarcodeSubFolder = 1;
    ASSERT_EQ(Save({QrCapture("INV-2041")}), 0);
    EXPECT_EQ(names, std::vector<std::wstring>{P("INV-2041/INV-2041.JPG")});
    EXPECT_EQ(ListFolder(dir.file("INV-2041")), "INV-2041.JPG\n");
    EXPECT_TRUE(notifier.shown.empty());
}

// The UTF-8 literal is split before 2041 because a hex escape swallows all hex digits that follow
// it.
TEST_F(CaptureSaver, AChineseCodeNamesTheCaptureInItsOwnCharacters)
{
    // A short UTF-8 text that zbar alone would take for Shift-JIS.
    const std::string fapiao = "\xE5\x8F\x91\xE7\xA5\xA8" "2041"; // 发票2041
    job.Settings.RECOGNIZE = 1;
    ASSERT_EQ(Save({QrCapture(fapiao)}), 0);
    EXPECT_EQ(names, std::vector<std::wstring>{P("") + L"\u53D1\u7968" L"2041.JPG"});
    EXPECT_EQ(Files(), fapiao + ".JPG\n");
    EXPECT_EQ(cv::imread(dir.file(fapiao + ".JPG")).size(), QrCapture(fapiao).size());
}

TEST_F(CaptureSaver, AFaintCodeIsReadOnTheBlackAndWhiteCopy)
{
    // Ink 225 on paper 235 lies within the offset of the levelled reading;
    // only the second reading, on a binarised copy, finds it.
    cv::Mat faint = OnPage(MakeQr("FAINT-7"), {640, 480}, 200, 100);
    // The masks pick exact values, so paper goes from 255 to 235 and ink from 0 to 225, leaving a
    // contrast of only 10.
    faint.setTo(235, faint == 255);
    faint.setTo(225, faint == 0);
    BarcodeList first;
    ReadBarcodes(first, kBarcodeBackgroundSize, kBarcodeOffset, false, faint);
    // Proves the premise: if the first reading found the code, the Save below would say nothing
    // about the second one.
    ASSERT_TRUE(first.empty());

    job.Settings.RECOGNIZE = 1;
    ASSERT_EQ(Save({ToBgr(faint)}), 0);
    EXPECT_EQ(names, std::vector<std::wstring>{P("FAINT-7.JPG")});
}

TEST_F(CaptureSaver, CodesGoIntoTheTextFile)
{
    job.Settings.RECOGNIZE = 1;
    // With the text file switched on, the codes no longer name the capture, which keeps its base
    // name.
    job.Settings.BARCODETOFILE = 1;
    // Appends the check digit. The weighted sum of these twelve digits is 89, so the digit is 1
    // and the code 4006381333931.
    const std::string ean = Ean13WithCheck("400638133393");
    cv::Mat page(600, 900, CV_8UC1, cv::Scalar(255));
    const cv::Mat qr = MakeQr("say \"hi\"");
    // The rectangle is a view on the page's own pixels, so copyTo draws into the page. The size
    // matches the code, so copyTo has no reason to allocate elsewhere.
    qr.copyTo(page(cv::Rect(40, 40, qr.cols, qr.rows)));
    const cv::Mat bars = MakeEan13(ean);
    bars.copyTo(page(cv::Rect(300, 300, bars.cols, bars.rows)));

    ASSERT_EQ(Save({ToBgr(page)}), 0);
    EXPECT_EQ(names, std::vector<std::wstring>{P("cap.JPG")});
    CodePairs codes = ParseCodes(ReadFileBytes(dir.file("cap.txt")));
    // Sorted because the order in which the codes are found is not part of what is tested.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (CodePairs{{"EAN-13", ean}, {"QR-Code", "say \"hi\""}}));
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].text, L"Barcode/QR-code saved in " + P("cap.txt") + L" !");
    // The mask 0xF0 keeps the icon bits of the message box flags and drops the button bits.
    EXPECT_EQ(notifier.shown[0].flags & 0xF0, MB_ICONINFORMATION);
}

TEST_F(CaptureSaver, UnusableCodeTextsAreRefused)
{
    job.Settings.RECOGNIZE = 1;
    // Separators and ".." would lead to another folder, a colon or control character is not
    // allowed in Windows names, and 256 characters exceed the usual limit of 255 for one name.
    const std::string texts[] = {"a/b", "../x", "..", "a:b", "tab\there", "back\\slash", std::string(256, 'n')};
    for (int subFolder : {0, 1}) {
        job.Settings.BarcodeSubFolder = subFolder;
        for (const std::string& text : texts) {
            notifier.shown.clear();
            // The base lies in a subfolder so that "../x", if it were followed from there, would
            // land in the temporary folder, where the listing shows it.
            EXPECT_EQ(Save({QrCapture(text)}, "in/cap"), status::kBarcodeNameRefused) << text;
            EXPECT_TRUE(names.empty()) << text;
            ASSERT_EQ(notifier.shown.size(), 1u) << text;
            EXPECT_EQ(notifier.shown[0].text,
                      L"Barcode/QR-code contains special characters so that can not be used as file name");
            EXPECT_EQ(notifier.shown[0].flags & 0xF0, MB_ICONERROR);
            EXPECT_EQ(Files(), "") << text; // neither in the capture folder "in" nor beside it
        }
    }
}

TEST_F(CaptureSaver, NoCodeRefusesBarcodeNaming)
{
    job.Settings.RECOGNIZE = 1;
    // The status is the same as for an unusable text; only the message tells the two cases apart.
    EXPECT_EQ(Save({NoisyImage(200, 100, CV_8UC3)}), status::kBarcodeNameRefused);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].text, L"It does not recognize a barcode/QR-code !");
    EXPECT_EQ(Files(), "");
}

TEST_F(CaptureSaver, MergeModeKeepsUsableCodes)
{
    job.Settings.RECOGNIZE = 1;
    job.Settings.Merge = 1;
    // Unusable texts do not fail a merge: "x/y" and ".." are dropped without a message, and all
    // three images are saved under the base name.
    ASSERT_EQ(Save({QrCapture("A1"), QrCapture("x/y"), QrCapture("..")}), 0);
    EXPECT_EQ(job.KeptBarcodes, (std::vector<std::string>{"A1"}));
    EXPECT_EQ(names, (std::vector<std::wstring>{P("cap_00.JPG"), P("cap_01.JPG"), P("cap_02.JPG")}));
    EXPECT_TRUE(notifier.shown.empty());

    job.Settings.Merge = 0;
    // Without Merge, PDFORTIF 2 leads to the same keeping of codes.
    job.Settings.PDFORTIF = 2;
    job.KeptBarcodes.clear();
    ASSERT_EQ(Save({QrCapture("B2")}, "page"), 0);
    EXPECT_EQ(job.KeptBarcodes, (std::vector<std::string>{"B2"}));
    EXPECT_EQ(names, std::vector<std::wstring>{P("page.JPG")});
}

TEST_F(CaptureSaver, NoEarlierFileIsReplaced)
{
    // Two captures under one time-stamp name, the same code twice, and a
    // capture of several images whose first name is taken.
    ASSERT_EQ(Save({NoisyImage(20, 20, CV_8UC3, 1)}), 0);
    const std::string first = ReadFileBytes(dir.file("cap.JPG"));
    // Another seed gives other pixels, so overwriting cap.JPG would change the bytes compared
    // below.
    ASSERT_EQ(Save({NoisyImage(20, 20, CV_8UC3, 2)}), 0);
    EXPECT_EQ(names, std::vector<std::wstring>{P("cap_1.JPG")});
    EXPECT_EQ(ReadFileBytes(dir.file("cap.JPG")), first);

    ASSERT_EQ(Save({NoisyImage(20, 20, CV_8UC3), NoisyImage(20, 20, CV_8UC3)}, "two"), 0);
    ASSERT_EQ(Save({NoisyImage(20, 20, CV_8UC3), NoisyImage(20, 20, CV_8UC3)}, "two"), 0);
    // The whole set moves to a new stem: the suffix comes before the image number, so both files
    // share two_1.
    EXPECT_EQ(names, (std::vector<std::wstring>{P("two_1_00.JPG"), P("two_1_01.JPG")}));

    job.Settings.RECOGNIZE = 1;
    ASSERT_EQ(Save({QrCapture("INV-2041")}), 0);
    ASSERT_EQ(Save({QrCapture("INV-2041")}), 0);
    EXPECT_EQ(names, std::vector<std::wstring>{P("INV-2041_1.JPG")});

    // The text file and the images move together.
    job.Settings.BARCODETOFILE = 1;
    ASSERT_EQ(Save({QrCapture("T1")}, "txt"), 0);
    ASSERT_EQ(Save({QrCapture("T2")}, "txt"), 0);
    EXPECT_EQ(names, std::vector<std::wstring>{P("txt_1.JPG")});
    EXPECT_EQ(ParseCodes(ReadFileBytes(dir.file("txt.txt"))), (CodePairs{{"QR-Code", "T1"}}));
    EXPECT_EQ(ParseCodes(ReadFileBytes(dir.file("txt_1.txt"))), (CodePairs{{"QR-Code", "T2"}}));
}

TEST_F(CaptureSaver, ATypedNameMayReplaceItsFile)
{
    job.Settings.TypeofImageName = 2;
    ASSERT_EQ(Save({NoisyImage(20, 20, CV_8UC3, 1)}, "page"), 0);
    ASSERT_EQ(Save({NoisyImage(30, 20, CV_8UC3, 2)}, "page"), 0);
    EXPECT_EQ(names, std::vector<std::wstring>{P("page.JPG")});
    EXPECT_EQ(Files(), "page.JPG\n");
    // The width went from 20 to 30, so the file holds the second picture.
    EXPECT_EQ(ReadJpegHeader(ReadFileBytes(dir.file("page.JPG"))).width, 30);
}

TEST_F(CaptureSaver, FailuresKeepWhatIsSaved)
{
    ASSERT_EQ(Save({NoisyImage(20, 20, CV_8UC3)}, "earlier"), 0);
    const std::string earlier = ReadFileBytes(dir.file("earlier.JPG"));

    // A capture folder that cannot be made (a file stands in its place).
    WriteFileBytes(dir.file("blocked"), "x");
    EXPECT_NE(Save({NoisyImage(20, 20, CV_8UC3)}, "blocked/cap"), 0);
    EXPECT_TRUE(names.empty());

    // An image without pixels after one that was written.
    EXPECT_EQ(Save({NoisyImage(20, 20, CV_8UC3), cv::Mat()}, "half"), status::kEmptyImage);
    EXPECT_EQ(names, std::vector<std::wstring>{P("half_00.JPG")});

    // A typed name over an earlier file, on a disk that fills up mid-write.
    job.Settings.TypeofImageName = 2;
    {
        // The block confines the limit to one Save. Noise compresses badly, so a 400 x 400 picture
        // needs more than 4096 bytes.
        testsupport::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        EXPECT_NE(Save({NoisyImage(400, 400, CV_8UC3)}, "earlier"), 0);
    }
    EXPECT_EQ(ReadFileBytes(dir.file("earlier.JPG")), earlier);
    // Also shows that the failed write left no partial file behind.
    EXPECT_EQ(Files(), "blocked\nearlier.JPG\nhalf_00.JPG\n");
}

TEST_F(CaptureSaver, TextFileFailureIsReported)
{
    job.Settings.RECOGNIZE = 1;
    job.Settings.BARCODETOFILE = 1;
    // The JSON for 300 letters takes 10 + 7 + 300 + 8 = 325 bytes, well past the limit of 64. Such
    // a text is too long for a file name but may go into the text file.
    const cv::Mat capture = QrCapture(std::string(300, 'q'));
    testsupport::FileSizeLimit limit(64);
    ASSERT_TRUE(limit.ok());
    EXPECT_NE(Save({capture}), 0);
    EXPECT_EQ(why.cause, platform::WriteCause::FileTooLarge);
    EXPECT_TRUE(names.empty());
    // The failure is told through the status and why; the message that announces a saved text file
    // must not appear.
    EXPECT_TRUE(notifier.shown.empty());
    EXPECT_EQ(Files(), "");
}

// The cause of a failed capture, whichever step met it; an earlier file of
// the name stays as it was.
TEST_F(CaptureSaver, AFailureSaysWhyAndKeepsTheEarlierFile)
{
    using platform::WriteCause;
    // Selects the obstacle set up around the Save under test. None means the image itself is the
    // reason to fail.
    enum class Fault { None, SizeLimit, FolderRefused };
    struct Case {
        const char* name;
        Fault fault;
        int format;  // IMG_FORMAT
        const char* base;
        cv::Mat image;
        WriteCause cause;
    };
    const cv::Mat noisy = NoisyImage(400, 400, CV_8UC3);
    // The tall image is one pixel wide and 65501 high, one row more than the 65500 libjpeg
    // accepts.
    const Case cases[] = {
        {"JPEG over the earlier file, past the size limit", Fault::SizeLimit, 2, "earlier", noisy,
         WriteCause::FileTooLarge},
        {"scrambled over the earlier file, past the size limit", Fault::SizeLimit, 8, "earlier", noisy,
         WriteCause::FileTooLarge},
        {"JPEG in a folder that takes no file", Fault::FolderRefused, 2, "cap", noisy,
         WriteCause::FolderNotWritable},
        {"a new folder where none may be made", Fault::FolderRefused, 2, "sub/cap", noisy,
         WriteCause::FolderNotWritable},
        {"scrambled JPEG too tall", Fault::None, 8, "earlier", cv::Mat(65501, 1, CV_8UC3, cv::Scalar::all(9)),
         WriteCause::TooTallForFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job.Settings.IMG_FORMAT = c.format;
        job.Settings.TypeofImageName = 2;  // a typed name: it may replace the earlier file
        const std::string extension = c.format == 8 ? ".zei" : ".JPG";
        // Written before any obstacle is in place, so that there is an earlier file to lose.
        ASSERT_EQ(Save({NoisyImage(20, 20, CV_8UC3)}, "earlier"), 0);
        const std::string earlier = ReadFileBytes(dir.file("earlier" + extension));
        int rc = status::kOk;
        if (c.fault == Fault::SizeLimit) {
            testsupport::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.ok());
            rc = Save({c.image}, c.base);
        } else if (c.fault == Fault::FolderRefused) {
            // Lives only in this branch, so the checks after it read the folder without the
            // refusal.
            testsupport::FolderRefusal refusal(dir.str());
            if (!refusal.ok()) {
                std::printf("skipped %s: this process cannot be refused a file\n", c.name);
                continue;
            }
            rc = Save({c.image}, c.base);
        } else {
            rc = Save({c.image}, c.base);
        }
        EXPECT_NE(rc, status::kOk);
        EXPECT_EQ(why.cause, c.cause) << platform::DescribeFailure(why);
        EXPECT_TRUE(names.empty());
        EXPECT_EQ(ReadFileBytes(dir.file("earlier" + extension)), earlier);
        EXPECT_EQ(Files(), "earlier" + extension + "\n");
        std::filesystem::remove(dir.file("earlier" + extension));
    }
}

TEST(BarcodeJson, PlainCodesGiveTheBareForm)
{
    std::string text;
    ASSERT_TRUE(BuildBarcodeJson(text, {"QR-Code", "abc"}));
    EXPECT_EQ(text, R"({"Code":[{"QR-Code":"abc"}]})");

    const BarcodeList two{"QR-Code", "INV-2041", "EAN-13", "4006381333931"};
    // text still holds the first result, so the exact comparison also shows that the builder
    // replaces its content instead of appending.
    ASSERT_TRUE(BuildBarcodeJson(text, two));
    EXPECT_EQ(text, R"({"Code":[{"QR-Code":"INV-2041"},{"EAN-13":"4006381333931"}]})");
    // Each pair costs its type, its data and 8 characters of punctuation including a comma. The
    // frame has 11 characters, but the last pair has no comma, hence 10: 10 + 23 + 27 = 60.
    EXPECT_EQ(text.size(), 10u + (7 + 8 + 8) + (6 + 13 + 8));
}

TEST(BarcodeJson, AnyDataReadsBackAsItWas)
{
    // Quotes, backslashes and control characters need escaping; the last entry looks like JSON
    // structure and must remain plain data.
    const std::vector<std::string> data = {
        "say \"hi\"", "C:\\scans\\x", "line1\nline2\ttab", "a/b", "\xE5\x8F\x91\xE7\xA5\xA8", "\x01\x1f", "}]},{",
    };
    for (const std::string& d : data) {
        std::string text;
        ASSERT_TRUE(BuildBarcodeJson(text, {"QR-Code", d}));
        // Compared after parsing, since JSON allows more than one escape for the same character.
        EXPECT_EQ(ParseCodes(text), (CodePairs{{"QR-Code", d}})) << text;
    }
}

TEST(BarcodeJson, NoCompletePairGivesFalse)
{
    std::string text = "kept";
    EXPECT_FALSE(BuildBarcodeJson(text, {}));
    // A type without data is no pair. The text must stay untouched on false, so a caller's earlier
    // content survives.
    EXPECT_FALSE(BuildBarcodeJson(text, {"QR-Code"}));
    EXPECT_EQ(text, "kept");
}
