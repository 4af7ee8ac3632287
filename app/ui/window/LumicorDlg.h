#pragma once
// The main window: the program's one top-level window. It holds the master
// settings record, owns the three camera controllers, the thumbnail tiles
// and the modeless child dialogs, starts the program (OnInitDialog) and
// serves every command of the operator. Its controls carry their dialog ids
// as object names ("button1018", "static1007"); the ids are ControlId.
//
// Everything runs on the GUI thread. Worker threads reach a camera through
// a std::weak_ptr of its slot and report by posted platform messages, which
// event() routes by number.
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QImage>

#include <opencv2/core/mat.hpp>

#include "app/CameraSeams.h"
#include "app/MainTexts.h"
#include "app/ui/dialogs/ContinuousShootDlg.h"  // WM_CONTINUOUS_SHOOT
#include "app/ui/settings/SettingsPage.h"
#include "foundation/SettingsRecord.h"
#include "platform/Messages.h"
#include "platform/WinTypes.h"

class CBrandInfo;
class COCRProgressDlg;
class DeviceEventSource;
class DeviceMonitor;
class CFxButton;
class CMultiPageDlg;
class CMyComboBox;
class CShowImageDlg;
class CSplashDlg;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QSlider;
class ThumbnailTile;
namespace platform {
class LocalMessageServer;
}
struct CaptureWork;
struct CaptureQueue;
enum class CaptureKind : int { Capture, Pdf, Print };

// The program's messages that the main window receives.
constexpr unsigned WM_RESET_COUNTER = WM_USER + 51;
constexpr unsigned WM_ORIENTATION_RESULT = WM_USER + 52;
constexpr unsigned WM_CALIBRATE_DPI = WM_USER + 54;
constexpr unsigned WM_QUERY_CAMERA_SERVER = WM_USER + 85;
// The camera server's answer that the camera is free.
constexpr std::int64_t kCameraServerFree = 51;
// Another program asks for the shared image text (answer 2: no mapping, 0
// otherwise); the window titled kImageWindowTitle is told it is there.
constexpr unsigned WM_SHARE_IMAGE_PATH = WM_USER + 256;
constexpr unsigned WM_IMAGE_PATH_READY = WM_USER + 257;
constexpr const wchar_t* kImageWindowTitle = L"Image";
// The shared-memory object the other program makes for that text.
constexpr const char* kImageMappingName = "/LumicorImageDataMap";
// Sent at exit to the teaching-assistant program.
constexpr unsigned WM_ASSISTANT_EXIT = WM_USER + 1000;

// What the window is built on; tests give fakes.
struct LumicorServices {
    std::shared_ptr<ICameraFactory> cameras;
    std::unique_ptr<IVideoDevice> videoDevice;
    // The folder of "data.dat", ending in '/'.
    std::wstring moduleFolder;
    // How long start-up waits for the camera server's answer.
    std::chrono::milliseconds serverBound{2000};
    // What the settings pages use (the image page's discovery, the folder
    // chooser); the window fills in its calibration.
    SettingsPageServices settingsPages;
    // The device-change events; null: udev's "video4linux" events.
    std::function<std::unique_ptr<DeviceEventSource>()> deviceEvents;
    // The application's shared image text (CLumicorApp::sharedImageText);
    // null: empty.
    const std::wstring* sharedImageText = nullptr;
    // How long exit waits for the teaching assistant to take its notice.
    std::chrono::milliseconds assistantBound{2000};
    // The orientation thread's character template; empty: the program's
    // "OCR_RLDA_LN_Gra.tpl" beside the executable.
    std::string orientationTemplate;
    // Makes the text-recognition dialog (parent, language, mode); null: the
    // program's COCRProgressDlg.
    std::function<std::unique_ptr<COCRProgressDlg>(QWidget*, int, int)> makeOcrDialog;
    // Where the recording dialog loads libEncodra.so; empty: beside the program.
    std::string recordEngineFolder;
};

// The program's own: the system's cameras and discovery, "data.dat" beside
// the executable.
LumicorServices SystemServices();

class CLumicorDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId : int {
        IDC_SYSTEM_PARAM = 1041,
        IDC_VIDEO_PARAM = 1003,
        IDC_EXIT = 1005,
        IDC_ROTATE_LEFT = 1011,
        IDC_ROTATE_180 = 1008,
        IDC_ROTATE_RIGHT = 1010,
        IDC_SWITCH = 1032,
        IDC_BROWSE = 1033,
        IDC_OCR = 1034,
        IDC_COPY = 1023,
        IDC_CAPTURE_PDF = 1024,
        IDC_CAPTURE = 1018,
        IDC_FOCUS = 1081,
        IDC_RECORD = 1083,
        IDC_CONTINUOUS = 1085,
        IDC_PREVIEW = 1007,
        IDC_STATIC_HIDDEN1 = 1078,
        IDC_STATIC_HIDDEN2 = 1157,
        IDC_EXPOSURE_SLIDER = 1042,
        IDC_EXPOSURE_EDIT = 1043,
        IDC_EXPOSURE_LABEL = 1106,
        IDC_AUTO_EXPOSURE = 1056,
        IDC_GROUP_VIDEO = 1051,
        IDC_GROUP_NAMING = 1052,
        IDC_GROUP_TRIM = 1053,
        IDC_GROUP_COLOR = 1012,
        IDC_FIXED_PREFIX = 1058,
        IDC_TIME_NAMING = 1057,
        IDC_FREE_NAMING = 1089,
        IDC_PREFIX_LABEL = 1108,
        IDC_PREFIX_COMBO = 1099,
        IDC_PLUS_LABEL = 1109,
        IDC_COUNTER = 1060,
        IDC_NO_TRIM = 1045,
        IDC_AUTO_TRIM = 1046,
        IDC_CUSTOM_TRIM = 1047,
        IDC_COLOR = 1013,
        IDC_GRAY = 1014,
        IDC_BLACK_WHITE = 1015,
        IDC_INVERT = 1077,
        IDC_MERGE = 1035,
        IDC_SAVE_PDF = 1036,
        IDC_SAVE_TIF = 1037,
        IDC_BARCODE = 1048,
    };

    // The fifteen skinned buttons in member order.
    static const std::array<int, 15> kButtonOrder;

    explicit CLumicorDlg(LumicorServices services, QWidget* parent = nullptr);
    ~CLumicorDlg() override;

    // Start-up: runs the start-up steps to the first live picture; the
    // focus nudge and the settle wait go on in single-shot timers, after
    // which the rest of the steps run and startupFinished() is emitted.
    // False when start-up ended at an error (no camera found, the camera
    // server holds the camera, no camera runs). A start-up that asked to
    // quit closes the window once it has ended.
    bool OnInitDialog();
    bool StartupDone() const { return m_startupDone; }
    bool QuitRequested() const { return m_quit; }
    // Start-up, the modal loop, then DestroyWindow. Always 0.
    int DoModal();
    // Exit clean-up: stores the naming state and the document camera's
    // rotation, saves "Sys.ini" and releases the controllers. Runs once.
    void DestroyWindow();

    // Moves the members to the controls (false) or reads and checks them
    // (true; false when a control holds a bad value, the members then keep
    // what the exchange had not reached).
    bool UpdateData(bool saveAndValidate = true);
    SettingsRecord GetSettings() const { return settings; }
    // "Sys.ini" in the user's folder, loaded; CurrentFolder made. False when
    // a folder cannot be made.
    bool LoadConfiguration();
    // Recordings a killed run left hidden in the recording folders are given
    // visible names (RecoverKilledRecordings) and told once, in the window's
    // language, naming each.
    void TellRecoveredRecordings();
    void DeleteController(std::shared_ptr<ICameraController>& controller);

    // Display modes; true when the mode was established.
    bool ShowDocumentCamera();
    bool ShowPortraitCamera();
    bool ShowAdditionalCamera();
    bool ShowDocumentAndPortrait();
    bool ShowDocumentAndAdditional();
    bool ShowPortraitAndAdditional();
    bool ShowAllCameras();
    bool ShowMode(int mode);
    void OnBnClickedSwitch();
    void UpdateTrimButtons();
    void UpdatePreviewWatermark(ICameraController* camera, RECT frame);

    // Camera view controls.
    void OnBnClickedRotateRight();
    void OnBnClickedRotate180();
    void OnBnClickedRotateLeft();
    void OnHScroll();
    void OnBnClickedAutoExposure();
    void OnBnClickedAutoFocus();
    void OnBnClickedVideoParam();
    void OnShowPinProperties();
    void OnBnClickedColor();
    void OnBnClickedGray();
    void OnBnClickedBlackWhite();
    void OnBnClickedInvert();
    void OnBnClickedNoTrim();
    void OnBnClickedAutoTrim();
    void OnBnClickedCustomTrim();

    // File naming.
    void OnBnClickedFixedPrefix();
    void OnBnClickedTimeNaming();
    void OnBnClickedFreeNaming();
    void OnEnChangeCounter();
    void SaveNamingState();
    void OnResetCounter();
    // Splits list at '|' and appends the entries; false at the first empty
    // entry (the entries before it stay) and for an empty list.
    static bool FillPrefixList(const std::wstring& list, std::vector<std::wstring>& entries);

    void OnBnClickedExit();

    // Continuous shooting: one dialog at a time, on the mode's camera,
    // placed over the bottom of the preview.
    void OnBnClickedContinuousShoot();
    void ShowContinuousShoot();
    // Closes the continuous-shooting dialog, its thread joined; before any
    // controller it may use goes. Nothing when none is open.
    void CloseContinuousShoot();

    // Messages from other programs, served under the window's title from
    // the end of start-up until DestroyWindow.
    void StartMessageServer();
    // Writes the shared image text into "/LumicorImageDataMap" and tells the
    // window "Image": 2 when the mapping cannot be opened, else 0.
    std::int64_t OnShareImagePath(WPARAM wParam, LPARAM lParam);
    // Closes the mapping's descriptor (after the window has gone).
    void ReleaseMapping();
    // Capture commands (CaptureCommands.cpp). A capture, capture to PDF or
    // copy-print is a request: requests queue and each starts when the one
    // before it has ended. A request grabs on the GUI thread, then takes the
    // still, processes and saves on the capture worker, and ends back here
    // (boxes, dialogs, tiles, counter), after which captureEnded() is emitted.
    void OnBnClickedCapture();
    void OnAccelCapture();
    void OnBnClickedCapturePdf();
    void OnBnClickedCopy();
    void CaptureToPdf();
    void CopyPrint();
    // The middle key by KEYFUNC: 0 copy-print, 1 flips the barcode box
    // without its handler.
    void OnAccelMiddleKey();
    LRESULT OnContinuousShoot(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeviceCaptureKey(WPARAM wParam, LPARAM lParam);
    // The finished images of the current display mode, grabbed and processed
    // on the calling (GUI) thread; empty when nothing could be grabbed. The
    // caller prepares the watermark text first.
    std::vector<cv::Mat> GrabImages();
    // True when no capture request runs or waits.
    bool CaptureIdle() const;
    // GUI thread: the camera's still, empty when it is gone or the still
    // timed out. The camera serves this thread's events while it waits;
    // commands that would drive a camera meanwhile wait for the still.
    cv::Mat TakeStill(const std::weak_ptr<ICameraController>& camera);
    // True when a still is being taken: command then runs once it has come
    // (the caller returns). False: nothing kept, the caller goes on.
    bool WhenNoStill(std::function<void()> command);

    // Output modes (OutputModes.cpp): the check boxes 1035-1037 and 1048.
    void OnBnClickedMergeImage();
    void OnBnClickedSavePdf();
    void OnBnClickedSaveTif();
    void OnBnClickedBarcode();
    LRESULT OnMergeDialogClosed(WPARAM wParam, LPARAM lParam);
    LRESULT OnMultiPageClosed(WPARAM wParam, LPARAM lParam);

    // The thumbnail strip (ThumbnailStrip.cpp). Puts a saved file into the
    // next tile: kind 0 shows picture when given (already tile-sized), else
    // the file shownFrom (when not null), else path; kind 1 the document
    // placeholder. path is what the tile opens.
    void AddThumbnail(const std::wstring& path, const wchar_t* shownFrom, int kind,
                      const QImage& picture = QImage());
    // Files added to the strip since the window started.
    unsigned ThumbnailCount() const { return m_thumbnailCount; }
    void OnMouseMove(QPoint point);
    void OnLButtonDown(QPoint point);
    void OnLButtonUp(QPoint point);
    void OnRButtonDown(QPoint point);
    LRESULT OnThumbnailClick(WPARAM index, LPARAM button);
    void OnMenuOpenFile();
    void OnMenuDeleteFile();
    void OnBnClickedBrowseImages();
    // No program opened path: a message naming it and its folder.
    void OnOpenFailed(const std::wstring& path);
    // Shows the tile menu at a screen point; answers the chosen action or
    // null. Tests replace it.
    std::function<QAction*(QMenu& menu, QPoint at)> execMenu;
    // The logo's link (http or https only).
    QString logoLink;

    // Text recognition (RecognizeText.cpp): the largest document of the
    // document camera's frame, through the OCR dialog, to a text document;
    // the counter rises whatever the dialog's outcome. Nothing without the
    // document camera on screen, a name or a document.
    void OnBnClickedOcr();
    void RecognizeText();
    // Recording (RecordCommand.cpp): one camera through the recording dialog
    // over the preview; refused unless one camera is shown (or modes 3 and 4
    // with picture in picture) and over 1600 x 1200. A recording made gets a
    // tile with the camera's picture; the dialog's settings become the
    // settings; the counter rises whatever the dialog's outcome.
    void OnBnClickedRecord();
    void RecordVideo();

    // The settings command: the settings dialog on a copy of the settings;
    // after OK the copy becomes the settings, what changed is applied to the
    // running cameras and "Sys.ini" is saved.
    void OnBnClickedSystemParam();
    void ShowSystemSettings();
    // Measures an ID-1 card under the document camera; true when a DPI was
    // found and kept in calibratedDpi (saved as REFDPI by the next OK).
    bool CalibrateDpi();
    // A video device came or went: drops every controller when the document
    // camera is gone, rebuilds them when it is back. Always true.
    bool OnDeviceChange();
    // Starts listening to device changes (once; logged when udev is missing).
    void StartDeviceMonitor();
    // The orientation thread: started when none runs (one that ended by
    // itself is joined first); stopped by a stop request and a join, which
    // returns within one cycle. Both do nothing when there is nothing to do.
    void StartOrientationThread();
    void StopOrientationThread();
    bool OrientationThreadRunning() const { return m_orientationThread.joinable(); }
    // WM_ORIENTATION_RESULT: (1, angle) turns the document camera back by the
    // text's angle; (0, 0) joins a thread that has ended by itself.
    void OnOrientationResult(WPARAM wParam, LPARAM lParam);

    // The control with that id; null when there is none.
    QWidget* Control(int id) const;
    QAbstractButton* ButtonControl(int id) const;
    CFxButton* SkinnedButton(int id) const;
    bool IsChecked(int id) const;
    void CheckControl(int id, bool checked);
    void EnableControl(int id, bool enabled);

    // The record, in the order the window has always kept it.
    MessageTexts messageTexts;
    std::wstring copyrightText;
    SettingsRecord settings;
    QPointer<QDialog> continuousDlg;
    QPointer<CShowImageDlg> mergeDlg;
    QPointer<CMultiPageDlg> multiPageDlg;
    QIcon icon;
    int docRotation = 0;
    int portraitRotation = 0;
    int additionalRotation = 0;
    RECT previewRect;
    RECT docDisplayRect;
    int menuTileIndex = -1;
    QPoint lastMousePoint;
    std::shared_ptr<ICameraController> docCamera;
    std::shared_ptr<ICameraController> portraitCamera;
    std::shared_ptr<ICameraController> additionalCamera;
    std::vector<std::unique_ptr<ThumbnailTile>> tiles;
    std::unique_ptr<ThumbnailTile> logoTile;
    std::wstring mergedPath;
    float shootInterval = 5.0f;
    int exposureValue = 0;
    QSlider* exposureSlider = nullptr;
    CMyComboBox* prefixCombo = nullptr;
    unsigned counter = 0;
    int namingType = 0;
    float calibratedDpi = -1.0f;
    std::unique_ptr<IVideoDevice> videoDevice;
    // The shared-memory object's descriptor while the name leads to it (-1
    // otherwise), and the view while a request writes it.
    int mappingHandle = -1;
    void* mappingView = nullptr;

    // Counter values above this are refused ("Enter a positive integer."):
    // INDEX is an int.
    static constexpr unsigned kCounterMax = 2147483647u;
    // The text line at the bottom before any branding is applied.
    static const wchar_t* const kCopyrightTemplateText;

signals:
    void startupFinished();
    void captureEnded();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildControls();
    void ConnectControls();
    // Start-up steps up to the first picture; false at an error that ends it.
    bool StartupToFirstPicture(CBrandInfo& brand);
    // Discovery fills the three camera slots with their types, ids, MJPG
    // support and frame sizes; false, after telling the user and asking to
    // quit, when no slot holds a camera.
    bool DiscoverCameras();
    // The naming controls (prefix list, counter) from the settings.
    void LoadNamingControls();
    void SetUpDocumentCamera();
    std::shared_ptr<ICameraController> SetUpSideCamera(const CameraSettings& slot);
    void FocusNudgeThenSettle();
    void SettleThenFinish();
    void FinishStartup();
    void EndStartup();
    void ConfigureSkinnedButtons();
    void CreateTiles(const CBrandInfo& brand);
    void SetUpExposure();
    // The exposure controls each display mode leaves behind.
    void SetModeExposureControls(int mode);
    // The camera the view controls act on in the current mode, with its
    // rotation; null when the mode's camera is absent.
    ICameraController* CurrentCamera(int** rotation = nullptr);
    void Rotate(int step);
    void RotateCamera(ICameraController* camera, int& rotation, int step);
    // Stops a camera and hides its display; nothing for null.
    static void StopAndHide(ICameraController* camera);
    // Sets the display rectangle and moves the display there.
    static void Place(ICameraController* camera, const RECT& rect);
    void RefreshWatermark(ICameraController* camera);
    bool ShowSingle(std::shared_ptr<ICameraController>& shown, int mode, ICameraController* other1,
                    ICameraController* other2);
    bool ShowDocumentAndSecond(int mode, ICameraController* second, ICameraController* third,
                               const CameraSettings& secondSlot);
    void SetColorMode(int color);
    void SetNamingType(int type);
    void RequestQuit();
    // Qt's own dialogs and buttons in the language (a line on standard
    // error when Qt has no catalogue for it).
    void SpeakLanguage(int language);
    // Capture requests (CaptureCommands.cpp).
    void RequestCapture(CaptureKind kind);
    void StartNextCapture();
    // The GUI half before the worker: false when the request stops there.
    bool BeginCapture(CaptureWork& work);
    void EndCapture(CaptureWork& work);
    void EndPlainCapture(CaptureWork& work);
    void EndPdfCapture(CaptureWork& work);
    void EndPrint(CaptureWork& work);
    void WaitForCaptures();
    // Capture worker: the still TakeStill takes on the GUI thread, awaited
    // within a bound; empty when it did not come or the window closes.
    cv::Mat AwaitStill(std::weak_ptr<ICameraController> camera);
    void SetUpCaptureCommands();
    // Output-mode names: the folder part of name + the first kept barcode;
    // false (after the two boxes) when the job kept none.
    bool BarcodeOutputName(const CaptureWork& work, std::wstring& name);
    void PlayShutter();
    void SwitchPageMode(int box, int otherBox, int mode);

    LumicorServices m_services;
    std::map<int, QWidget*> m_controls;
    std::unique_ptr<CSplashDlg> m_splash;
    bool m_startupRunning = false;
    bool m_startupDone = false;
    bool m_quit = false;
    bool m_destroyed = false;
    // The document camera reports an exposure range: the exposure controls
    // can be on.
    bool m_exposureRange = false;
    // Start-up has filled the naming members (prefix, counter, type), and
    // has put the saved state into the controls and the camera's rotation;
    // the exit stores only what was loaded.
    bool m_namingLoaded = false;
    bool m_stateRestored = false;
    std::unique_ptr<DeviceMonitor> m_deviceMonitor;
    std::unique_ptr<platform::LocalMessageServer> m_messageServer;
    std::shared_ptr<CaptureQueue> m_capture;  // shared: its type is complete only in CaptureCommands.cpp
    // Stills being taken (nested in this thread's event loop), and the
    // commands that wait for them.
    int m_stillsTaking = 0;
    std::vector<std::function<void()>> m_afterStill;
    unsigned m_thumbnailCount = 0;
    // The orientation thread and the flag it sets before its (0, 0).
    static void OrientationThreadProc(std::stop_token stop, QObject* window,
                                      std::weak_ptr<ICameraController> camera, std::string templatePath,
                                      std::shared_ptr<std::atomic<bool>> ended);
    std::jthread m_orientationThread;
    std::shared_ptr<std::atomic<bool>> m_orientationEnded;
};
