/*
 * Finds the camera of each slot and builds the slot's resolution list. A find call makes sure the
 * attached devices are listed, picks the first row of the slot's table that is attached and has
 * DetectType ask that camera for its type; type and ids are then the keys of the resolution calls.
 * All three lists go through BuildResolutionList, which joins the sizes a camera reports with its
 * model sizes. Devices are reached through the three functions in m_options, so replacing them
 * redirects the queries. DeviceList is the state the find calls share.
 */
#include "camera/discovery/VideoDevice.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "camera/VideoBaseClass.h"
#include "camera/capture/DeviceAccess.h"
#include "camera/capture/USBCamra.h"
#include "camera/discovery/KoltScan.h"
#include "foundation/DeviceLog.h"
#include "platform/Folders.h"

namespace {

using camdev::CameraRole;

// Lines of the device log entries, as the log's readers know them.
constexpr int kLogLineConstructed = 93;
constexpr int kLogLineDestroyed = 151;

// What a range query's outputs hold when the source leaves them alone.
constexpr long kRangePreset = -1024;

// Room for any address the module reports (20 bytes of text).
constexpr int kScanBufferLength = 64;

// The list of each slot is sorted below these type codes: every code that
// discovery produces.
constexpr int kDocumentSortLimit = 301;
constexpr int kCameraSortLimit = 400;

std::wstring Text(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

// Ids are compared exactly with the upper-case ids of the tables, so EnumerateDevices passes them
// through here before storing them.
std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

// At most capacity - 1 characters and the terminator.
void CopyCut(const std::wstring& text, wchar_t* out, int capacity)
{
    if (!out || capacity < 1)
        return;
    // The unsigned conversion is sound only because capacity is at least 1 here. Four id
    // characters fit a buffer of 5 with the terminator; a fifth would be dropped.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
    std::copy_n(text.data(), n, out);
    out[n] = L'\0';
}

bool IsVid0AC8Pid3421(const std::wstring& vid, const std::wstring& pid)
{
    return vid == camdev::kVid0AC8Pid3421.vid && pid == camdev::kVid0AC8Pid3421.pid;
}

// A driver may report sizes that no list can show; their pixel count must
// also fit the item.
bool UsableSize(int width, int height)
{
    // The product is formed in 64 bits, since 65536 x 65536 would overflow an int before it could
    // be compared. What passes here can be multiplied as int by the caller.
    return width > 0 && height > 0 && static_cast<long long>(width) * height <= INT_MAX;
}

std::vector<ResolutionItem>::iterator FindSize(std::vector<ResolutionItem>& list, int width, int height)
{
    return std::find_if(list.begin(), list.end(),
                        [&](const ResolutionItem& item) { return item.Width == width && item.Height == height; });
}

void AddModelResolution(std::vector<ResolutionItem>& list, camdev::FrameSize size)
{
    // A size the camera already reported is not added twice; clearing its flag records that the
    // model table names it as well.
    if (const auto found = FindSize(list, size.width, size.height); found != list.end())
        found->CameraOnly = 0;
    else
        list.push_back({size.width, size.height, 0, size.width * size.height});
}

// Largest first; items of equal pixel count may change places.
void SortResolutionList(std::vector<ResolutionItem>& list)
{
    // After each pass of the outer loop, place i holds the largest remaining count. With counts 5,
    // 5, 9 the first and third items trade places, which puts the second 5 ahead of the first.
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = i + 1; j < list.size(); ++j)
            if (list[i].PixelCount < list[j].PixelCount)
                std::swap(list[i], list[j]);
}

} // namespace

CVideoDevice::Options CVideoDevice::DefaultOptions()
{
    Options options;
    options.makeSource = [](const std::wstring& vid, const std::wstring& pid) -> std::unique_ptr<CVideoBaseClass> {
        auto source = std::make_unique<CUSBCamra>();
        // GetVideoProcAmpRange takes no ids, so the source must know its camera before DetectType
        // asks for a range.
        source->SetDeviceIds(vid, pid);
        return source;
    };
    options.enumerateNodes = [] { return camdev::EnumerateVideoNodes(*camdev::CurrentDevices()); };
    // The leading :: selects the free function; the plain name would find the member of this
    // class. The loader's failure text is not requested.
    options.scanModule = [](wchar_t* name, int capacity) { return ::ScanKoltDevice(name, capacity); };
    return options;
}

