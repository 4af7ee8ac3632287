// The capture command and capture to PDF on the window: files, tiles,
// counter, output modes and the failures, with the live view running on.
#include <filesystem>
#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include <QAbstractButton>
#include <QLineEdit>

#include "app/ui/CaptureTestSupport.h"
#include "app/ui/dialogs/ContinuousShootDlg.h"
#include "camera/CameraMessages.h"
#include "imaging/BarcodeFixtures.h"
#include "imaging/ui/MultiPageDlg.h"
#include "imaging/ui/ShowImageDlg.h"
#include "support/FileSizeLimit.h"

namespace fakes {
namespace {

// The length test has to come first: with a tail longer than s, the unsigned subtraction would
// wrap and compare would throw for a start past the end. A string equal to the tail counts as a
// match.
bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Brings the window's wide paths and sound names to UTF-8, so that EndsWith can check them against
// plain literals.
std::string Narrow(const std::wstring& w)
{
    return platform::WideToUtf8(w);
}

TEST_F(CaptureTest, CaptureSavesTheFileFillsOneTileAndRaisesTheCounter)
{
    StartWith(DeskWithPages(1));
    dlg->OnBnClickedCapture();
    WaitIdle();
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], "IMG00001.JPG");
    // imread gives an empty Mat for a file it cannot decode, so the size check below also catches
    // a broken JPEG.
    const cv::Mat saved = cv::imread(folder + "/" + files[0]);
    EXPECT_EQ(saved.size(), cv::Size(1200, 800));
    EXPECT_EQ(TilePaths()[0], platform::Utf8ToWide(folder + "/IMG00001.JPG"));
    EXPECT_TRUE(dlg->tiles[0]->HasImage());
    EXPECT_EQ(dlg->ThumbnailCount(), 1u);
    // The picture took number 1, so the counter stands at 2 for the next one, and the setting
    // INDEX must follow it.
    EXPECT_EQ(dlg->counter, 2u);
    EXPECT_EQ(dlg->settings.INDEX, 2);
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_TRUE(EndsWith(Narrow(sound.played[0]), "paizhao.wav"));
    EXPECT_TRUE(Fake(dlg->docCamera)->running);
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(CaptureTest, ThreeDocumentsGiveThreeFilesAndTiles)
{
    // With these two settings each page on the desk becomes its own file, suffixed from _00. All
    // three share number 1, so the counter moves by one per capture, not by one per file.
    StartWith(DeskWithPages(3), "CUTPAGETYPE=1\nISMUTICUTPAGE=TRUE\n");
    dlg->OnBnClickedCapture();
    WaitIdle();
    EXPECT_EQ(Files(), (std::vector<std::string>{"IMG00001_00.JPG", "IMG00001_01.JPG", "IMG00001_02.JPG"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(EndsWith(Narrow(TilePaths()[i]), "IMG00001_0" + std::to_string(i) + ".JPG"));
    EXPECT_EQ(dlg->counter, 2u);
}

TEST_F(CaptureTest, MergeModeFeedsOneDialogAcrossTwoCaptures)
{
    StartWith(DeskWithPages(1));
    dlg->ButtonControl(CLumicorDlg::IDC_MERGE)->click();
    ASSERT_EQ(dlg->settings.Merge, 1);
    dlg->OnBnClickedCapture();
    WaitIdle();
    ASSERT_TRUE(dlg->mergeDlg);
    // The plain pointer is kept to compare identities: the second capture has to add its picture
    // to this same dialog, not open another.
    CShowImageDlg* first = dlg->mergeDlg.data();
    dlg->OnBnClickedCapture();
    WaitIdle();
    EXPECT_EQ(dlg->mergeDlg.data(), first);
    EXPECT_EQ(first->m_ImageCount, 2);
    // Merged captures use up numbers though they fill no tile: two captures take the counter from
    // 1 to 3.
    EXPECT_EQ(dlg->counter, 3u);
    EXPECT_EQ(dlg->ThumbnailCount(), 0u);
    // The dialog's output takes the capture name once.
    EXPECT_EQ(first->m_OutputPath, platform::Utf8ToWide(folder + "/IMG00001"));
}

TEST_F(CaptureTest, OnePdfModeShowsOneTileOnTheFuturePdf)
{
    StartWith(DeskWithPages(1));
    dlg->ButtonControl(CLumicorDlg::IDC_SAVE_PDF)->click();
    dlg->OnBnClickedCapture();
    WaitIdle();
    dlg->OnBnClickedCapture();
    WaitIdle();
    ASSERT_TRUE(dlg->multiPageDlg);
    EXPECT_EQ(dlg->multiPageDlg->m_Pages.Count(), 2);
    EXPECT_EQ(dlg->ThumbnailCount(), 1u);
    // Both captures go into one document named after the first, so the single tile already carries
    // the PDF's path while nothing has been written there yet.
    EXPECT_EQ(TilePaths()[0], platform::Utf8ToWide(folder + "/IMG00001.pdf"));
    EXPECT_TRUE(dlg->tiles[0]->HasImage());
    EXPECT_FALSE(std::filesystem::exists(folder + "/IMG00001.pdf"));
}

TEST_F(CaptureTest, TgaTileShowsThePictureAndLeavesNoOtherFile)
{
    StartWith(DeskWithPages(1), "IMG_FORMAT=6\n");
    // A JPEG of the same name from an earlier capture is no preview to replace.
    std::ofstream(folder + "/IMG00001.JPG") << "earlier";
    dlg->OnBnClickedCapture();
    WaitIdle();
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "IMG00001.JPG");
    EXPECT_EQ(files[1], "IMG00001.tga");
    // The content is compared, not just the name: a preview written over this file and left there
    // would still pass the check on the file list.
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "/IMG00001.JPG"), "earlier");
    EXPECT_EQ(TilePaths()[0], platform::Utf8ToWide(folder + "/IMG00001.tga"));
    ASSERT_TRUE(dlg->tiles[0]->HasImage());
    // The picture is the capture's: the desk is dark, the page light.
    const QImage& shown = dlg->tiles[0]->m_Image;
    // The corner pixel falls on the desk and the centre pixel on the page, so a blank or evenly
    // coloured tile fails one of the two limits.
    EXPECT_LT(qGray(shown.pixel(1, 1)), 140);
    EXPECT_GT(qGray(shown.pixel(shown.width() / 2, shown.height() / 2)), 150);
    // No preview was left in the working folder either.
    for (const std::string& f : Files(std::filesystem::current_path().string()))
        EXPECT_FALSE(EndsWith(f, ".jpg") || EndsWith(f, ".JPG")) << f;
}

TEST_F(CaptureTest, QrCodeNamesTheMergedOutput)
{
    cv::Mat page(800, 1200, CV_8UC3, cv::Scalar::all(255));
    cv::Mat qr;
    // The page has three channels, so the code must too: copyTo with another type would allocate a
    // new matrix for the temporary region and leave the page without its code.
    cv::cvtColor(fixtures::MakeQr("ABC", 8), qr, cv::COLOR_GRAY2BGR);
    qr.copyTo(page(cv::Rect(100, 100, qr.cols, qr.rows)));
    StartWith(page);
    dlg->CheckControl(CLumicorDlg::IDC_MERGE, true);
    dlg->settings.Merge = 1;
    dlg->CheckControl(CLumicorDlg::IDC_BARCODE, true);
    dlg->OnBnClickedCapture();
    WaitIdle();
    ASSERT_TRUE(dlg->mergeDlg);
    // The decoded text takes the place of the numbered name, so the output is ABC and not
    // IMG00001.
    EXPECT_EQ(dlg->mergeDlg->m_OutputPath, platform::Utf8ToWide(folder + "/ABC"));
}

TEST_F(CaptureTest, UnwritableFileSaysWhyAndKeepsTheCounter)
{
    StartWith(DeskWithPages(1));
    {
        // A hundred bytes are too few for a JPEG of this picture, so the write starts and then
        // fails. WaitIdle stays inside the block so that work still pending also meets the limit,
        // which is gone again before the checks.
        testsupport::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.ok());
        dlg->OnBnClickedCapture();
        WaitIdle();
    }
    // The window speaks simplified Chinese unless told otherwise.
    EXPECT_EQ(Texts(), std::vector<std::wstring>{L"保存图像失败！文件太大。"});
    // A failed save leaves no partial file, and number 1 stays free for the next try.
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(dlg->counter, 1u);
    EXPECT_EQ(dlg->ThumbnailCount(), 0u);
}

