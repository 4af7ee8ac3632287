/*
 * Builds PDFs from picture files and opens them again with poppler, a separate reader, to check
 * page count, size and colours. Most tests put source pictures in a temporary folder, call the
 * writer, then look at its return value, the PDF and the folder listing. Failure tests first place
 * an older PDF at the target and expect it back unchanged, with no stray files. Another test runs
 * several writers at once, each with its own output file. The final test covers the conversion
 * from QImage to cv::Mat.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include <QImage>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "foundation/StatusCodes.h"
#include "imaging/ImagingTestSupport.h"
#include "imaging/PictureFixtures.h"
#include "imaging/formats/ImageToMat.h"
#include "imaging/formats/ImageWriters.h"
#include "imaging/formats/JpegCodec.h"
#include "imaging/formats/PdfWriter.h"
#include "imaging/formats/PictureReader.h"
#include "platform/WriteFailure.h"
#include "support/FileSizeLimit.h"
#include "support/FolderRefusal.h"
#include "support/SmallTmpfs.h"
#include "support/TempDir.h"

using namespace imagingtest;
using testsupport::FileSizeLimit;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// Width and height are in PDF points, taken from the media box. The pixels stay empty when
// rendering was not asked for or did not succeed.
struct PdfPage {
    double width = 0;
    double height = 0;
    cv::Mat pixels; // rendered at 72 dpi, blue-green-red
};

// Reads the PDF with poppler; no value when poppler cannot open it.
std::optional<std::vector<PdfPage>> ReadPdf(const std::string& path, bool render = true)
{
    // Poppler hands over a raw pointer that the caller must delete, null on failure. The pages
    // below are owned in the same way.
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc)
        return std::nullopt;
    std::vector<PdfPage> pages;
    poppler::page_renderer renderer;
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        PdfPage out;
        const poppler::rectf box = page->page_rect(poppler::media_box);
        out.width = box.width();
        out.height = box.height();
        if (render) {
            // A point is 1/72 inch, so at 72 dpi one point becomes one pixel and the rendered size
            // can be compared with the page size.
            poppler::image img = renderer.render_page(page.get(), 72, 72);
            // A page that fails to render is still returned with its size but without pixels, so
            // callers must check for empty pixels before reading any.
            if (img.is_valid() && img.format() == poppler::image::format_argb32) {
                // This header only borrows the poppler image's memory. The colour conversion
                // writes into storage of its own, which is why the page's pixels may outlive the
                // image.
                cv::Mat argb(img.height(), img.width(), CV_8UC4, img.data(), static_cast<size_t>(img.bytes_per_row()));
                cv::cvtColor(argb, out.pixels, cv::COLOR_BGRA2BGR); // argb32 is B, G, R, A in memory
            }
        }
        pages.push_back(out);
    }
    return pages;
}


// Samples the middle row at a quarter and at three quarters of the width, away from the border
// between the colours. The bounds leave room for JPEG loss and rendering. A failed ASSERT here
// leaves this helper but not the calling test.
void ExpectRedBlue(const cv::Mat& pixels)
{
    ASSERT_FALSE(pixels.empty());
    cv::Vec3b left = pixels.at<cv::Vec3b>(pixels.rows / 2, pixels.cols / 4);
    cv::Vec3b right = pixels.at<cv::Vec3b>(pixels.rows / 2, pixels.cols * 3 / 4);
    EXPECT_GT(left[2], 220);
    EXPECT_LT(left[0], 40);
    EXPECT_GT(right[0], 220);
    EXPECT_LT(right[2], 40);
}

} // namespace

TEST(PdfWriter, PdfPathReplacesOnlyTheFileNamesExtension)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // A dot in a folder name, as in /a.b or .local, does not start an extension, nor does the
    // leading dot of .hidden. Of several extensions just the last goes: scan.tar.JPG becomes
    // scan.tar.pdf.
    const Case cases[] = {
        {"/out/Tmp20240101120000.jpg", "/out/Tmp20240101120000.pdf"},
        {"/home/u/.local/share/scan", "/home/u/.local/share/scan.pdf"},
        {"/a.b/scan.tar.JPG", "/a.b/scan.tar.pdf"},
        {"/a/.hidden", "/a/.hidden.pdf"},
        {"scan.png", "scan.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakePdfPath(W(c.in)), c.out) << c.in;
    // A name of 600 characters gives an empty path instead of a shortened one that would point to
    // another file.
    EXPECT_EQ(MakePdfPath(W("/" + std::string(600, 'x'))), "");
}

TEST(PdfWriter, OnePagePerImageAtItsPixelSize)
{
    TempDir dir;
    const std::string jpg = dir.file("a.jpg");
    const std::string png = dir.file("b.png");
    const std::string tif = dir.file("c.TIF");
    // Saved at 300 dpi, yet the page is expected to be 200 x 100 points: one point per pixel,
    // whatever density the file states.
    ASSERT_TRUE(SaveJpegWithDpi(RedBlue(200, 100), W(jpg), 300, 300, 95));
    ASSERT_TRUE(cv::imwrite(png, RedBlue(120, 160)));
    ASSERT_EQ(SaveImageFile(cv::Mat(50, 70, CV_8UC1, cv::Scalar(0)), W(tif), 2, 200, 200, 80), status::kOk);

    // Zero means success and 1 failure. Pages follow the order of the list.
    ASSERT_EQ(MakePdfFromImages(dir.file("out.pdf"), {jpg, png, tif}), 0);
    auto pages = ReadPdf(dir.file("out.pdf"));
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 3u);
    EXPECT_DOUBLE_EQ((*pages)[0].width, 200);
    EXPECT_DOUBLE_EQ((*pages)[0].height, 100);
    EXPECT_DOUBLE_EQ((*pages)[1].width, 120);
    EXPECT_DOUBLE_EQ((*pages)[1].height, 160);
    // 70 pixels at one bit each need 9 bytes, and 9 x 8 = 72.
    EXPECT_DOUBLE_EQ((*pages)[2].width, 72); // the black-and-white page is padded to whole bytes
    EXPECT_DOUBLE_EQ((*pages)[2].height, 50);
    ExpectRedBlue((*pages)[0].pixels);
    ExpectRedBlue((*pages)[1].pixels);
    ASSERT_FALSE((*pages)[2].pixels.empty());
    // Swapped black and white would bring the mean close to 255. Two white padding columns alone
    // would add about 255 x 2 / 72 = 7 and still pass.
    EXPECT_LT(cv::mean((*pages)[2].pixels)[0], 10);
    // Nothing is left behind in the working folder or beside the files.
    EXPECT_EQ(ListFolder(dir.str()), "a.jpg\nb.png\nc.TIF\nout.pdf\n");
}

TEST(PdfWriter, JpegFilesAreEmbeddedAsTheyAreWhateverTheirExtension)
{
    TempDir dir;
    const std::string path = dir.file("scan.JPG");
    ASSERT_TRUE(SaveJpegWithDpi(NoisyImage(64, 48, CV_8UC3), W(path), 96, 96, 80));
    // The one-picture form takes no output path: the PDF appears beside the source with its
    // extension replaced.
    ASSERT_TRUE(MakePdfFromImage(W(path)));
    const std::string pdf = ReadFileBytes(dir.file("scan.pdf"));
    // Finding the whole file as one run of bytes inside the PDF proves that it was neither decoded
    // and compressed again nor wrapped in a further compression.
    EXPECT_NE(pdf.find(ReadFileBytes(path)), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(path)); // the source stays
    auto pages = ReadPdf(dir.file("scan.pdf"), false);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 1u);
    EXPECT_DOUBLE_EQ((*pages)[0].width, 64);
}

TEST(PdfWriter, ProgressiveJpegsGoInAsTheyAreOnlyWithinTheScansTheLoaderTakes)
{
    // Progressions libjpeg writes and reads: a document's reader would pass
    // over every scan as the loader's decoder would, so the loader's limit
    // holds for the file going in as it stands too.
    struct Case {
        int components, scans;
    };
    // The limit itself must pass for one and for three components; one scan above it and a count
    // far above it must fail.
    const Case cases[] = {{1, kMaxJpegScans}, {3, kMaxJpegScans}, {1, kMaxJpegScans + 1}, {3, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.components) + " components, " + std::to_string(c.scans) + " scans");
        TempDir dir;
        const std::string path = dir.file("progressive.jpg");
        const std::string jpeg = ProgressiveJpeg(64, 48, c.components, c.scans);
        ASSERT_FALSE(jpeg.empty());
        WriteFileBytes(path, jpeg);
        const std::string pdf = dir.file("out.pdf");
        std::string error;
        // The loader's verdict is taken first, since the PDF writer has to accept and refuse the
        // same files.
        const cv::Mat picture = ReadPictureFile(path, &error);
        if (c.scans <= kMaxJpegScans) {
            ASSERT_EQ(picture.size(), cv::Size(64, 48)) << error;
            ASSERT_EQ(MakePdfFromImages(pdf, {path}), 0);
            EXPECT_NE(ReadFileBytes(pdf).find(jpeg), std::string::npos) << "embedded as it stands";
            auto pages = ReadPdf(pdf);
            ASSERT_TRUE(pages);
            ASSERT_EQ(pages->size(), 1u);
            // The size is asserted before the comparison because absdiff throws on pictures of
            // different sizes.
            ASSERT_EQ((*pages)[0].pixels.size(), cv::Size(64, 48));
            cv::Mat colour = picture;
            // Rendered pages have three channels, so a grey picture is widened to match. Both
            // names share pixels until then, but the new type makes cvtColor allocate, and the
            // loaded picture stays as it was.
            if (picture.channels() == 1)
                cv::cvtColor(picture, colour, cv::COLOR_GRAY2BGR);
            // Near: poppler rounds an unfinished progression and upsamples
            // chroma its own way (a mean of 2 to 4 levels here).
            cv::Mat difference;
            cv::absdiff((*pages)[0].pixels, colour, difference);
            EXPECT_LE(cv::mean(difference)[0], 8) << "poppler decodes what the loader does";
        } else {
            EXPECT_TRUE(picture.empty());
            // The loader must name the limit as the reason, so that a failure for some other cause
            // does not pass for this one.
            EXPECT_NE(error.find("JPEG: more than " + std::to_string(kMaxJpegScans) + " scans"), std::string::npos)
                << error;
            WriteFileBytes(pdf, "older pdf");
            EXPECT_EQ(MakePdfFromImages(pdf, {path}), 1);
            EXPECT_EQ(ReadFileBytes(pdf), "older pdf");
        }
    }
}

TEST(PdfWriter, OversizedAndTinyPagesAreScaledIntoTheLibrarysLimits)
{
    struct Case {
        int width, height;
        double wantWidth, wantHeight;
    };
    // Both sides are scaled by one factor to keep the shape. 20000 wide shrinks by 14400 / 20000 =
    // 0.72, so 100 becomes 72; 28800 high shrinks by 0.5, so 50 becomes 25; 2 x 2 grows by 1.5 to
    // 3 x 3.
    const Case cases[] = {
        {20000, 100, 14400, 72},
        {50, 28800, 25, 14400},
        {2, 2, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TempDir dir;
        ASSERT_TRUE(SaveJpegWithDpi(cv::Mat(c.height, c.width, CV_8UC1, cv::Scalar(128)), W(dir.file("p.jpg")), 96,
                                    96, 50));
        ASSERT_EQ(MakePdfFromImages(dir.file("p.pdf"), {dir.file("p.jpg")}), 0);
        auto pages = ReadPdf(dir.file("p.pdf"), false);
        ASSERT_TRUE(pages);
        ASSERT_EQ(pages->size(), 1u);
        // The scaled sizes are written to the file as decimal numbers, so a small rounding
        // difference is allowed.
        EXPECT_NEAR((*pages)[0].width, c.wantWidth, 0.01);
        EXPECT_NEAR((*pages)[0].height, c.wantHeight, 0.01);
    }
}

TEST(PdfWriter, AnUnusableImageWritesNothingAndKeepsTheOlderPdf)
{
    TempDir dir;
    const std::string good = dir.file("good.jpg");
    ASSERT_TRUE(SaveJpegWithDpi(RedBlue(20, 20), W(good), 96, 96, 80));
    WriteFileBytes(dir.file("garbage.png"), std::string(400, '\x33'));
    // Begins with the markers of a real JPEG but has only zeros after them, so looking at the
    // first bytes is not enough to refuse it.
    WriteFileBytes(dir.file("broken.jpg"), std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, '\0'));
    const std::string pdf = dir.file("out.pdf");
    WriteFileBytes(pdf, "older pdf");

    struct Case {
        const char* name;
        std::vector<std::string> images;
    };
    // The bad picture stands last in two cases and first in one, so the failure is met both with a
    // good page before it and with none.
    const Case cases[] = {
        {"missing file", {good, dir.file("missing.jpg")}},
        {"not an image", {dir.file("garbage.png"), good}},
        {"broken JPEG", {good, dir.file("broken.jpg")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        EXPECT_EQ(MakePdfFromImages(pdf, c.images), 1);
        // The error message goes to standard output, which is captured here to check that the
        // failure was not silent.
        EXPECT_NE(testing::internal::GetCapturedStdout().find("ERROR"), std::string::npos);
        EXPECT_EQ(ReadFileBytes(pdf), "older pdf");
    }
    EXPECT_FALSE(MakePdfFromImage(W(dir.file("garbage.png"))));
    EXPECT_FALSE(std::filesystem::exists(dir.file("garbage.pdf")));
    // A regular file where the folder should be.
    EXPECT_EQ(MakePdfFromImages(dir.file("good.jpg/out.pdf"), {good}), 1);
    // Neither the failed runs nor the single-picture call may leave a partial or temporary file.
    EXPECT_EQ(ListFolder(dir.str()), "broken.jpg\ngarbage.png\ngood.jpg\nout.pdf\n");
}

TEST(PdfWriter, AFailedWriteIsReportedAndKeepsTheOlderPdf)
{
    TempDir dir;
    const std::string image = dir.file("page.jpg");
    ASSERT_TRUE(SaveJpegWithDpi(NoisyImage(300, 200, CV_8UC3), W(image), 96, 96, 90));
    const std::string pdf = dir.file("out.pdf");
    WriteFileBytes(pdf, "older pdf");
    testing::internal::CaptureStdout();
    {
        // The noisy page is meant to outgrow this limit, so the write breaks off part-way. The
        // limit ends with the block, before the older PDF is read back.
        FileSizeLimit limit(20000); // the disk fills up half-way
        EXPECT_EQ(MakePdfFromImages(pdf, {image}), 1);
    }
    // Small enough to sit in the library's buffer until its unchecked close.
    EXPECT_EQ(MakePdfFromImages("/dev/full", {}), 1);
    // Ends the capture and drops the text; this test is about the return value and the files.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFileBytes(pdf), "older pdf");
    EXPECT_EQ(ListFolder(dir.str()), "out.pdf\npage.jpg\n");
}

// Each failure to write says why, and the older PDF stays as it was.
TEST(PdfWriter, AFailureSaysWhyAndKeepsTheOlderPdf)
{
    using platform::WriteCause;
    // The sources live in a folder of their own, so the listing of the output folder can be
    // expected to hold nothing but the older PDF.
    TempDir pictures;
    const std::string page = pictures.file("page.jpg");
    ASSERT_TRUE(SaveJpegWithDpi(NoisyImage(600, 400, CV_8UC3), W(page), 96, 96, 90));
    // Re-encoded as JPEG data for its page, which cannot take that many rows.
    const std::string tall = pictures.file("tall.png");
    // One row more than the 65500 expected as the limit below, so the boundary itself is tested.
    // Two columns keep the picture small.
    ASSERT_TRUE(cv::imwrite(tall, cv::Mat(65501, 2, CV_8UC1, cv::Scalar(128))));

    // Says how the failure is brought about, while the cause in each case says how it must be
    // reported. None is for the picture that fails by itself.
    enum class Fault { None, DiskFull, SizeLimit, FolderRefused };
    struct Case {
        const char* name;
        Fault fault;
        std::string image;
        WriteCause cause;
    };
    const Case cases[] = {
        {"a full disk", Fault::DiskFull, page, WriteCause::DiskFull},
        {"past the size limit", Fault::SizeLimit, page, WriteCause::FileTooLarge},
        {"a folder that takes no file", Fault::FolderRefused, page, WriteCause::FolderNotWritable},
        {"a picture too tall", Fault::None, tall, WriteCause::TooTallForFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FaultFolder place(c.fault == Fault::DiskFull, 64 * 1024);
        // Where the machine cannot provide such a folder the case is skipped, not failed.
        if (place.Unusable(c.name))
            continue;
        const std::string folder = place.str();
        const std::string pdf = folder + "/out.pdf";
        WriteFileBytes(pdf, "older pdf");
        // Made anew for each case, so a cause reported earlier cannot satisfy a later check.
        platform::WriteFailure why;
        testing::internal::CaptureStdout();
        if (c.fault == Fault::SizeLimit) {
            FileSizeLimit limit(20000);
            EXPECT_EQ(MakePdfFromImages(pdf, {c.image}, &why), 1);
        } else if (c.fault == Fault::FolderRefused) {
            // Holds until the end of this branch, so the folder can be listed again afterwards.
            testsupport::FolderRefusal refusal(folder);
            if (refusal.ok())
                EXPECT_EQ(MakePdfFromImages(pdf, {c.image}, &why), 1);
            else
                why = platform::FailureFromErrno(EACCES);  // cannot be refused here: nothing to see
        } else {
            EXPECT_EQ(MakePdfFromImages(pdf, {c.image}, &why), 1);
        }
        // The capture must end before the checks, or their failure messages would be swallowed
        // with the writer's output. The text is kept for the message check below.
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(why.cause, c.cause) << platform::DescribeFailure(why);
        EXPECT_EQ(ReadFileBytes(pdf), "older pdf");
        EXPECT_EQ(ListFolder(folder), "out.pdf\n");
        if (c.cause == WriteCause::TooTallForFormat) {
            // Format and limit are checked for this cause alone, and the printed sentence must
            // carry the same values.
            EXPECT_EQ(why.format, "PDF");
            EXPECT_EQ(why.limit, 65500);
            EXPECT_NE(printed.find("cannot encode image: too tall for PDF: at most 65500 rows"), std::string::npos)
                << printed;
        }
    }
    // A device is written in place; its refusal is its own.
    platform::WriteFailure full;
    EXPECT_EQ(MakePdfFromImages("/dev/full", {}, &full), 1);
    EXPECT_EQ(full.cause, WriteCause::DiskFull);
}

TEST(PdfWriter, EmptyListGivesAPdfWithoutPages)
{
    TempDir dir;
    // An empty list is not an error: the result is a valid document that poppler opens and finds
    // without pages.
    ASSERT_EQ(MakePdfFromImages(dir.file("empty.pdf"), {}), 0);
    EXPECT_EQ(ReadFileBytes(dir.file("empty.pdf")).substr(0, 5), "%PDF-");
    auto pages = ReadPdf(dir.file("empty.pdf"), false);
    ASSERT_TRUE(pages);
    EXPECT_TRUE(pages->empty());
}

TEST(PdfWriter, PdfsAreWrittenOnSeveralThreadsAtOnce)
{
    TempDir dir;
    const std::string good = dir.file("good.jpg");
    ASSERT_TRUE(SaveJpegWithDpi(RedBlue(100, 80), W(good), 96, 96, 80));
    const std::string png = dir.file("b.png");
    ASSERT_TRUE(cv::imwrite(png, RedBlue(60, 40)));
    constexpr int kThreads = 4;
    // Each thread adds to its own slot, and the slots are read after the joins, so no lock is
    // needed.
    int results[kThreads] = {};
    std::vector<std::thread> threads;
    // The capture covers the whole process, so it begins before the first thread starts and ends
    // after the last one is joined.
    testing::internal::CaptureStdout();
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                // Odd threads keep failing; that must not disturb the others.
                std::vector<std::string> images = {good, png, good};
                // The missing file comes after three good ones, so the failing threads have usable
                // pictures ahead of the failure.
                if (t % 2)
                    images.push_back(dir.file("missing.jpg"));
                results[t] += MakePdfFromImages(dir.file("t" + std::to_string(t) + ".pdf"), images);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    testing::internal::GetCapturedStdout();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        if (t % 2) {
            // Each failed call returns 1, so five rounds add up to 5, while a thread without
            // failures stays at 0.
            EXPECT_EQ(results[t], 5);
            EXPECT_FALSE(std::filesystem::exists(dir.file("t" + std::to_string(t) + ".pdf")));
        } else {
            EXPECT_EQ(results[t], 0);
            auto pages = ReadPdf(dir.file("t" + std::to_string(t) + ".pdf"), false);
            ASSERT_TRUE(pages);
            EXPECT_EQ(pages->size(), 3u);
        }
    }
}

TEST(ImageToMat, EachDepthCopiesItsPixels)
{
    QImage bgr(3, 2, QImage::Format_BGR888);
    bgr.fill(QColor(10, 20, 30)); // red 10, green 20, blue 30
    cv::Mat m = CImageToMat(bgr);
    ASSERT_EQ(m.type(), CV_8UC3);
    // Three pixels take 9 bytes, but QImage pads its rows to a multiple of 4, here 12. The last
    // pixel of the second row is wrong if the copy ignores that padding. The vector is in blue,
    // green, red order.
    EXPECT_EQ(m.at<cv::Vec3b>(1, 2), cv::Vec3b(30, 20, 10));
    QImage rgb(3, 2, QImage::Format_RGB888);
    rgb.fill(QColor(10, 20, 30));
    // This format stores red first, so the channels must be swapped to give the same result as
    // above.
    EXPECT_EQ(CImageToMat(rgb).at<cv::Vec3b>(0, 0), cv::Vec3b(30, 20, 10));

    QImage grey(5, 2, QImage::Format_Grayscale8);
    grey.fill(77);
    m = CImageToMat(grey);
    ASSERT_EQ(m.type(), CV_8UC1);
    // A row of 5 bytes is padded to 8, so the last pixel of the second row again depends on the
    // row step.
    EXPECT_EQ(m.at<uchar>(1, 4), 77);

    // Ten pixels: the last two come from the second byte's two highest bits.
    QImage mono(10, 1, QImage::Format_Mono);
    // The highest bit is the leftmost pixel: 0xA5 is 10100101, giving 255, 0, 255, 0, 0, 255, 0,
    // 255, and 0x80 adds 255, 0.
    mono.scanLine(0)[0] = 0xA5;
    mono.scanLine(0)[1] = 0x80;
    m = CImageToMat(mono);
    ASSERT_EQ(m.cols, 10);
    const uchar want[10] = {255, 0, 255, 0, 0, 255, 0, 255, 255, 0};
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(m.at<uchar>(0, x), want[x]) << x;

    // A format with alpha and a null image both give an empty matrix, so callers have to check for
    // that before using the pixels.
    EXPECT_TRUE(CImageToMat(QImage(4, 4, QImage::Format_ARGB32)).empty());
    EXPECT_TRUE(CImageToMat(QImage()).empty());
}