CVideoDevice::CVideoDevice() : CVideoDevice(Options{}) {}

CVideoDevice::CVideoDevice(Options options) : m_options(std::move(options))
{
    // Each member is replaced separately, so a caller may supply one function and keep the
    // defaults for the others. After this block none of the three is empty, and later calls use
    // them without a test.
    Options defaults = DefaultOptions();
    if (!m_options.makeSource)
        m_options.makeSource = std::move(defaults.makeSource);
    if (!m_options.enumerateNodes)
        m_options.enumerateNodes = std::move(defaults.enumerateNodes);
    if (!m_options.scanModule)
        m_options.scanModule = std::move(defaults.scanModule);

    // The log opens no folder of its own; without one its lines are lost.
    const std::string folder = platform::TempFolder() + "/VideoDeviceLog";
    std::error_code ec;
    // The error_code overload reports a failure through ec instead of throwing, so a folder that
    // cannot be made does not stop construction.
    std::filesystem::create_directories(folder, ec);
    CDeviceLog::Instance().Open(folder);
    CDeviceLog::Instance().Write("CVideoDevice::CVideoDevice", kLogLineConstructed, L"初始化完成");
}

CVideoDevice::~CVideoDevice()
{
    DocumentList.reset();
    PortraitList.reset();
    AdditionalList.reset();
    DeviceList.reset();
    // The last line has to be written before this instance gives up its share of the log in Close.
    CDeviceLog::Instance().Write("CVideoDevice::~CVideoDevice", kLogLineDestroyed, L"析构完成");
    CDeviceLog::Instance().Close(false);
}

void CVideoDevice::EnumerateDevices()
{
    const std::vector<camdev::VideoNode> nodes = m_options.enumerateNodes();
    if (nodes.empty())
        return;  // nothing attached: looked for again on the next call
    // EnsureDeviceList has created the vector before calling this, which is why it is used without
    // a null test.
    DeviceList->clear();
    for (const camdev::VideoNode& node : nodes)
        DeviceList->push_back({Upper(node.vid), Upper(node.pid)});
}

void CVideoDevice::EnsureDeviceList()
{
    if (!DeviceList)
        DeviceList = std::make_unique<std::vector<DeviceEntry>>();
    // Enumerates only while the list is empty. With nothing attached every find call looks again;
    // once one device is listed, the list is kept as it is.
    if (DeviceList->empty())
        EnumerateDevices();
}

bool CVideoDevice::HasDevice(const std::wstring& vid, const std::wstring& pid) const
{
    return DeviceList && std::any_of(DeviceList->begin(), DeviceList->end(), [&](const DeviceEntry& entry) {
               return entry.Vid == vid && entry.Pid == pid;
           });
}

bool CVideoDevice::FindInTable(std::span<const camdev::CameraIds> table, std::wstring& vid, std::wstring& pid)
{
    EnsureDeviceList();
    // The order of the table decides, not the order of attachment: if the cameras of rows 2 and 5
    // are both present, row 2 wins.
    for (const camdev::CameraIds& row : table) {
        if (HasDevice(row.vid, row.pid)) {
            vid = row.vid;
            pid = row.pid;
            return true;
        }
    }
    return false;
}

int CVideoDevice::FindDOCDevice(int& deviceType, wchar_t* vid, wchar_t* pid, wchar_t* name)
{
    deviceType = camdev::kNoCamera;
    std::wstring foundVid, foundPid, foundName;
    // The network scan runs only when no listed camera is attached. A listed camera whose type
    // cannot be told still fills the ids and leaves the type at kNoCamera, without a scan.
    if (FindInTable(camdev::DocumentCameraTable(), foundVid, foundPid)) {
        deviceType = DetectType(CameraRole::Document, foundVid, foundPid);
    } else {
        wchar_t address[NameBufferLength] = {};
        // A result of 0 only says that the scan ran, so the text is tested too; an empty address
        // means that no camera answered.
        if (ScanKoltDevice(address, NameBufferLength) == 0 && address[0] != L'\0') {
            deviceType = camdev::kModuleCamera;
            foundName = address;
        }
    }
    CopyCut(foundVid, vid, IdBufferLength);
    CopyCut(foundPid, pid, IdBufferLength);
    CopyCut(foundName, name, NameBufferLength);
    return 0;
}

