#pragma once
// Camera discovery: which cameras are attached for the three camera slots of
// the settings (document, portrait and additional camera), the type code of
// each (camera/discovery/CameraModels.h), and the frame sizes and defaults
// offered for each slot (camera/discovery/ResolutionTables.h).
//
// A camera is found by its USB vendor and product id in the slot's table; its
// type is told by the Sharpness range its firmware reports, asked through a
// temporary video source. When no listed document camera is attached, the
// camera module's network scan may answer with a camera (type 100).
//
// One thread uses an instance (the GUI thread); every call blocks until done.
// Each instance lists the attached cameras on its first find call and keeps
// that list while it holds an entry, so a camera plugged in later is seen by
// a new instance only.
//
// The device log: every instance counts as one opener of the process-wide
// CDeviceLog in $TMP/VideoDeviceLog while it lives.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "camera/capture/VideoNodes.h"
#include "camera/discovery/CameraModels.h"
#include "camera/discovery/ResolutionTables.h"

class CVideoBaseClass;

// One attached capture device, in the system's numbering order. Ids are
// upper case; empty for a device that is not on USB.
struct DeviceEntry {
    std::wstring Vid;
    std::wstring Pid;
};

// One entry of a slot's resolution list.
struct ResolutionItem {
    int Width = 0;   // pixels
    int Height = 0;  // pixels
    // 1: the camera reported the size and no model table names it; 0: a model
    // table names it, whether or not the camera reported it.
    unsigned char CameraOnly = 0;
    int PixelCount = 0;  // Width x Height; the sort key
};

class CVideoDevice {
public:
    // Wide-character buffers the find calls fill: four id characters and a
    // terminator; a name of at most 15 characters and a terminator.
    static constexpr int IdBufferLength = 5;
    static constexpr int NameBufferLength = 16;

    // What discovery works through; an empty member takes its default.
    struct Options {
        // A temporary source that answers for the first attached camera with
        // these ids (GetVideoProcAmpRange included) without capturing; null
        // counts as a camera that cannot be asked.
        std::function<std::unique_ptr<CVideoBaseClass>(const std::wstring& vid, const std::wstring& pid)>
            makeSource;
        // The attached capture devices in the system's numbering order.
        std::function<std::vector<camdev::VideoNode>()> enumerateNodes;
        // The camera module's network scan: 0 when it ran (the camera's address
        // in name, at most capacity characters with the terminator, when one
        // answered; name untouched otherwise), 3 module missing, 4 an entry
        // point missing.
        std::function<int(wchar_t* name, int capacity)> scanModule;
    };
    static Options DefaultOptions();

    CVideoDevice();  // the defaults
    explicit CVideoDevice(Options options);
    ~CVideoDevice();
    CVideoDevice(const CVideoDevice&) = delete;
    CVideoDevice& operator=(const CVideoDevice&) = delete;

    // Fill the slot's type code (-1 none; 100 the camera module's network
    // camera, document slot only), ids and, for the document slot, the network
    // camera's address, cut to the buffer lengths above; ids stay empty unless
    // a table row was found. Null buffers are skipped. Always 0: callers judge
    // by the type code.
    int FindDOCDevice(int& deviceType, wchar_t* vid, wchar_t* pid, wchar_t* name);
    int FindPORDevice(int& deviceType, wchar_t* vid, wchar_t* pid);
    int FindADVDevice(int& deviceType, wchar_t* vid, wchar_t* pid);

    // The camera offers MJPG frames. False for 0AC8:3421 without asking it.
    bool CameraSupportsMjpg(const wchar_t* vid, const wchar_t* pid);
    // The ids are 0AC8:3421 and that camera is attached.
    bool HasVid0AC8Pid3421(const wchar_t* vid, const wchar_t* pid);

    // The camera module's network scan into name (capacity wide characters;
    // the address is cut to fit and terminated). 0 when the scan ran (name
    // untouched when no camera answered), 3 module missing, 4 entry point missing.
    int ScanKoltDevice(wchar_t* name, int capacity);

    // Rebuild the slot's list: the sizes the camera reports (of its MJPG
    // stream when supportsMjpg, else of YUY2), once each, then the model
    // sizes of the slot's table, largest first. A camera that reports no
    // usable size gets an empty list.
    void GetDOCResolutionList(int deviceType, const wchar_t* vid, const wchar_t* pid, bool supportsMjpg);
    void GetPORResolutionList(int deviceType, const wchar_t* vid, const wchar_t* pid, bool supportsMjpg);
    void GetADVResolutionList(int deviceType, const wchar_t* vid, const wchar_t* pid, bool supportsMjpg);

    // Copies item index of list and answers true; for an index outside the
    // list (or no list) sets the sizes to 0 and cameraOnly to true and
    // answers false.
    static bool GetResolutionItem(int index, const std::vector<ResolutionItem>* list, int& width, int& height,
                                  int& pixelCount, bool& cameraOnly);

    // The document camera's default size and DPI (both DPI outputs alike);
    // all four left as they were for a type and pair without a default.
    void GetDefaultDOCResolution(int deviceType, const wchar_t* vid, const wchar_t* pid, int& width, int& height,
                                 int& xDpi, int& yDpi);
    // The portrait or additional camera's default size; -1 x -1 for a type
    // without one.
    void GetDefaultResolution(int deviceType, const wchar_t* vid, const wchar_t* pid, int& width, int& height);

    // Null until the slot's list is first built. Read directly by the device
    // settings page.
    std::unique_ptr<std::vector<ResolutionItem>> DocumentList;
    std::unique_ptr<std::vector<ResolutionItem>> PortraitList;
    std::unique_ptr<std::vector<ResolutionItem>> AdditionalList;

private:
    void EnumerateDevices();
    void EnsureDeviceList();
    bool HasDevice(const std::wstring& vid, const std::wstring& pid) const;
    // The first row of the table that is attached; false, ids untouched, for none.
    bool FindInTable(std::span<const camdev::CameraIds> table, std::wstring& vid, std::wstring& pid);
    int FindCameraDevice(std::span<const camdev::CameraIds> table, int& deviceType, wchar_t* vid, wchar_t* pid);
    int DetectType(camdev::CameraRole role, const std::wstring& vid, const std::wstring& pid);
    void BuildResolutionList(std::unique_ptr<std::vector<ResolutionItem>>& list, const wchar_t* vid,
                             const wchar_t* pid, bool supportsMjpg, std::span<const camdev::FrameSize> modelSizes,
                             bool sort);

    std::unique_ptr<std::vector<DeviceEntry>> DeviceList;  // null until the first find call
    Options m_options;
};
