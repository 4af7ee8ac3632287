#include "UiTestSupport.h"

#include <cstdlib>
#include <memory>
#include <unistd.h>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <QCoreApplication>
#include <QPrinter>
#include <gtest/gtest.h>

#include "support/WidgetEnvironment.h"

namespace uitest {
namespace {

// A program that borrows these helpers brings its own application.
#ifndef UITEST_HOSTED
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new testsupport::WidgetEnvironment("test_imaging_ui"));
#endif

} // namespace

void WriteSolidPicture(const std::string& path, int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    // The null format lets Qt choose by the file's suffix. A failed ASSERT leaves only this
    // function, so the calling test carries on unless it checks for fatal failures itself.
    ASSERT_TRUE(image.save(QString::fromStdString(path), nullptr, 95)) << path;
}

void ProcessEvents()
{
    // processEvents does not by itself deliver deferred deletes outside a running event loop, so
    // they are sent explicitly. The second round catches objects whose deletion was requested
    // while the other events ran.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool MessageSink::event(QEvent* e)
{
    if (const platform::MessageEvent* m = platform::AsMessage(e)) {
        received.push_back({m->message, m->wParam, m->lParam});
        return true;
    }
    return QWidget::event(e);
}

CurrentDir::CurrentDir(const std::string& path)
{
    char buffer[4096];
    // If the old folder cannot be read, m_old stays empty and the destructor leaves the working
    // folder as it is. That folder belongs to the whole process, not just to this object.
    if (getcwd(buffer, sizeof(buffer)))
        m_old = buffer;
    EXPECT_EQ(chdir(path.c_str()), 0) << path;
}

CurrentDir::~CurrentDir()
{
    if (!m_old.empty()) {
        EXPECT_EQ(chdir(m_old.c_str()), 0);
    }
}

int PdfPageCount(const std::string& path)
{
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    return doc ? doc->pages() : -1;
}

QSizeF PdfPageSize(const std::string& path, int page)
{
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    // Pages count from 0, so an index equal to the page count is already out of range and gives an
    // invalid size.
    if (!doc || page >= doc->pages())
        return {};
    std::unique_ptr<poppler::page> p(doc->create_page(page));
    const poppler::rectf r = p->page_rect();
    return QSizeF(r.width(), r.height());
}

QImage RenderPdfPage(const std::string& path, int page, double dpi)
{
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc || page >= doc->pages())
        return {};
    std::unique_ptr<poppler::page> p(doc->create_page(page));
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    const poppler::image img = renderer.render_page(p.get(), dpi, dpi);
    if (!img.is_valid())
        return {};
    // The QImage only wraps poppler's buffer, which dies with img on return; copy() gives the
    // result pixels of its own.
    return QImage(reinterpret_cast<const uchar*>(img.const_data()), img.width(), img.height(), img.bytes_per_row(),
                  QImage::Format_ARGB32)
        .copy();
}

QRect InkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // One channel below 235 is enough to count as ink: (234, 255, 255) does, (235, 235,
            // 235) does not. An image without ink returns a null rectangle.
            if (c.red() < 235 || c.green() < 235 || c.blue() < 235)
                box = box.united(QRect(x, y, 1, 1));
        }
    return box;
}

PdfPrintDialog::PdfPrintDialog(std::string file) : file(std::move(file))
{
    SetPrintDialog(this);
}

PdfPrintDialog::~PdfPrintDialog()
{
    // Passes nullptr rather than an earlier dialog, so the lifetimes of two such objects should
    // not overlap.
    SetPrintDialog(nullptr);
}

bool PdfPrintDialog::Run(QPrinter& printer, PrintTargets targets)
{
    // Counted before the accept check, so cancelled runs are included, and a cancelled run leaves
    // the printer untouched.
    ++runs;
    lastTargets = targets;
    if (!accept)
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    printer.setResolution(600);
    printer.setFullPage(true);
    printer.setCopyCount(copies);
    return true;
}

RecordingOpener::RecordingOpener()
{
    SetFileOpener(this);
}

RecordingOpener::~RecordingOpener()
{
    SetFileOpener(nullptr);
}

bool RecordingOpener::Open(const std::wstring& path)
{
    // The path is recorded even when the opener is set to fail.
    opened.push_back(path);
    if (fail)
        ReportOpenFailure(path);
    return !fail;
}

int CountColour(const QImage& image, const QRect& area, QColor colour, int tolerance)
{
    int count = 0;
    // Clipping keeps pixelColor inside the image; an area wholly outside gives 0. The limits are
    // inclusive because QRect's right and bottom name the last pixel.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

} // namespace uitest
