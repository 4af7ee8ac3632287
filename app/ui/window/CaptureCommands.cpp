// The capture commands: capture, capture to PDF, copy-print, the keys and
// messages that ask for them, and the queue and worker they run through.
#include "app/ui/window/CaptureCommands.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QShortcut>
#include <QThread>
#include <opencv2/imgproc.hpp>

#include "app/CaptureGrab.h"
#include "app/ui/window/LumicorDlg.h"
#include "camera/CameraMessages.h"
#include "foundation/CaptureNames.h"
#include "imaging/CaptureJob.h"
#include "imaging/CaptureSaver.h"
#include "imaging/formats/ImageToMat.h"
#include "imaging/formats/PdfWriter.h"
#include "imaging/formats/PictureReader.h"
#include "imaging/ui/MultiPageDlg.h"
#include "imaging/ui/PrintDialog.h"
#include "imaging/ui/PrintPlacement.h"
#include "imaging/ui/ShowImageDlg.h"
#include "imaging/ui/ThumbnailTile.h"
#include "platform/Notifier.h"
#include "platform/SoundPlayer.h"
#include "platform/TextCodec.h"
#include "platform/WriteFailure.h"

namespace {

// Accelerator commands.
constexpr int ID_ACCEL_CAPTURE = 32774;
constexpr int ID_ACCEL_MIDDLE_KEY = 32775;
constexpr int ID_ACCEL_CAPTURE_PDF = 32778;

constexpr const wchar_t* kShutterSound = L"paizhao.wav";

// How long the capture worker waits for the still it asked the GUI thread
// for: the camera's own 8 s and room for a busy GUI thread. It looks in
// slices whether the window is closing, which ends the wait at once.
constexpr std::chrono::seconds kStillWait{12};
// Nothing signals the condition when closing is set, so a slice is the longest the worker takes to
// notice it.
constexpr std::chrono::milliseconds kStillWaitSlice{50};

bool FileExists(const std::wstring& path)
{
    // The error code keeps the check from throwing; a path that cannot be examined counts as
    // missing.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(path), ec);
}

} // namespace

// One request from its start on the GUI thread through the worker and back.
struct CaptureWork {
    CaptureKind kind = CaptureKind::Capture;
    // The output-mode boxes as the request found them.
    bool merge = false;
    // The worker does not read these boxes; EndPlainCapture uses them, so changing a box during
    // the work does not redirect the result.
    bool onePdf = false;
    bool multiTif = false;
    // Fetched on the GUI thread; the worker adds the still's picture before it finishes the grab.
    GrabInput grab;
    // A copy, so changes made in the window meanwhile do not reach the saver.
    SettingsRecord save;  // what the saver reads
    // Stays empty for a print, which saves no file.
    std::wstring base;
    int language = 0;
    RECT tileRect;
    // Filled by the worker.
    GrabOutput grabbed;
    // 0 means success, and it also stays 0 when nothing had to be saved.
    int saveResult = 0;
    std::vector<std::wstring> saved;  // capture: the files; PDF: each PDF, or its page when it failed
    // Has the same length and order as saved, so one index serves both.
    std::vector<QImage> pictures;     // the tile picture of each
    std::vector<std::string> barcodes;
    bool pdfFailed = false;
    platform::WriteFailure failure;  // why saving or the PDF failed, where known
};

struct CaptureQueue {
    // Both pending and busy are used on the GUI thread only and need no lock; closing is atomic
    // because the worker reads it.
    std::deque<CaptureKind> pending;
    bool busy = false;
    // Set when the window closes: a worker waiting for a still gives up.
    std::atomic<bool> closing{false};
    QThread thread;
    // Has no work of its own: it lives in the capture thread, so functions invoked on it run
    // there.
    std::unique_ptr<QObject> worker = std::make_unique<QObject>();
};

namespace {

// A still the capture worker asks of the GUI thread.
struct StillRequest {
    // Guards all the fields below, which the GUI thread and the worker both use.
    std::mutex lock;
    std::condition_variable arrived;
    bool done = false;
    bool abandoned = false;  // the worker stopped waiting: nothing to take
    cv::Mat still;
};

} // namespace

