#pragma once
// The application's settings and the run-time state that travels with them.
// A plain value type: copies are independent, nothing is shared.
#include <cstdint>
#include <string>

// One camera slot (document, portrait or additional camera).
struct CameraSettings {
    // -1 no camera, 100 a camera of the camera-module library, otherwise the
    // model class of the camera. Slot 0 is stored as [Device] Type.
    int DeviceType = -1;
    std::wstring Vid;          // USB vendor id, four hex digits
    std::wstring Pid;          // USB product id, four hex digits
    std::wstring DeviceName;
    int Tuning1 = 0;
    // Configured frame size; 0 or less means none chosen (the model's default applies).
    int FrameWidth = 0;
    int FrameHeight = 0;
    int Tuning2 = 0;
    int Tuning3 = 0;
    int XDpi = 96;
    int YDpi = 96;
    float Tuning4 = 200.0f;
    float Tuning5 = 200.0f;
    bool SupportsMjpg = false;
    bool Flag1 = false;
    // The slot's camera is the model with vendor id 0AC8 and product id 3421.
    bool IsVid0AC8Pid3421 = false;
    bool Flag2 = false;
    int Tuning6 = 0;
    int Tuning7 = 0;
    int Tuning8 = 0;
    int Tuning9 = 0;
    int Tuning10 = 0;
    // Start-up sets -5 here when discovery of the slot reports an error.
    int DiscoveryTuning = -4;
    int Tuning11 = 0;
    int Tuning12 = 0;
    int Tuning13 = 10;
    float Tuning14 = 0.03f;
    int Tuning15 = 60;
    int Tuning16 = 0;
    std::uint16_t Tuning17 = 256;
    bool Tuning18 = false;
};

struct SettingsRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const SettingsRect&, const SettingsRect&) = default;
};

// Local time of the last watermark preparation.
struct WaterMarkTimeFields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Fields are named after the "Sys.ini" keys that store them. Fields that the
// loader always fills start with the value an empty settings file gives them;
// the others keep the constructor values below (JPGQuality 80, XDPI 96, ...),
// which a never-loaded record reports.
struct SettingsRecord {
    CameraSettings DocCamera;          // [Device] Type, [IMAGE] DocCamWidth/DocCamHeight
    CameraSettings PortraitCamera;     // [IMAGE] PorCamWidth/PorCamHeight
    CameraSettings AdditionalCamera;   // [IMAGE] AdvCamWidth/AdvCamHeight
    int DeviceMode = 0;                // display mode 0..6, changed only by the main window
    int Exposure = -3;
    bool AutoExposure = true;
    int ROTATION = 0;                  // 0, 90, 180 or 270 after loading
    int COLOR = 0;                     // 0 colour, 1 grey, 2 black and white, 3 inverted
    std::wstring PREFIX = L"IMG";
    std::wstring PRECHOOSE;            // prefixes offered to the user, '|'-separated
    std::wstring SpareText;
    int INDEX = 0;                     // counter of naming type 0
    int TypeofImageName = 1;           // 0 prefix and counter, 1 date and time, 2 typed by the user
    int CUTPAGETYPE = 0;               // 0 none, 1 automatic, 2 CutRect
    SettingsRect DocumentRect{0, 0, 100, 100};
    SettingsRect PortraitRect{0, 0, 100, 100};
    SettingsRect CutRect;              // custom trim rectangle in image pixels
    int Merge = 0;
    int SpareInt = 0;
    int RECOGNIZE = 0;
    int PDFORTIF = 0;                  // 0 none, 1 multi-page TIFF, 2 one PDF
    int fps = 15;
    int BitRate = 115200;
    std::wstring Decoder;
    std::wstring Audio;
    // Resolution written into saved images; -1 when not chosen yet. Writers
    // and printing read it through EffectiveDpi.
    int XDPI = 96;
    int YDPI = 96;
    float REFDPI = -1.0f;              // calibrated reference resolution; not positive = none
    int JPGQuality = 80;
    int CutLeft = 0;
    int CutTop = 0;
    int CutRight = 0;
    int CutBottom = 0;
    int IMG_FORMAT = 0;                // 0..8
    int VDO_FORMAT = 0;                // 0..3, 3 is MP4
    int DateMark = 0;
    int Custom = 0;
    int Verification = 0;
    std::wstring WaterMarkName;        // [WaterMark] Name; may hold "\r\n" line breaks
    WaterMarkTimeFields WaterMarkTime;
    std::wstring WaterMarkDateText;
    std::wstring WaterMarkCode;        // eight-character check code
    std::wstring WaterMarkText;        // the composed watermark
    int WaterMarkPosition = 4;
    int WaterMarkSize = 256;
    int WaterMarkTransparency = 50;
    int WaterMarkColor = 255;          // Windows RGB value, red in the low byte
    int WaterMarkPreview = 0;
    int DATEFOLDER = 1;
    std::wstring FOLDPATH;
    int SHADOW = 0;
    int DEFORMATION = 0;
    int BarcodeSubFolder = 0;          // set by the settings dialog only; never stored
    bool ISMUTICUTPAGE = false;
    int BARCODETOFILE = 0;
    int DOCCHECK = 0;
    int SRC = 1;
    int NoiseSize = 1;
    int ENGOCR = 0;
    std::wstring CurrentFolder;        // where captures are saved (FOLDPATH plus the day's folder)
    int SecondCut = 0;
    std::wstring SecondCutPara;
    bool CHANNELS = false;
    int PrintType = 0;                 // [PRINT] TYPE
    int MJPGMODE = 0;
    int Play = 1;
    int TwoImagesInOne = 1;            // [IMAGE] 2IMAGEIN1
    int KEYFUNC = 0;
    bool StillCapture = false;
    int DeviceModel = -1;
    bool ExtraInfoEnabled = false;
    std::wstring ExtraInfo;
    std::wstring Caption;              // [ArchivonQt] Caption, read only
    int Language = 0;                  // [Language] Current: 0 simplified Chinese, 1 traditional, 2 English
    int SettingsPageIndex = 0;
    std::wstring IniPath;              // set by EnsureSettingsFile
};

// The resolution to use for a stored XDPI or YDPI: 96 when the value is below
// 1 (an empty settings file gives -1). Every writer and the printing use it.
constexpr int EffectiveDpi(int dpi)
{
    return dpi < 1 ? 96 : dpi;
}
