#pragma once
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QWidget>

#include "imaging/ui/FileOpener.h"
#include "imaging/ui/PrintDialog.h"
#include "platform/Messages.h"

namespace uitest {

// Wide form of a test path (the paths here are ASCII).
inline std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

// Writes a picture of one colour (any format Qt writes: .png, .jpg, .bmp).
void WriteSolidPicture(const std::string& path, int width, int height, QColor colour);

// Lets queued events (posted messages, deferred deletes) run.
void ProcessEvents();

// A window that records the messages posted to it.
class MessageSink : public QWidget {
public:
    struct Received {
        unsigned message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Received> received;

protected:
    bool event(QEvent* e) override;
};

// Makes a folder the working folder for its lifetime.
class CurrentDir {
public:
    explicit CurrentDir(const std::string& path);
    ~CurrentDir();
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::string m_old;
};

// Read back with poppler: page count (-1 when the file is no PDF), page size
// in points, and a page rendered at the given resolution.
int PdfPageCount(const std::string& path);
QSizeF PdfPageSize(const std::string& path, int page);
QImage RenderPdfPage(const std::string& path, int page, double dpi);

// Bounding box of the pixels that are not (nearly) white.
QRect InkBox(const QImage& image);

// A print dialog that "chooses" a 600 dpi PDF printer writing to a file,
// without margins; installed for its lifetime. With printers false it
// stands for a system without any printer.
class PdfPrintDialog : public PrintDialog {
public:
    explicit PdfPrintDialog(std::string file);
    ~PdfPrintDialog() override;
    bool Run(QPrinter& printer, PrintTargets targets) override;
    bool HasPrinters() const override { return printers; }

    std::string file;
    int copies = 1;
    bool accept = true;
    bool printers = true;
    int runs = 0;
    PrintTargets lastTargets = PrintTargets::PrintersAndFile;  // what the last run was asked to offer
};

// Records the files opened, installed for its lifetime; with fail set, it
// answers as a desktop without a program for any file.
class RecordingOpener : public FileOpener {
public:
    RecordingOpener();
    ~RecordingOpener() override;
    bool Open(const std::wstring& path) override;

    std::vector<std::wstring> opened;
    bool fail = false;
};

// Counts pixels of about the given colour inside a rectangle of the image.
int CountColour(const QImage& image, const QRect& area, QColor colour, int tolerance = 40);

} // namespace uitest
