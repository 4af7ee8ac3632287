/*
 * Fits the string-based camera discovery interface onto a CVideoDevice that works with
 * wide-character buffers. The finders let the device write into local arrays and copy these into
 * the caller's strings; the other calls pass the strings' characters straight through.
 * GetResolutionItem reads one of the three resolution lists the device object holds, so listing
 * and reading must go through the same SystemVideoDevice.
 */
#include "app/SystemVideoDevice.h"

#include "camera/discovery/VideoDevice.h"

namespace {

using Finder = int (CVideoDevice::*)(int&, wchar_t*, wchar_t*);

// Runs a finder into fixed buffers and copies what it filled.
int Find(CVideoDevice& device, Finder finder, int& deviceType, std::wstring& vid, std::wstring& pid)
{
    // Zeroed, so that a finder which writes nothing yields empty strings rather than stray
    // characters.
    wchar_t v[CVideoDevice::IdBufferLength] = {};
    wchar_t p[CVideoDevice::IdBufferLength] = {};
    // The member pointer picks the finder, which lets the two finders of the same signature share
    // this buffer handling.
    const int result = (device.*finder)(deviceType, v, p);
    vid = v;
    pid = p;
    return result;
}

} // namespace

SystemVideoDevice::SystemVideoDevice() : m_device(std::make_unique<CVideoDevice>()) {}

// Defaulted here, where CVideoDevice is a complete type, as the unique_ptr needs in order to
// delete it.
SystemVideoDevice::~SystemVideoDevice() = default;

int SystemVideoDevice::FindDOCDevice(int& deviceType, std::wstring& vid, std::wstring& pid, std::wstring& name)
{
    // Done by hand instead of through Find, because this finder fills a third buffer, the name,
    // which has a length of its own.
    wchar_t v[CVideoDevice::IdBufferLength] = {};
    wchar_t p[CVideoDevice::IdBufferLength] = {};
    wchar_t n[CVideoDevice::NameBufferLength] = {};
    const int result = m_device->FindDOCDevice(deviceType, v, p, n);
    // The strings are replaced whatever the result is, so a caller's earlier values do not survive
    // a search that finds nothing.
    vid = v;
    pid = p;
    name = n;
    return result;
}

int SystemVideoDevice::FindPORDevice(int& deviceType, std::wstring& vid, std::wstring& pid)
{
    return Find(*m_device, &CVideoDevice::FindPORDevice, deviceType, vid, pid);
}

int SystemVideoDevice::FindADVDevice(int& deviceType, std::wstring& vid, std::wstring& pid)
{
    return Find(*m_device, &CVideoDevice::FindADVDevice, deviceType, vid, pid);
}

bool SystemVideoDevice::CameraSupportsMjpg(const std::wstring& vid, const std::wstring& pid)
{
    // The pointers from c_str are good only while the caller's strings stay unchanged, which
    // covers the length of this call.
    return m_device->CameraSupportsMjpg(vid.c_str(), pid.c_str());
}

bool SystemVideoDevice::HasVid0AC8Pid3421(const std::wstring& vid, const std::wstring& pid)
{
    return m_device->HasVid0AC8Pid3421(vid.c_str(), pid.c_str());
}

void SystemVideoDevice::GetDOCResolutionList(int deviceType, const std::wstring& vid, const std::wstring& pid,
                                             bool supportsMjpg)
{
    m_device->GetDOCResolutionList(deviceType, vid.c_str(), pid.c_str(), supportsMjpg);
}

void SystemVideoDevice::GetDefaultDOCResolution(int deviceType, const std::wstring& vid, const std::wstring& pid,
                                                int& width, int& height, int& xDpi, int& yDpi)
{
    m_device->GetDefaultDOCResolution(deviceType, vid.c_str(), pid.c_str(), width, height, xDpi, yDpi);
}

void SystemVideoDevice::GetDefaultResolution(int deviceType, const std::wstring& vid, const std::wstring& pid,
                                             int& width, int& height)
{
    m_device->GetDefaultResolution(deviceType, vid.c_str(), pid.c_str(), width, height);
}

void SystemVideoDevice::GetPORResolutionList(int deviceType, const std::wstring& vid, const std::wstring& pid,
                                             bool supportsMjpg)
{
    m_device->GetPORResolutionList(deviceType, vid.c_str(), pid.c_str(), supportsMjpg);
}

void SystemVideoDevice::GetADVResolutionList(int deviceType, const std::wstring& vid, const std::wstring& pid,
                                             bool supportsMjpg)
{
    m_device->GetADVResolutionList(deviceType, vid.c_str(), pid.c_str(), supportsMjpg);
}

bool SystemVideoDevice::GetResolutionItem(int slot, int index, int& width, int& height)
{
    // The order here defines the slot numbers: 0 document, 1 portrait, 2 additional. Only the
    // pointers are taken, so nothing is read from a list yet.
    const std::vector<ResolutionItem>* lists[] = {m_device->DocumentList.get(), m_device->PortraitList.get(),
                                                  m_device->AdditionalList.get()};
    // Tested before lists is indexed; for a slot outside 0 to 2 width and height stay as the
    // caller left them.
    if (slot < 0 || slot > 2)
        return false;
    // The device's lookup also reports these two values, which the interface has no place for, so
    // they are dropped.
    int pixelCount = 0;
    bool cameraOnly = false;
    return CVideoDevice::GetResolutionItem(index, lists[slot], width, height, pixelCount, cameraOnly);
}