bool MatToImage(const cv::Mat& image, QImage& picture)
{
    // Only 8-bit pictures with one or three channels are taken; for others the caller's picture
    // stays unchanged.
    if (image.empty() || image.depth() != CV_8U || (image.channels() != 1 && image.channels() != 3))
        return false;
    cv::Mat bgr = image;
    // The conversion allocates new pixels for bgr, so the caller's grey image is not altered.
    if (image.channels() == 1)
        cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
    // The deep copy lets the picture outlive bgr, whose pixels go when this function returns.
    picture = MatToPicture(bgr).copy();
    return !picture.isNull();
}

QImage TilePicture(const cv::Mat& image, const RECT& tile)
{
    if (image.empty())
        return {};
    const RECT box = ThumbnailTile::FitBox(tile, image.cols, image.rows);
    // A very narrow picture can shrink to less than a pixel, and cv::resize throws on an empty
    // size.
    if (box.Width() < 1 || box.Height() < 1)
        return {};
    cv::Mat small;
    cv::resize(image, small, cv::Size(box.Width(), box.Height()), 0, 0, cv::INTER_AREA);
    QImage picture;
    // If the conversion refuses the image, the picture stays null and the caller gets an empty
    // one.
    MatToImage(small, picture);
    return picture;
}

std::string FreePdfPath(const std::wstring& page)
{
    const std::string first = MakePdfPath(page);
    if (first.empty())
        return {};
    namespace fs = std::filesystem;
    std::error_code ec;
    // An error during the check counts as free, and the first name is returned.
    if (!fs::exists(fs::u8path(first), ec))
        return first;
    // Cuts the four characters of ".pdf" so that a number fits before them: "a/doc.pdf" gives
    // "a/doc_1.pdf", then "a/doc_2.pdf". The name is not reserved, so the file should be written
    // soon after.
    const std::string stem = first.substr(0, first.size() - 4);
    for (int k = 1;; ++k) {
        std::string candidate = stem + "_" + std::to_string(k) + ".pdf";
        if (!fs::exists(fs::u8path(candidate), ec))
            return candidate;
    }
}

namespace {

// The worker's half: the still, processing, saving, PDFs and tile pictures.
void RunCaptureWork(CaptureWork& w)
{
    // This runs on the capture thread and works only on w, so it needs nothing from the window.
    w.grabbed = FinishGrab(w.grab);
    const std::vector<cv::Mat>& images = w.grabbed.images;
    // A print needs just the images, which EndPrint sends to the printer on the GUI thread.
    if (images.empty() || w.kind == CaptureKind::Print)
        return;
    CCaptureJob job(w.language);
    job.Settings = w.save;
    w.saveResult = SaveCapturedImages(&job, images, w.base, w.saved, &w.failure);
    // Copied out because the job ends with this function, while EndPlainCapture may name its
    // output after the first barcode.
    w.barcodes = job.KeptBarcodes;
    for (std::size_t i = 0; i < w.saved.size(); ++i) {
        // The saver writes one file per image, in order; a file it could not
        // pair is read back.
        cv::Mat source = w.saved.size() == images.size() ? images[i] : LoadImageFileToMat(w.saved[i]);
        // One entry is added for each saved file, even an empty picture, to keep the indexes in
        // step.
        w.pictures.push_back(TilePicture(source, w.tileRect));
    }
    // Pages are turned into PDFs only when all the saving succeeded.
    if (w.kind != CaptureKind::Pdf || w.saveResult != 0)
        return;
    // Taken by reference, because a page that becomes a PDF has its entry replaced by the PDF's
    // path. A failed page does not stop the others.
    for (std::wstring& page : w.saved) {
        const std::string pdf = FreePdfPath(page);
        if (!pdf.empty() && MakePdfFromImages(pdf, {platform::WideToUtf8(page)}, &w.failure) == 0) {
            std::error_code ec;
            // The page is deleted only once its PDF is written. A failed delete is ignored and
            // merely leaves the page behind.
            std::filesystem::remove(std::filesystem::path(page), ec);
            page = platform::Utf8ToWide(pdf);
        } else {
            // The page stays and its tile opens it.
            w.pdfFailed = true;
        }
    }
}

} // namespace