TEST_F(CaptureTest, CameraButtonTwiceCapturesTwiceInOrder)
{
    StartWith(DeskWithPages(1));
    // Both requests are queued before either is handled, so the second must neither be dropped nor
    // share the first one's number.
    platform::PostMessage(dlg.get(), WM_DEVICE_CAPTURE);
    platform::PostMessage(dlg.get(), WM_DEVICE_CAPTURE);
    WaitIdle();
    WaitIdle();
    EXPECT_EQ(Files(), (std::vector<std::string>{"IMG00001.JPG", "IMG00002.JPG"}));
    EXPECT_TRUE(EndsWith(Narrow(TilePaths()[0]), "IMG00001.JPG"));
    EXPECT_TRUE(EndsWith(Narrow(TilePaths()[1]), "IMG00002.JPG"));
    EXPECT_EQ(dlg->counter, 3u);
}

TEST_F(CaptureTest, ContinuousShootWithoutItsDialogTakesNothing)
{
    StartWith(DeskWithPages(1));
    platform::PostMessage(dlg.get(), WM_CONTINUOUS_SHOOT, 0);
    WaitIdle();
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(sound.played.empty());
}

TEST_F(CaptureTest, ContinuousShootingDialogsShotsAreCaptures)
{
    StartWith(DeskWithPages(1));
    dlg->settings.DeviceMode = 0;
    dlg->ShowContinuousShoot();
    auto* shoot = qobject_cast<CContinuousShootDlg*>(dlg->continuousDlg.data());
    ASSERT_TRUE(shoot);
    // Timed, one second: each tick asks the window for a capture.
    static_cast<QAbstractButton*>(shoot->Control(CContinuousShootDlg::IDC_TIMED))->setChecked(true);
    static_cast<QLineEdit*>(shoot->Control(CContinuousShootDlg::IDC_INTERVAL))->setText("1");
    shoot->OnBnClickedStart();
    // The ticks are called by hand, so the test need not wait for real seconds; two ticks must
    // give two captures.
    shoot->OnTimer(CContinuousShootDlg::kTimerId);
    shoot->OnTimer(CContinuousShootDlg::kTimerId);
    WaitIdle();
    WaitIdle();
    EXPECT_EQ(Files(), (std::vector<std::string>{"IMG00001.JPG", "IMG00002.JPG"}));
    // Stop: the dialog goes, later requests take nothing.
    shoot->OnBnClickedStop();
    WaitIdle();
    EXPECT_FALSE(dlg->continuousDlg);
}