int CVideoDevice::FindCameraDevice(std::span<const camdev::CameraIds> table, int& deviceType, wchar_t* vid,
                                   wchar_t* pid)
{
    std::wstring foundVid, foundPid;
    // The result can be dropped: without a match both ids stay empty, and DetectType turns empty
    // ids into kNoCamera.
    FindInTable(table, foundVid, foundPid);
    deviceType = DetectType(CameraRole::PortraitOrAdditional, foundVid, foundPid);
    CopyCut(foundVid, vid, IdBufferLength);
    CopyCut(foundPid, pid, IdBufferLength);
    return 0;
}

int CVideoDevice::FindPORDevice(int& deviceType, wchar_t* vid, wchar_t* pid)
{
    return FindCameraDevice(camdev::PortraitCameraTable(), deviceType, vid, pid);
}

int CVideoDevice::FindADVDevice(int& deviceType, wchar_t* vid, wchar_t* pid)
{
    return FindCameraDevice(camdev::AdditionalCameraTable(), deviceType, vid, pid);
}

int CVideoDevice::DetectType(CameraRole role, const std::wstring& vid, const std::wstring& pid)
{
    if (vid.empty() || pid.empty())
        return camdev::kNoCamera;
    const std::unique_ptr<CVideoBaseClass> source = m_options.makeSource(vid, pid);
    if (!source)
        return camdev::kNoCamera;
    // The preset gives all outputs a defined value before the query. Of the five, only def and max
    // go on to the type decision.
    long min = kRangePreset, max = kRangePreset, step = kRangePreset, def = kRangePreset, flags = kRangePreset;
    if (FAILED(source->GetVideoProcAmpRange(VideoProcAmp_Sharpness, &min, &max, &step, &def, &flags)))
        return camdev::kNoCamera;
    // Only whether the Gain query succeeds counts; its values are discarded. It is handed over as
    // a callable that holds source by reference, so it must not be kept beyond this function.
    const auto gainAnswers = [&] {
        long gMin = kRangePreset, gMax = kRangePreset, gStep = kRangePreset, gDef = kRangePreset,
             gFlags = kRangePreset;
        return SUCCEEDED(source->GetVideoProcAmpRange(VideoProcAmp_Gain, &gMin, &gMax, &gStep, &gDef, &gFlags));
    };
    return camdev::CameraTypeFromSharpness(role, def, max, gainAnswers);
}

bool CVideoDevice::CameraSupportsMjpg(const wchar_t* vid, const wchar_t* pid)
{
    const std::wstring v = Text(vid), p = Text(pid);
    // Tested before makeSource, so no temporary source is created for this camera. The comparison
    // is exact, so the ids must be in upper case.
    if (IsVid0AC8Pid3421(v, p))
        return false;
    const std::unique_ptr<CVideoBaseClass> source = m_options.makeSource(v, p);
    std::vector<int> formats;
    return source && source->GetDeviceFormatList(v.c_str(), p.c_str(), 0, formats) &&
           std::find(formats.begin(), formats.end(), FORMAT_MJPG) != formats.end();
}

bool CVideoDevice::HasVid0AC8Pid3421(const wchar_t* vid, const wchar_t* pid)
{
    const std::wstring v = Text(vid), p = Text(pid);
    // Other ids return before EnsureDeviceList, so asking about them does not trigger an
    // enumeration.
    if (!IsVid0AC8Pid3421(v, p))
        return false;
    EnsureDeviceList();
    return HasDevice(v, p);
}

int CVideoDevice::ScanKoltDevice(wchar_t* name, int capacity)
{
    wchar_t address[kScanBufferLength] = {};
    const int result = m_options.scanModule(address, kScanBufferLength);
    // The scan function can be supplied by the caller, so the end of the buffer is terminated here
    // whatever it wrote. The local buffer also keeps name untouched until an address is known to
    // exist.
    address[kScanBufferLength - 1] = L'\0';
    if (result == 0 && address[0] != L'\0')
        CopyCut(address, name, capacity);
    return result;
}

void CVideoDevice::GetDOCResolutionList(int deviceType, const wchar_t* vid, const wchar_t* pid, bool supportsMjpg)
{
    // Every type below the limit is sorted, including -1 and the module camera's 100. At or above
    // it the list keeps its building order: reported sizes first, then added model sizes.
    BuildResolutionList(DocumentList, vid, pid, supportsMjpg, camdev::DocumentModelSizes(deviceType, vid, pid),
                        deviceType < kDocumentSortLimit);
}