// Has to run after the controls exist: buttons and text fields made later get neither a handler
// nor the key filter.
void CLumicorDlg::SetUpCaptureCommands()
{
    m_capture = std::make_shared<CaptureQueue>();
    // Done before the thread starts; work posted to the worker waits in its event queue until the
    // thread's loop runs.
    m_capture->worker->moveToThread(&m_capture->thread);
    m_capture->thread.setObjectName(QStringLiteral("capture"));
    m_capture->thread.start();

    auto onClick = [this](int id, void (CLumicorDlg::*handler)()) {
        // A button the window does not have is simply skipped.
        if (QAbstractButton* b = ButtonControl(id))
            connect(b, &QAbstractButton::clicked, this, handler);
    };
    onClick(IDC_CAPTURE, &CLumicorDlg::OnBnClickedCapture);
    onClick(IDC_CAPTURE_PDF, &CLumicorDlg::OnBnClickedCapturePdf);
    onClick(IDC_COPY, &CLumicorDlg::OnBnClickedCopy);
    onClick(IDC_BROWSE, &CLumicorDlg::OnBnClickedBrowseImages);
    onClick(IDC_MERGE, &CLumicorDlg::OnBnClickedMergeImage);
    onClick(IDC_SAVE_PDF, &CLumicorDlg::OnBnClickedSavePdf);
    onClick(IDC_SAVE_TIF, &CLumicorDlg::OnBnClickedSaveTif);
    onClick(IDC_BARCODE, &CLumicorDlg::OnBnClickedBarcode);

    struct Accel {
        QKeySequence keys;
        int command;
    };
    const Accel table[] = {
        {QKeySequence(Qt::Key_Space), ID_ACCEL_CAPTURE},
        {QKeySequence(Qt::CTRL | Qt::Key_E), ID_ACCEL_CAPTURE},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), ID_ACCEL_CAPTURE_PDF},
        {QKeySequence(Qt::Key_O), ID_ACCEL_CAPTURE_PDF},
        {QKeySequence(Qt::Key_P), ID_ACCEL_MIDDLE_KEY},
        {QKeySequence(Qt::CTRL | Qt::Key_W), ID_ACCEL_MIDDLE_KEY},
    };
    for (const Accel& a : table) {
        auto* shortcut = new QShortcut(a.keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        // A key held down triggers its command once instead of filling the queue with captures.
        shortcut->setAutoRepeat(false);
        // The command is captured by value, since the table is gone when this function returns.
        connect(shortcut, &QShortcut::activated, this, [this, command = a.command] {
            if (command == ID_ACCEL_CAPTURE)
                OnAccelCapture();
            else if (command == ID_ACCEL_CAPTURE_PDF)
                OnBnClickedCapturePdf();
            else
                OnAccelMiddleKey();
        });
    }
    // Keys typed into the counter, the prefix box or any text field are text:
    // they take the one-key accelerators before the window does.
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w))
            w->installEventFilter(this);
    setMouseTracking(true);
}

bool CLumicorDlg::eventFilter(QObject* watched, QEvent* e)
{
    // Qt sends this event to the focused widget before it looks for a shortcut; accepting it makes
    // the key arrive as ordinary typing.
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(e);
        // Shift and the keypad still count as plain, so a capital O is text, while Ctrl+E, Ctrl+Q
        // and Ctrl+W keep working inside a text field.
        const bool plain = (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
        if (plain && (key->key() == Qt::Key_Space || key->key() == Qt::Key_O || key->key() == Qt::Key_P))
            e->accept();
    }
    return QDialog::eventFilter(watched, e);
}

void CLumicorDlg::OnBnClickedCapture()
{
    RequestCapture(CaptureKind::Capture);
}

void CLumicorDlg::OnAccelCapture()
{
    OnBnClickedCapture();
}

void CLumicorDlg::OnBnClickedCapturePdf()
{
    CaptureToPdf();
}

void CLumicorDlg::OnBnClickedCopy()
{
    CopyPrint();
}

void CLumicorDlg::CaptureToPdf()
{
    RequestCapture(CaptureKind::Pdf);
}

void CLumicorDlg::CopyPrint()
{
    RequestCapture(CaptureKind::Print);
}

void CLumicorDlg::OnAccelMiddleKey()
{
    // 0 starts a copy-print and 1 toggles the barcode box; with any other value the key does
    // nothing.
    if (settings.KEYFUNC == 0)
        CopyPrint();
    else if (settings.KEYFUNC == 1)
        CheckControl(IDC_BARCODE, !IsChecked(IDC_BARCODE));
}