TEST_F(CaptureTest, PdfOfBlackAndWhiteLeavesOnlyThePdf)
{
    StartWith(DeskWithPages(1), "COLOR=2\n");
    dlg->OnBnClickedCapturePdf();
    WaitIdle();
    // The whole list is compared, so a page image left beside the PDF would fail here.
    ASSERT_EQ(Files(), std::vector<std::string>{"IMG00001.pdf"});
    EXPECT_EQ(uitest::PdfPageCount(folder + "/IMG00001.pdf"), 1);
    EXPECT_EQ(TilePaths()[0], platform::Utf8ToWide(folder + "/IMG00001.pdf"));
    EXPECT_EQ(dlg->counter, 2u);
}

TEST_F(CaptureTest, PdfOfThreeDocumentsMakesThreePdfsAndRaisesTheCounterOnce)
{
    StartWith(DeskWithPages(3), "CUTPAGETYPE=1\nISMUTICUTPAGE=TRUE\n");
    dlg->OnBnClickedCapturePdf();
    WaitIdle();
    EXPECT_EQ(Files(), (std::vector<std::string>{"IMG00001_00.pdf", "IMG00001_01.pdf", "IMG00001_02.pdf"}));
    EXPECT_EQ(dlg->ThumbnailCount(), 3u);
    EXPECT_EQ(dlg->counter, 2u);
}