void CVideoDevice::GetPORResolutionList(int deviceType, const wchar_t* vid, const wchar_t* pid, bool supportsMjpg)
{
    BuildResolutionList(PortraitList, vid, pid, supportsMjpg, camdev::PortraitModelSizes(vid, pid),
                        deviceType < kCameraSortLimit);
}

void CVideoDevice::GetADVResolutionList(int deviceType, const wchar_t* vid, const wchar_t* pid, bool supportsMjpg)
{
    BuildResolutionList(AdditionalList, vid, pid, supportsMjpg, camdev::AdditionalModelSizes(vid, pid),
                        deviceType < kCameraSortLimit);
}

void CVideoDevice::BuildResolutionList(std::unique_ptr<std::vector<ResolutionItem>>& list, const wchar_t* vid,
                                       const wchar_t* pid, bool supportsMjpg,
                                       std::span<const camdev::FrameSize> modelSizes, bool sort)
{
    // The vector is created once and afterwards cleared and refilled, so a pointer to it survives
    // a rebuild, while pointers to its items do not.
    if (!list)
        list = std::make_unique<std::vector<ResolutionItem>>();
    list->clear();

    const std::wstring v = Text(vid), p = Text(pid);
    if (const std::unique_ptr<CVideoBaseClass> source = m_options.makeSource(v, p)) {
        // The format is set before the sizes are counted, because the sizes wanted are those of
        // this stream.
        source->SetMJPGMode(supportsMjpg ? FORMAT_MJPG : FORMAT_YUY2);
        const int count = source->GetDeviceResolutionCount(v.c_str(), p.c_str(), 0);
        for (int i = 0; i < count; ++i) {
            int width = 0, height = 0;
            // The checks run in this order so that a failed read is skipped before its numbers are
            // used. FindSize drops repeats, as a driver may report one size several times.
            if (source->GetDeviceResolutionAt(v.c_str(), p.c_str(), 0, i, &width, &height) != 0 ||
                !UsableSize(width, height) || FindSize(*list, width, height) != list->end())
                continue;
            list->push_back({width, height, 1, width * height});
        }
    }

    // The model table only adds to a camera that answers.
    if (!list->empty())
        for (const camdev::FrameSize& size : modelSizes)
            AddModelResolution(*list, size);
    // For type 2 and 3C4D:53E8, a camera reporting 2592x1944 and 3264x2448 has the second size's
    // flag cleared and 3742x2806 added. Sorting by 5038848, 7990272 and 10500052 pixels then gives
    // 3742x2806, 3264x2448, 2592x1944.
    if (sort)
        SortResolutionList(*list);
}

bool CVideoDevice::GetResolutionItem(int index, const std::vector<ResolutionItem>* list, int& width, int& height,
                                     int& pixelCount, bool& cameraOnly)
{
    // The negative test must come before the cast, which would turn -1 into a huge unsigned value.
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->size()) {
        width = height = pixelCount = 0;
        cameraOnly = true;
        return false;
    }
    const ResolutionItem& item = (*list)[static_cast<std::size_t>(index)];
    width = item.Width;
    height = item.Height;
    pixelCount = item.PixelCount;
    cameraOnly = item.CameraOnly != 0;
    return true;
}

void CVideoDevice::GetDefaultDOCResolution(int deviceType, const wchar_t* vid, const wchar_t* pid, int& width,
                                           int& height, int& xDpi, int& yDpi)
{
    // Outputs are written only on a match, so the caller has to fill them beforehand with the
    // values it wants to keep.
    if (const auto found = camdev::DefaultDocumentResolution(deviceType, vid, pid)) {
        width = found->size.width;
        height = found->size.height;
        xDpi = yDpi = found->dpi;
    }
}

void CVideoDevice::GetDefaultResolution(int deviceType, const wchar_t*, const wchar_t*, int& width, int& height)
{
    // The ids are ignored; the type alone decides. Unlike the document variant, this always
    // overwrites both outputs, with -1 when the type has no default.
    const camdev::FrameSize size = camdev::DefaultCameraSize(deviceType);
    width = size.width;
    height = size.height;
}
