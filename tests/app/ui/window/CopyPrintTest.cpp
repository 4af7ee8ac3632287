// Copy-print through an installed print dialog writing PDF files: the
// printed size and place, cancelling, and one job per document.
#include <ostream>

#include <QImage>

#include "app/ui/CaptureTestSupport.h"

namespace fakes {
namespace {

// A dark picture on white paper, so the printed ink box is the picture.
cv::Mat DarkPicture(int width, int height)
{
    return cv::Mat(height, width, CV_8UC3, cv::Scalar(60, 50, 40));
}

struct PrintCase {
    const char* name;
    int width;
    int height;
    std::string image;  // [IMAGE] lines
    int printType;
    int mode;
    double inkWidthInches;  // 0: fitted to the page width
};
// Tables print as their case names, not as bytes.
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class CopyPrintSize : public CaptureTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(CopyPrintSize, PrintsAtTheSizeAndCentred)
{
    const PrintCase& c = GetParam();
    StartWith(DarkPicture(c.width, c.height), c.image);
    dlg->settings.PrintType = c.printType;
    // Mode 3 with picture in picture takes the document camera alone.
    dlg->settings.DeviceMode = c.mode;
    dlg->settings.TwoImagesInOne = 1;
    const std::string pdf = root.str() + "/print.pdf";
    uitest::PdfPrintDialog dialog(pdf);
    dlg->OnBnClickedCopy();
    WaitIdle();
    EXPECT_EQ(dialog.runs, 1);
    const QImage page = uitest::RenderPdfPage(pdf, 0, 72);
    ASSERT_FALSE(page.isNull());
    const QRect ink = uitest::InkBox(page);
    const double expected = c.inkWidthInches > 0 ? c.inkWidthInches * 72 : page.width();
    EXPECT_NEAR(ink.width(), expected, 2.0);
    EXPECT_NEAR(ink.left(), page.width() - ink.right() - 1, 2.0);
    EXPECT_NEAR(ink.top(), page.height() - ink.bottom() - 1, 2.0);
    EXPECT_TRUE(Files().empty());  // nothing saved
    EXPECT_EQ(dlg->counter, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CopyPrintSize,
    ::testing::Values(PrintCase{"ActualSizeAt300Dpi", 2400, 1200, "XDPI=300\nYDPI=300\n", 0, 0, 8.0},
                      PrintCase{"NoDpiPrintsAt96", 480, 480, "XDPI=0\nYDPI=0\n", 0, 0, 5.0},
                      PrintCase{"FitToPageByType", 480, 480, "XDPI=300\nYDPI=300\n", 1, 0, 0},
                      PrintCase{"FitToPageInModeThree", 480, 480, "XDPI=300\nYDPI=300\n", 0, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, CopyPrintRunsOneJobPerDocumentAndCancelStopsTheRest)
{
    StartWith(DeskWithPages(2), "CUTPAGETYPE=1\nISMUTICUTPAGE=TRUE\n");
    const std::string pdf = root.str() + "/print.pdf";
    {
        uitest::PdfPrintDialog dialog(pdf);
        dlg->OnBnClickedCopy();
        WaitIdle();
        EXPECT_EQ(dialog.runs, 2);
        // Like a copier: a printer, never a file.
        EXPECT_EQ(dialog.lastTargets, PrintTargets::PrintersOnly);
    }
    {
        uitest::PdfPrintDialog dialog(pdf);
        dialog.accept = false;
        dlg->OnBnClickedCopy();
        WaitIdle();
        EXPECT_EQ(dialog.runs, 1);
    }
    EXPECT_EQ(dlg->counter, 1u);
    EXPECT_EQ(dlg->ThumbnailCount(), 0u);
}

// No printer to copy to: the user is told in the window's language, at once
// when the system has none (nothing is taken), after the dialog when the
// printer chosen cannot be printed on.
TEST_F(CaptureTest, CopyPrintWithoutAPrinterSaysSo)
{
    struct Case {
        const char* name;
        bool printers;
        bool usable;
        int language;
        const wchar_t* text;
        int dialogRuns;
        bool pictureTaken;
    };
    const Case cases[] = {
        {"no printer at all", false, true, 0, L"没有可以使用的打印机，请检查打印机是否已安装并连接", 0, false},
        {"no printer at all, English", false, true, 2,
         L"No printer could be used. Please check that a printer is installed and connected.", 0, false},
        {"a printer that cannot print", true, false, 1, L"沒有可以使用的印表機，請檢查印表機是否已安裝並連接", 1, true},
    };
    StartWith(DarkPicture(480, 480));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg->settings.Language = c.language;
        LoadMessageTexts(c.language, dlg->messageTexts);
        notifier.shown.clear();
        sound.played.clear();
        // A PDF in a folder that does not exist cannot be begun.
        uitest::PdfPrintDialog dialog(c.usable ? root.str() + "/print.pdf" : root.str() + "/none/print.pdf");
        dialog.printers = c.printers;
        dlg->OnBnClickedCopy();
        WaitIdle();
        ASSERT_EQ(notifier.shown.size(), 1u);
        EXPECT_EQ(notifier.shown[0].text, c.text);
        EXPECT_EQ(notifier.shown[0].flags, static_cast<unsigned>(MB_OK | MB_ICONERROR));
        EXPECT_EQ(dialog.runs, c.dialogRuns);
        EXPECT_EQ(sound.played.size(), c.pictureTaken ? 1u : 0u) << "the shutter only when it can print";
    }
    EXPECT_EQ(dlg->counter, 1u);
    EXPECT_TRUE(Files().empty());
}

} // namespace
} // namespace fakes