TEST_F(CaptureTest, PdfIsRefusedInMergeModeWithoutSound)
{
    StartWith(DeskWithPages(1));
    dlg->ButtonControl(CLumicorDlg::IDC_MERGE)->click();
    dlg->OnBnClickedCapturePdf();
    WaitIdle();
    // The expected text comes from the window's own loaded messages, so this check holds in
    // whatever language is set. The refusal comes before the shutter sound and before any file.
    EXPECT_EQ(Texts(), std::vector<std::wstring>{dlg->messageTexts.singlePdf});
    EXPECT_TRUE(sound.played.empty());
    EXPECT_TRUE(Files().empty());
}

TEST_F(CaptureTest, TwoPdfsNamedInTheSameSecondAreBothKept)
{
    StartWith(DeskWithPages(1), "", "", "TypeofImageName=1\n");
    dlg->settings.TypeofImageName = 1;
    dlg->CheckControl(CLumicorDlg::IDC_TIME_NAMING, true);
    dlg->UpdateData(true);
    std::vector<std::string> files;
    // Two captures within one second, tried again if a second ends between them.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt starts with an empty folder; otherwise PDFs of an earlier attempt would
        // spoil the count of two.
        for (const std::string& f : Files())
            std::filesystem::remove(folder + "/" + f);
        dlg->OnBnClickedCapturePdf();
        dlg->OnBnClickedCapturePdf();
        WaitIdle();
        files = Files();
        // Only a name clash gives the _1 suffix. If the second changed between the captures, both
        // names differ without it and the loop tries again.
        if (files.size() == 2 && EndsWith(files[1], "_1.pdf"))
            break;
    }
    ASSERT_EQ(files.size(), 2u);
    // Six characters are the length of "_1.pdf": cutting them from "X_1.pdf" leaves "X", and
    // adding ".pdf" gives the first file's name.
    EXPECT_EQ(files[1].substr(0, files[1].size() - 6) + ".pdf", files[0]);
    EXPECT_EQ(uitest::PdfPageCount(folder + "/" + files[0]), 1);
    EXPECT_EQ(uitest::PdfPageCount(folder + "/" + files[1]), 1);
}

TEST_F(CaptureTest, UnwritablePdfKeepsItsPageAndSaysWhy)
{
    StartWith(DeskWithPages(1), "", "[Language]\nCurrent=EN\n");
    // The size of the page alone, from a plain capture of the same frame.
    dlg->OnBnClickedCapture();
    WaitIdle();
    const auto pageBytes = std::filesystem::file_size(folder + "/IMG00001.JPG");
    // Drops whatever the plain capture reported, so that Texts() below holds the PDF's failure
    // alone.
    notifier.shown.clear();
    {
        // The page image fits under this limit, but the PDF around it needs more than 64 extra
        // bytes. So the page is written and only the PDF fails.
        testsupport::FileSizeLimit limit(pageBytes + 64);
        dlg->OnBnClickedCapturePdf();
        WaitIdle();
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"IMG00001.JPG", "IMG00002.JPG"}));
    EXPECT_EQ(Texts(), std::vector<std::wstring>{L"Save image failed! The file is too large."});
    EXPECT_TRUE(EndsWith(Narrow(TilePaths()[1]), "IMG00002.JPG"));
    // The plain capture raised the counter from 1 to 2; the failed PDF leaves it there, although
    // its page was kept as IMG00002.JPG and has a tile.
    EXPECT_EQ(dlg->counter, 2u);
}

} // namespace
} // namespace fakes