LRESULT CLumicorDlg::OnContinuousShoot(WPARAM wParam, LPARAM)
{
    UpdateData(true);
    // The naming state is stored even when the continuous dialog is already gone and the message
    // is otherwise ignored.
    SaveNamingState();
    if (!continuousDlg)
        return 0;
    // 0 asks for one more capture and 1 ends the series; other values change nothing further.
    if (wParam == 0) {
        OnBnClickedCapture();
    } else if (wParam == 1) {
        CloseContinuousShoot();
        UpdateData(false);
    }
    return 0;
}

LRESULT CLumicorDlg::OnDeviceCaptureKey(WPARAM, LPARAM)
{
    OnBnClickedCapture();
    return 0;
}

std::vector<cv::Mat> CLumicorDlg::GrabImages()
{
    // This is the direct way, without queue or worker. It takes the still itself, because waiting
    // in AwaitStill would block the very thread that has to serve the request.
    GrabInput input = FetchGrab(settings, docCamera, portraitCamera, additionalCamera);
    if (input.ready && input.still)
        input.document.picture = TakeStill(input.stillCamera);
    GrabOutput output = FinishGrab(input);
    if (output.mainCutRect)
        settings.CutRect = *output.mainCutRect;
    // A member of a local object is not moved on return by itself, so the move avoids copying the
    // list.
    return std::move(output.images);
}

cv::Mat CLumicorDlg::TakeStill(const std::weak_ptr<ICameraController>& camera)
{
    // The strong pointer keeps the camera alive during the wait, in which handled events could
    // release the window's own pointer.
    const std::shared_ptr<ICameraController> taker = camera.lock();
    if (!taker || m_destroyed)
        return {};
    // The camera serves this thread's events while it waits for its still:
    // commands that would drive it meanwhile wait for the still.
    ++m_stillsTaking;
    // An event handled in here may lead back into TakeStill. The counter allows for such nesting,
    // and only the call that brings it to 0 releases the waiting commands.
    cv::Mat still = taker->GrabStillImage();
    // They run after this still has reached whoever waits for it: one may
    // open a dialog of its own.
    if (--m_stillsTaking == 0 && !m_afterStill.empty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                std::vector<std::function<void()>> waiting;
                // Emptied before anything runs, so commands that get deferred again go into a
                // fresh list and not into the one being walked.
                waiting.swap(m_afterStill);
                // Each command asks again, because one before it may have begun another still; it
                // is then put back for the next round.
                for (const std::function<void()>& command : waiting)
                    if (!m_destroyed && !WhenNoStill(command))
                        command();
            },
            Qt::QueuedConnection);
    return still;
}

// True means the command was stored and the caller must not run it; false means no still is being
// taken and the caller runs it itself.
bool CLumicorDlg::WhenNoStill(std::function<void()> command)
{
    if (m_stillsTaking == 0)
        return false;
    m_afterStill.push_back(std::move(command));
    return true;
}

cv::Mat CLumicorDlg::AwaitStill(std::weak_ptr<ICameraController> camera)
{
    // Shared by both threads, because the posted function may run after the worker has given up
    // and returned.
    auto request = std::make_shared<StillRequest>();
    QMetaObject::invokeMethod(
        this,
        [this, request, camera] {
            {
                // The lock is held only for this look. Keeping it through TakeStill would stop the
                // worker from timing out.
                const std::lock_guard<std::mutex> guard(request->lock);
                if (request->abandoned)
                    return;
            }
            cv::Mat still = TakeStill(camera);
            // If the worker gave up in the meantime, the still is stored unread and freed with the
            // request.
            const std::lock_guard<std::mutex> guard(request->lock);
            request->still = std::move(still);
            request->done = true;
            request->arrived.notify_all();
        },
        Qt::QueuedConnection);
    // Its own reference keeps the queue, and with it the closing flag, alive for the whole wait.
    const std::shared_ptr<CaptureQueue> queue = m_capture;
    std::unique_lock<std::mutex> guard(request->lock);
    const auto deadline = std::chrono::steady_clock::now() + kStillWait;
    // Waiting releases the lock, so the GUI thread can deliver. The loop tests the state again
    // after every wake-up, including one without cause.
    while (!request->done && !queue->closing.load() && std::chrono::steady_clock::now() < deadline)
        request->arrived.wait_for(guard, kStillWaitSlice);
    // Decided under the lock, so a still that arrives right at the deadline is either taken here
    // or clearly abandoned. An empty matrix tells the caller there is none.
    if (!request->done) {
        request->abandoned = true;
        return {};
    }
    return std::move(request->still);
}

