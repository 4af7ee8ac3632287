/*
 * Checks the settings derived from which cameras are connected: the model number chosen from the
 * document camera's ids, the per-camera flags and stream modes that follow from that number and a
 * device query, and the size limits by type. Each test walks a table and prints a hint about the
 * row that fails. A stub takes the place of device discovery, so no camera has to be present.
 */
#include <gtest/gtest.h>

#include "app/CameraModels.h"
#include "app/CameraSeams.h"

namespace {

TEST(CameraModels, ModelClassByExactIds)
{
    struct Case {
        const wchar_t* vid;
        const wchar_t* pid;
        int model;
    };
    const Case cases[] = {
        {L"3C4D", L"1A2B", 0}, {L"05DA", L"F052", 0}, {L"3C4D", L"B640", 2},
        {L"3C4D", L"b640", -1},  // case matters
        {L"3C4D", L"A514", -1}, {L"", L"", -1},
    };
    for (const Case& c : cases) {
        SettingsRecord s;
        // 7 is not a result in the table, so a row passes only if the call writes the field; an
        // unmatched pair must store -1, not leave the old number.
        s.DeviceModel = 7;
        s.DocCamera.Vid = c.vid;
        s.DocCamera.Pid = c.pid;
        IdentifyDocumentCameraModel(s);
        EXPECT_EQ(s.DeviceModel, c.model) << std::wstring(c.vid).size() << " " << c.model;
    }
}

// Discovery that knows one 0AC8:3421 camera, in the slot a test names.
class OneModelDevice : public IVideoDevice {
public:
    explicit OneModelDevice(const std::wstring& pid) : m_pid(pid) {}
    int FindDOCDevice(int&, std::wstring&, std::wstring&, std::wstring&) override { return 0; }
    int FindPORDevice(int&, std::wstring&, std::wstring&) override { return 0; }
    int FindADVDevice(int&, std::wstring&, std::wstring&) override { return 0; }
    bool CameraSupportsMjpg(const std::wstring&, const std::wstring&) override { return false; }
    bool HasVid0AC8Pid3421(const std::wstring& vid, const std::wstring& pid) override
    {
        return vid == L"0AC8" && pid == m_pid;
    }
    void GetDOCResolutionList(int, const std::wstring&, const std::wstring&, bool) override {}
    void GetPORResolutionList(int, const std::wstring&, const std::wstring&, bool) override {}
    void GetADVResolutionList(int, const std::wstring&, const std::wstring&, bool) override {}
    bool GetResolutionItem(int, int, int&, int&) override { return false; }
    void GetDefaultDOCResolution(int, const std::wstring&, const std::wstring&, int&, int&, int&, int&) override {}
    void GetDefaultResolution(int, const std::wstring&, const std::wstring&, int&, int&) override {}

private:
    std::wstring m_pid;
};

TEST(CameraModels, ProbeDeviceFlagsSetsTheModelFlagAndTheStreamModes)
{
    struct Case {
        const char* name;
        int deviceModel;
        int mjpg;
        bool documentIs0AC8;
        int mjpgAfter;
    };
    const Case cases[] = {
        {"model 2 turns MJPG off", 2, 1, false, 0},
        {"model 0 keeps it for the 0AC8 camera", 0, 1, true, 1},
        {"unknown model keeps it", -1, 1, false, 1},
    };
    for (const Case& c : cases) {
        SettingsRecord s;
        // The model number is set directly, so this test does not depend on
        // IdentifyDocumentCameraModel.
        s.DeviceModel = c.deviceModel;
        s.MJPGMODE = c.mjpg;
        // Starts as true so that the check below proves the probe clears it for each model in the
        // table.
        s.StillCapture = true;
        s.DocCamera.Vid = L"0AC8";
        s.DocCamera.Pid = c.documentIs0AC8 ? L"3421" : L"1234";
        s.PortraitCamera.Vid = L"0AC8";
        s.PortraitCamera.Pid = L"3421";
        OneModelDevice device(L"3421");
        ProbeDeviceFlags(s, device);
        EXPECT_EQ(s.DocCamera.IsVid0AC8Pid3421, c.documentIs0AC8) << c.name;
        EXPECT_TRUE(s.PortraitCamera.IsVid0AC8Pid3421) << c.name;
        EXPECT_FALSE(s.AdditionalCamera.IsVid0AC8Pid3421) << c.name;
        EXPECT_FALSE(s.StillCapture) << c.name;
        EXPECT_EQ(s.MJPGMODE, c.mjpgAfter) << c.name;
    }
}

TEST(CameraModels, SizeCaps)
{
    struct Case {
        int type, width, height, w, h;
    };
    // The limit replaces both sides and does not keep the ratio: 5000 x 4000 becomes 4160 x 3120.
    // For type 6 a width of 4000 stays as long as the height is no more than 2448. Type 2 is not
    // limited even at 9000 x 9000.
    const Case cases[] = {
        {5, 4608, 3456, 4160, 3120}, {10, 5000, 4000, 4160, 3120}, {11, 4000, 3000, 3840, 2880},
        {6, 4000, 3000, 3264, 2448}, {6, 4000, 2448, 4000, 2448},  {2, 9000, 9000, 9000, 9000},
    };
    for (const Case& c : cases) {
        // CapDocumentSize changes its arguments in place, so it gets copies of the row's values.
        int w = c.width, h = c.height;
        CapDocumentSize(c.type, w, h);
        EXPECT_EQ(w, c.w) << c.type;
        EXPECT_EQ(h, c.h) << c.type;
    }
}

} // namespace
