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

} // namespace
} // namespace fakes
