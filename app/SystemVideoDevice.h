/*
 * Declares the adapter through which the program reaches a CVideoDevice by way of the IVideoDevice
 * interface. Each adapter owns one device for its whole life, and that device's resolution lists
 * are what GetResolutionItem reads.
 */
#pragma once
// Camera discovery of the program: IVideoDevice over CVideoDevice.
#include <memory>

#include "app/CameraSeams.h"

// Declared only, so that includers do not pull in the device's own header; constructor and
// destructor are therefore defined in the .cpp.
class CVideoDevice;

class SystemVideoDevice : public IVideoDevice {
public:
    SystemVideoDevice();
    ~SystemVideoDevice() override;

    int FindDOCDevice(int& deviceType, std::wstring& vid, std::wstring& pid, std::wstring& name) override;
    int FindPORDevice(int& deviceType, std::wstring& vid, std::wstring& pid) override;
    int FindADVDevice(int& deviceType, std::wstring& vid, std::wstring& pid) override;
    bool CameraSupportsMjpg(const std::wstring& vid, const std::wstring& pid) override;
    bool HasVid0AC8Pid3421(const std::wstring& vid, const std::wstring& pid) override;
    void GetDOCResolutionList(int deviceType, const std::wstring& vid, const std::wstring& pid,
                              bool supportsMjpg) override;
    void GetPORResolutionList(int deviceType, const std::wstring& vid, const std::wstring& pid,
                              bool supportsMjpg) override;
    void GetADVResolutionList(int deviceType, const std::wstring& vid, const std::wstring& pid,
                              bool supportsMjpg) override;
    // Slot chooses the list (0 document, 1 portrait, 2 additional) and index the entry in it;
    // false for another slot.
    bool GetResolutionItem(int slot, int index, int& width, int& height) override;
    void GetDefaultDOCResolution(int deviceType, const std::wstring& vid, const std::wstring& pid, int& width,
                                 int& height, int& xDpi, int& yDpi) override;
    void GetDefaultResolution(int deviceType, const std::wstring& vid, const std::wstring& pid, int& width,
                              int& height) override;

    // For callers that need the device itself; the reference is good only as long as this object
    // lives.
    CVideoDevice& Device() { return *m_device; }

private:
    std::unique_ptr<CVideoDevice> m_device;
};
