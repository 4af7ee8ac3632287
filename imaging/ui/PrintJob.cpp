/*
 * Takes a picture file through a readability check, the print dialog and one painter session per
 * document, logging each stage. PrintImageFile owns the printer and the copy loop, and
 * DrawImageFile fills the single page of each document. m_Settings is read only while drawing, so
 * the caller must fill it in after construction and before printing.
 */
#include "imaging/ui/PrintJob.h"

#include <algorithm>

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRect>
#include <QString>

#include "imaging/formats/PictureReader.h"
#include "imaging/ui/PrintDialog.h"
#include "imaging/ui/PrintPlacement.h"
#include "platform/Notifier.h"

CPrintJob::CPrintJob(int language)
{
    m_Log.Open(L"log.log");
    m_Log.SetTimeStamp(true);
    switch (language) {
    case 0:
        m_TextPrintFailure = L"打印失败";
        m_TextNoPicture = L"无法读取要打印的图像文件";
        break;
    case 1:
        m_TextPrintFailure = L"列印失敗";
        m_TextNoPicture = L"無法讀取要列印的圖像檔案";
        break;
    case 2:
        m_TextPrintFailure = L"Print failure";
        m_TextNoPicture = L"The picture to print cannot be read";
        break;
    default:
        break;
    }
}

bool CPrintJob::PrintImageFile(std::wstring path)
{
    // A picture that cannot be read would only print empty pages.
    if (LoadPictureFile(path).isNull()) {
        platform::ShowMessage(m_TextNoPicture, L"", MB_ICONERROR);
        return false;
    }

    QPrinter printer(QPrinter::HighResolution);
    if (!GetPrintDialog().Run(printer, PrintTargets::PrintersAndFile)) {
        platform::ShowMessage(m_TextPrintFailure, L"", MB_ICONERROR);
        return false;
    }
    printer.setDocName(QString::fromStdWString(path));

    // When the driver makes the copies itself, one document is enough.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    // One failed copy makes the result false, but the loop still tries the remaining copies.
    bool allPrinted = true;
    // With 3 copies chosen, a driver that cannot repeat pages gets three one-page documents;
    // otherwise a single document carries the copy count.
    for (int copy = 0; copy < copies; ++copy) {
        QPainter painter;
        const bool started = painter.begin(&printer);
        m_Log.Write("开始打印任务状态：%d", started ? 1 : 0);
        if (!started) {
            m_Log.Write("打印任务中断");
            allPrinted = false;
            continue;
        }
        // The painter's origin is the corner of the printable area, so the area starts at 0, 0 in
        // printer pixels.
        const QRect area(0, 0, printer.width(), printer.height());
        if (!DrawImageFile(painter, area, path))
            allPrinted = false;
        // Ending the painter closes the document, so a failure here counts against the copy even
        // when the drawing went well.
        if (painter.end()) {
            m_Log.Write("打印任务结束");
        } else {
            m_Log.Write("打印任务中断");
            allPrinted = false;
        }
    }
    return allPrinted;
}

bool CPrintJob::DrawImageFile(QPainter& printer, const QRect& area, const std::wstring& path)
{
    const QImage picture = LoadPictureFile(path);
    const int w = picture.width();
    const int h = picture.height();
    m_Log.Write("Print模块pPpPicture:H=%d,W=%d", h, w);
    m_Log.Write("Print模块hBitmap:%X", picture.isNull() ? 0u : static_cast<unsigned>(picture.cacheKey()));
    m_Log.Write("Print模块bitmap:H=%d,W=%d", h, w);
    // This scale goes to the log only; the real placement comes from PrintDestination. The test on
    // w avoids dividing by zero for a null picture.
    const double scale = w > 0 ? static_cast<double>(area.width()) / w : 0.0;
    m_Log.Write("Print模块pPpPicture:dScale=%f,nScaledHeight=%d", scale, static_cast<int>(h * scale));
    // Tested after the log lines, so an unreadable picture still leaves its zero sizes in the log.
    if (picture.isNull())
        return false;

    // Both settings must be 0 for original size; any other combination fits the picture to the
    // page.
    const bool originalSize = m_Settings.PrintType == 0 && m_Settings.DeviceMode == 0;
    const QPaintDevice* device = printer.device();
    const QRect target =
        PrintDestination(area, picture.size(), originalSize, device->logicalDpiX(), device->logicalDpiY(),
                         EffectiveDpi(m_Settings.XDPI), EffectiveDpi(m_Settings.YDPI));
    printer.drawImage(target, picture);
    return true;
}