bool CLumicorDlg::CaptureIdle() const
{
    // Before the commands are set up there is no queue, and that counts as idle.
    return !m_capture || (!m_capture->busy && m_capture->pending.empty());
}

void CLumicorDlg::RequestCapture(CaptureKind kind)
{
    if (!m_capture || m_destroyed)
        return;
    // A request made during a capture is kept and not dropped; it starts when its turn comes.
    m_capture->pending.push_back(kind);
    StartNextCapture();
}

void CLumicorDlg::StartNextCapture()
{
    // At most one capture is under way. Once a piece of work is posted, busy ends this loop, and
    // the finished capture calls the function again.
    while (!m_capture->busy && !m_capture->pending.empty()) {
        auto work = std::make_shared<CaptureWork>();
        work->kind = m_capture->pending.front();
        m_capture->pending.pop_front();
        // Busy already: a name prompt inside may let another request in.
        m_capture->busy = true;
        // A request that cannot begin still reports its end, and the loop goes on to the next one.
        if (!BeginCapture(*work)) {
            m_capture->busy = false;
            emit captureEnded();
            continue;
        }
        QMetaObject::invokeMethod(
            m_capture->worker.get(),
            [this, work] {
                // Asked for on the worker, which may block while the GUI thread stays free to
                // serve the camera.
                if (work->grab.ready && work->grab.still)
                    work->grab.document.picture = AwaitStill(work->grab.stillCamera);
                RunCaptureWork(*work);
                // Back to the GUI thread, because the ending shows messages, adds tiles and
                // changes settings.
                QMetaObject::invokeMethod(
                    this,
                    [this, work] {
                        EndCapture(*work);
                        // Cleared only after EndCapture, so a request made while one of its
                        // message boxes is open waits in the queue.
                        m_capture->busy = false;
                        emit captureEnded();
                        StartNextCapture();
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }
}

void CLumicorDlg::PlayShutter()
{
    if (!settings.Play)
        return;
    // The working folder's sound, else the one beside the program.
    std::wstring path = kShutterSound;
    if (!FileExists(path))
        path = platform::Utf8ToWide(QCoreApplication::applicationDirPath().toStdString()) + L"/" + kShutterSound;
    platform::GetSoundPlayer().PlayAsync(path);
}

// False drops the request before the worker sees it, either silently or after a message shown
// here.
bool CLumicorDlg::BeginCapture(CaptureWork& w)
{
    const bool anyCamera = docCamera || portraitCamera || additionalCamera;
    w.merge = IsChecked(IDC_MERGE);
    w.onePdf = IsChecked(IDC_SAVE_PDF);
    w.multiTif = IsChecked(IDC_SAVE_TIF);
    // Without any tile the pictures are fitted to a square of 130 by 130.
    w.tileRect = tiles.empty() ? RECT{0, 0, 130, 130} : tiles.front()->m_Rect;
    switch (w.kind) {
    case CaptureKind::Capture:
        UpdateData(true);
        SaveNamingState();
        if (!anyCamera)
            return false;
        PlayShutter();
        // Pages meant for a merged or multi-page output get a temporary name; the output itself is
        // named later, in EndPlainCapture.
        w.base = w.merge || w.onePdf || w.multiTif ? MakeTempPageName(settings) : MakeCaptureFileName(settings);
        if (w.base.empty())
            return false;
        break;
    case CaptureKind::Pdf:
        if (!anyCamera)
            return false;
        // Each page here becomes a PDF of its own, which does not go together with collecting
        // pages, so the request is refused.
        if (w.merge || w.onePdf || w.multiTif) {
            platform::ShowMessage(messageTexts.singlePdf, L"", MB_OK | MB_ICONERROR);
            return false;
        }
        UpdateData(true);
        SaveNamingState();
        w.base = MakeCaptureFileName(settings, L"PDF");
        if (w.base.empty())
            return false;
        PlayShutter();
        break;
    case CaptureKind::Print: {
        // The document camera, and a mode that shows it.
        const int mode = settings.DeviceMode;
        if (!docCamera || !(mode == 0 || mode == 3 || mode == 4 || mode == 6))
            return false;
        // Without any printer there is nothing to copy to: say so before
        // taking the picture.
        if (!GetPrintDialog().HasPrinters()) {
            platform::ShowMessage(messageTexts.noPrinter, L"", MB_OK | MB_ICONERROR);
            return false;
        }
        UpdateData(true);
        SaveNamingState();
        PlayShutter();
        break;
    }
    }
    PrepareWaterMarkText(settings);
    // The cameras are read here, on the GUI thread; the worker only receives the result.
    w.grab = FetchGrab(settings, docCamera, portraitCamera, additionalCamera);
    UpdateData(true);
    w.save = settings;
    // Changed in the copy only, so the format chosen in the settings survives.
    if (w.kind == CaptureKind::Pdf)
        w.save.IMG_FORMAT = 0;
    w.language = settings.Language;
    return true;
}

void CLumicorDlg::EndCapture(CaptureWork& w)
{
    // Taken over before the closing check, so a new cut rectangle is kept even then.
    if (w.grabbed.mainCutRect)
        settings.CutRect = *w.grabbed.mainCutRect;
    // A closing window prints nothing more, and says nothing of a grab it
    // stopped waiting for.
    if (m_destroyed && (w.kind == CaptureKind::Print || w.grabbed.images.empty()))
        return;
    switch (w.kind) {
    case CaptureKind::Capture:
        EndPlainCapture(w);
        break;
    case CaptureKind::Pdf:
        EndPdfCapture(w);
        break;
    case CaptureKind::Print:
        EndPrint(w);
        break;
    }
}

bool CLumicorDlg::BarcodeOutputName(const CaptureWork& w, std::wstring& name)
{
    // Without a barcode there is no name to use; the caller stops on false and the capture number
    // does not advance.
    if (w.barcodes.empty()) {
        platform::ShowMessage(messageTexts.barcodeName, L"", MB_OK | MB_ICONERROR);
        platform::ShowMessage(messageTexts.saveFailed, L"", MB_OK | MB_ICONERROR);
        return false;
    }
    // Only the part after the last slash is replaced: "D:/scan/0007" with barcode 4711 becomes
    // "D:/scan/4711". A name without a slash is replaced as a whole.
    const std::size_t slash = name.rfind(L'/');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : name.substr(0, slash + 1);
    name = folder + platform::Utf8ToWide(w.barcodes.front());
    return true;
}

void CLumicorDlg::EndPlainCapture(CaptureWork& w)
{
    if (w.grabbed.images.empty() || w.saveResult != 0) {
        platform::ShowMessage(SaveFailedText(messageTexts, w.failure), L"", MB_OK | MB_ICONERROR);
        return;
    }
    const bool barcodeNaming = w.save.RECOGNIZE && !w.save.BARCODETOFILE;
    if (w.merge && !w.saved.empty()) {
        // The first capture opens the merge window and fixes the output name; later ones add their
        // pages to it.
        if (!mergeDlg) {
            std::wstring name = MakeCaptureFileName(settings);
            if (name.empty() || (barcodeNaming && !BarcodeOutputName(w, name)))
                return;
            auto* dlg = new CShowImageDlg(this, &mergedPath, w.language);
            dlg->m_Settings = settings;
            for (const std::wstring& file : w.saved)
                dlg->AddImage(file);
            dlg->m_OutputPath = name;
            mergeDlg = dlg;
            dlg->show();
            activateWindow();
        } else {
            for (const std::wstring& file : w.saved)
                mergeDlg->AddImage(file);
        }
        mergeDlg->update();
    }
    if ((w.onePdf || w.multiTif) && !w.saved.empty()) {
        // With both boxes ticked, PDF wins over TIF.
        const int mode = w.onePdf ? 0 : 1;
        for (std::size_t i = 0; i < w.saved.size(); ++i) {
            // Tested for each page, but the panel is made only for the first one; the pages after
            // it join the same output.
            if (!multiPageDlg) {
                std::wstring name = MakeCaptureFileName(settings);
                if (name.empty() || (barcodeNaming && !BarcodeOutputName(w, name)))
                    return;
                name += mode == 0 ? L".pdf" : L".tif";
                auto* panel = new CMultiPageDlg(this, mode, w.language);
                panel->m_Settings = settings;
                panel->m_OutputPath = name;
                multiPageDlg = panel;
                panel->show();
                // The whole output gets a single tile, which shows its first page.
                AddThumbnail(name, nullptr, 0, w.pictures[i]);
            }
            multiPageDlg->AddPage(w.saved[i]);
        }
    }
    if (!w.save.Merge && !w.save.PDFORTIF)
        for (std::size_t i = 0; i < w.saved.size(); ++i)
            AddThumbnail(w.saved[i], nullptr, 0, w.pictures[i]);
    // Advances by one for each capture, however many files it wrote, and not at all after one of
    // the early returns above.
    settings.INDEX += 1;
    counter += 1;
    UpdateData(false);
    // The result is ignored, so it does not matter if these files are not there.
    std::remove("tmp.bmp");
    std::remove("tmp.jpg");
}

void CLumicorDlg::EndPdfCapture(CaptureWork& w)
{
    if (w.grabbed.images.empty())
        return;
    if (w.saveResult != 0) {
        platform::ShowMessage(SaveFailedText(messageTexts, w.failure), L"", MB_OK | MB_ICONERROR);
        return;
    }
    // Comes before the failure message, so finished PDFs and pages left as images both get their
    // tiles.
    for (std::size_t i = 0; i < w.saved.size(); ++i)
        AddThumbnail(w.saved[i], nullptr, 0, w.pictures[i]);
    // The number advances only when every page became a PDF.
    if (w.pdfFailed) {
        platform::ShowMessage(SaveFailedText(messageTexts, w.failure), L"", MB_OK | MB_ICONERROR);
        return;
    }
    settings.INDEX += 1;
    counter += 1;
    UpdateData(false);
}

void CLumicorDlg::EndPrint(CaptureWork& w)
{
    const bool actualSize = settings.PrintType == 0 && settings.DeviceMode == 0;
    for (const cv::Mat& image : w.grabbed.images) {
        QImage picture;
        // An image that cannot be converted is left out and the next one is tried.
        if (!MatToImage(image, picture))
            continue;
        // Every image gets its own printer and dialog; cancelling one also ends the images after
        // it.
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(QString::fromStdWString(MakeTempPageName(settings)));
        // Like the copier it stands for, copy-print offers printers only.
        if (!GetPrintDialog().Run(printer, PrintTargets::PrintersOnly))
            return;
        QPainter painter;
        if (!painter.begin(&printer)) {
            platform::ShowMessage(messageTexts.noPrinter, L"", MB_OK | MB_ICONERROR);
            return;
        }
        const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
        // Starts at 0,0 because Qt places the painter's origin at the corner of the printable
        // area, not of the paper.
        const QRect area(0, 0, page.width(), page.height());
        // A resolution of 0 or less prints as the writers take it (96).
        const QRect size = PrintDestination(area, picture.size(), actualSize, printer.logicalDpiX(),
                                                printer.logicalDpiY(), EffectiveDpi(settings.XDPI),
                                                EffectiveDpi(settings.YDPI));
        // Centres the picture: an area 4800 wide and a picture 4000 wide leave 400 on each side.
        const QRect target((area.width() - size.width()) / 2, (area.height() - size.height()) / 2, size.width(),
                           size.height());
        painter.drawImage(target, picture);
        painter.end();
    }
}

void CLumicorDlg::WaitForCaptures()
{
    if (!m_capture)
        return;
    // Emptied first, so the end of the running capture finds nothing more to start.
    m_capture->pending.clear();
    // A worker waiting for a still stops waiting: the window may be closing
    // from inside that still's wait, which cannot end before this returns.
    m_capture->closing = true;
    // A capture in flight finishes; its end needs this thread's events.
    while (m_capture->busy)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Stops the thread's event loop and waits for it to end, since destroying a running QThread
    // aborts the program.
    m_capture->thread.quit();
    m_capture->thread.wait();
}
