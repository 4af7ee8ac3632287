/*
 * Runs CVideoDevice on a machine made up by each test. The Discovery fixture gives the device
 * callbacks that make sources, list nodes and scan the module; they read the fixture's fields at
 * the moment of the call, so a test can change the cameras under a living device. Attach enters a
 * camera in the node list, which says what is plugged in, and in the answer table, from which
 * ScriptedSource takes ranges, sizes and formats. The tests go from finding a camera and telling
 * its type to resolution lists, default sizes and the device log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camera/VideoBaseClass.h"
#include "camera/discovery/VideoDevice.h"
#include "foundation/DeviceLog.h"
#include "support/TempDir.h"

namespace {

using Sizes = std::vector<std::pair<int, int>>;

// What one scripted camera answers.
struct ScriptedCamera {
    HRESULT sharpnessResult = S_OK;
    bool sharpnessFilled = true;  // false: succeeds but leaves the outputs alone
    long sharpnessDefault = 0;
    long sharpnessMaximum = 0;
    // A Gain query returns this result and fills no outputs, even on success. It fails unless a
    // test asks otherwise.
    HRESULT gainResult = E_FAIL;
    Sizes yuy2Sizes;
    Sizes mjpgSizes;
    bool formatsAnswer = true;
    std::vector<int> formats;
};

using CameraTable = std::map<std::wstring, ScriptedCamera>;  // "VID:PID"

// A source that answers from the table for the ids it was made with (range
// queries) or is asked about (sizes, formats).
class ScriptedSource : public CVideoBaseClass {
public:
    ScriptedSource(const CameraTable& cameras, std::wstring vid, std::wstring pid)
        : m_cameras(cameras), m_vid(std::move(vid)), m_pid(std::move(pid))
    {
    }

    // A range query carries no ids, so the ids from the constructor pick the camera. Gain and
    // Sharpness are the scripted properties; others fail, as does a camera missing from the table.
    HRESULT GetVideoProcAmpRange(long property, long* min, long* max, long* step, long* def, long* flags) override
    {
        const ScriptedCamera* camera = Find(m_vid.c_str(), m_pid.c_str());
        if (!camera)
            return E_FAIL;
        if (property == VideoProcAmp_Gain)
            return camera->gainResult;
        if (property != VideoProcAmp_Sharpness || FAILED(camera->sharpnessResult))
            return E_FAIL;
        // When this is false the call reports success while the caller's variables keep what they
        // held before.
        if (camera->sharpnessFilled) {
            *min = 0;
            *max = camera->sharpnessMaximum;
            *step = 1;
            *def = camera->sharpnessDefault;
            *flags = PropertyFlags_Manual;
        }
        return camera->sharpnessResult;
    }

    // Picks the size list that the two resolution calls below read, so it has to be called before
    // them when the MJPG sizes are wanted.
    void SetMJPGMode(int formatCode) override { m_format = formatCode; }

    int GetDeviceResolutionCount(const wchar_t* vid, const wchar_t* pid, int) override
    {
        const Sizes* sizes = SizesOf(vid, pid);
        return sizes ? static_cast<int>(sizes->size()) : 0;
    }

    // Returns 0 and fills both outputs for a valid index. An unknown camera or an index outside
    // the list gives -1 and leaves the outputs as they were.
    int GetDeviceResolutionAt(const wchar_t* vid, const wchar_t* pid, int, int index, int* width,
                              int* height) override
    {
        const Sizes* sizes = SizesOf(vid, pid);
        if (!sizes || index < 0 || index >= static_cast<int>(sizes->size()))
            return -1;
        *width = (*sizes)[static_cast<std::size_t>(index)].first;
        *height = (*sizes)[static_cast<std::size_t>(index)].second;
        return 0;
    }

    bool GetDeviceFormatList(const wchar_t* vid, const wchar_t* pid, int, std::vector<int>& formats) override
    {
        const ScriptedCamera* camera = Find(vid, pid);
        if (!camera)
            return false;
        // The list is filled even when the query is scripted to fail, so a caller that ignores the
        // return value would see formats it must not use.
        formats = camera->formats;
        return camera->formatsAnswer;
    }

private:
    // The lookup is case-sensitive. Attach stores its keys in upper case, so a source asked with
    // lower-case letters in an id finds no camera.
    const ScriptedCamera* Find(const wchar_t* vid, const wchar_t* pid) const
    {
        const auto it = m_cameras.find(std::wstring(vid) + L":" + pid);
        return it == m_cameras.end() ? nullptr : &it->second;
    }

    const Sizes* SizesOf(const wchar_t* vid, const wchar_t* pid) const
    {
        const ScriptedCamera* camera = Find(vid, pid);
        // Any format other than MJPG selects the YUY2 sizes, including the initial -1 of a source
        // whose mode was not set.
        return camera ? (m_format == FORMAT_MJPG ? &camera->mjpgSizes : &camera->yuy2Sizes) : nullptr;
    }

    // A reference to the fixture's table, not a copy: later changes to the table reach existing
    // sources, and the table has to outlive them.
    const CameraTable& m_cameras;
    std::wstring m_vid, m_pid;
    int m_format = -1;
};

// Joins the ids as given. A test that writes to the table through this key, without Attach, has to
// pass them in upper case.
std::wstring Key(const std::wstring& vid, const std::wstring& pid) { return vid + L":" + pid; }

// A scripted machine: the attached cameras, what each answers and what the
// camera module's scan finds. The device log goes to a folder of the test's own.
class Discovery : public ::testing::Test {
protected:
    // The callbacks hold a pointer to the fixture, so they see the values a test sets after the
    // device was built.
    CVideoDevice::Options Options()
    {
        CVideoDevice::Options options;
        options.makeSource = [this](const std::wstring& vid, const std::wstring& pid) {
            // Lets a test prove that a question was settled without making a source.
            ++sourcesMade;
            return std::make_unique<ScriptedSource>(cameras, vid, pid);
        };
        options.enumerateNodes = [this] { return nodes; };
        options.scanModule = [this](wchar_t* name, int capacity) {
            ++scans;
            // The name is written only when the scan succeeded and somebody answered. wcsncpy adds
            // no terminator if the answer fills the capacity, so ending the text properly is left
            // to the device.
            if (scanResult == 0 && !scanAnswer.empty())
                wcsncpy(name, scanAnswer.c_str(), static_cast<std::size_t>(capacity));
            return scanResult;
        };
        return options;
    }

    // Plugs a camera in with its answers; the node list gives its ids as
    // they are written here, sources are asked with them in upper case.
    void Attach(const std::wstring& vid, const std::wstring& pid, ScriptedCamera answers = {})
    {
        camdev::VideoNode node;
        node.vid = vid;
        node.pid = pid;
        // Nodes are numbered in the order of attachment, starting at /dev/video0.
        node.node = "/dev/video" + std::to_string(nodes.size());
        nodes.push_back(node);
        std::wstring key = Key(vid, pid);
        std::transform(key.begin(), key.end(), key.begin(), [](wchar_t c) { return std::towupper(c); });
        // Attaching the same ids again adds a second node but replaces the answers, because the
        // table has one entry per pair of ids.
        cameras[key] = std::move(answers);
    }

    // The maximum matters for the defaults 4 and 28 in the type table; rows for other defaults
    // leave it at 255.
    static ScriptedCamera Sharpness(long def, long max = 255)
    {
        ScriptedCamera camera;
        camera.sharpnessDefault = def;
        camera.sharpnessMaximum = max;
        return camera;
    }

    testsupport::TempDir tmp;
    // Has to stand after tmp, whose path it takes. As a member it is in place before a test body
    // builds a device, and so before the device log picks its folder.
    testsupport::EnvGuard tmpVariable{"TMP", tmp.str().c_str()};
    CameraTable cameras;
    std::vector<camdev::VideoNode> nodes;
    int sourcesMade = 0;
    int scans = 0;
    // The value of the "module missing" row below. A test that wants the scan to answer sets it to
    // 0 and fills scanAnswer.
    int scanResult = 3;
    std::wstring scanAnswer;
};

struct Found {
    // No expected type is -2, so a finder that forgets to write the type is noticed.
    int type = -2;
    std::wstring vid, pid, name;
};

enum class Slot { Document, Portrait, Additional };

// Each finder must return 0 whether or not it found a camera; the type and the ids carry the
// outcome. Only the document slot has a name, which stays empty in the result for the others.
Found FindIn(CVideoDevice& device, Slot slot)
{
    Found found;
    // The buffers start with text that no expected result contains, so "none found" has to be
    // written as empty strings and cannot pass by omission.
    wchar_t vid[CVideoDevice::IdBufferLength] = L"????";
    wchar_t pid[CVideoDevice::IdBufferLength] = L"????";
    wchar_t name[CVideoDevice::NameBufferLength] = L"?";
    switch (slot) {
    case Slot::Document:
        EXPECT_EQ(device.FindDOCDevice(found.type, vid, pid, name), 0);
        found.name = name;
        break;
    case Slot::Portrait:
        EXPECT_EQ(device.FindPORDevice(found.type, vid, pid), 0);
        break;
    case Slot::Additional:
        EXPECT_EQ(device.FindADVDevice(found.type, vid, pid), 0);
        break;
    }
    found.vid = vid;
    found.pid = pid;
    return found;
}

// Each row runs with its cameras in the given and in the reversed order. The expected camera is
// the same both times, so the rank in the device's table decides and not the node order.
TEST_F(Discovery, FirstTableRowAttachedWinsWhateverTheEnumerationOrder)
{
    struct Case {
        const char* name;
        Slot slot;
        std::vector<std::pair<std::wstring, std::wstring>> attached;
        std::wstring vid, pid;  // empty: none found
    };
    // The rows also keep the slots apart: 31C9:0418 and 1E4E:010A are attached but must not be
    // found as portrait cameras. The lower-case node 3c4d:d6a4 has to come back in upper case.
    const Case cases[] = {
        {"document A514 before C708", Slot::Document, {{L"3C4D", L"C708"}, {L"3C4D", L"A514"}}, L"3C4D", L"A514"},
        {"document ids from a lower-case node", Slot::Document, {{L"3c4d", L"d6a4"}}, L"3C4D", L"D6A4"},
        {"portrait 3C4D:E0C8 before 31C9:0505", Slot::Portrait,
         {{L"31C9", L"0505"}, {L"3C4D", L"E0C8"}, {L"3C4D", L"A514"}}, L"3C4D", L"E0C8"},
        {"a document camera is no portrait camera", Slot::Portrait, {{L"31C9", L"0418"}}, L"", L""},
        {"additional 1E4E:010A before 1E4F:012D", Slot::Additional,
         {{L"1E4F", L"012D"}, {L"1E4E", L"012D"}, {L"1E4E", L"010A"}}, L"1E4E", L"010A"},
        {"1E4E:010A is no portrait camera", Slot::Portrait, {{L"1E4E", L"010A"}}, L"", L""},
    };
    for (const Case& c : cases) {
        for (const bool reversed : {false, true}) {
            nodes.clear();
            cameras.clear();
            auto attached = c.attached;
            if (reversed)
                std::reverse(attached.begin(), attached.end());
            for (const auto& [vid, pid] : attached)
                Attach(vid, pid, Sharpness(22));  // type 14 in every slot
            // A new device for each pass, because a device keeps its camera list once it has found
            // one.
            CVideoDevice device(Options());
            const Found found = FindIn(device, c.slot);
            EXPECT_EQ(found.vid, c.vid) << c.name << (reversed ? " (reversed)" : "");
            EXPECT_EQ(found.pid, c.pid) << c.name << (reversed ? " (reversed)" : "");
            EXPECT_EQ(found.type, c.vid.empty() ? -1 : 14) << c.name;
        }
    }
}

// The type follows from the default sharpness and the slot, and for some defaults also from the
// maximum or from whether Gain answers.
TEST_F(Discovery, SharpnessRangeTellsTheType)
{
    struct Case {
        const char* name;
        Slot slot;
        ScriptedCamera answers;
        int type;
    };
    const auto withGain = [](ScriptedCamera camera, HRESULT gain) {
        camera.gainResult = gain;
        return camera;
    };
    // The values 4 and 15 would give type 10 in the document slot, so a device that overlooks the
    // failed result would not report -1.
    ScriptedCamera failing = Sharpness(4, 15);
    failing.sharpnessResult = E_FAIL;
    // Here the query succeeds but writes nothing, so whatever the device's own variables start
    // with must not be taken for a known range.
    ScriptedCamera silent = Sharpness(4, 15);
    silent.sharpnessFilled = false;
    // With default 4 a document camera is type 10 at a maximum of 15, type 4 at 6 and unknown at
    // 10, while a portrait camera is type 13 even at 10. With default 50 a document camera is type
    // 12 if Gain answers and 6 if not, while a portrait camera whose Gain fails is 12.
    const Case cases[] = {
        {"document 4 max 15", Slot::Document, Sharpness(4, 15), 10},
        {"document 4 max 6", Slot::Document, Sharpness(4, 6), 4},
        {"document 4 other max", Slot::Document, Sharpness(4, 10), -1},
        {"portrait 4 any max", Slot::Portrait, Sharpness(4, 10), 13},
        {"document 28 max 100", Slot::Document, Sharpness(28, 100), 7},
        {"additional 28 max 6", Slot::Additional, Sharpness(28, 6), 8},
        {"portrait 28 other max", Slot::Portrait, Sharpness(28, 50), -1},
        {"document 50, Gain answers", Slot::Document, withGain(Sharpness(50), S_OK), 12},
        {"document 50, Gain fails", Slot::Document, withGain(Sharpness(50), E_FAIL), 6},
        {"portrait 50, Gain fails", Slot::Portrait, withGain(Sharpness(50), E_FAIL), 12},
        {"document 3", Slot::Document, Sharpness(3), 1},
        {"portrait 3", Slot::Portrait, Sharpness(3), 2},
        {"document 20", Slot::Document, Sharpness(20), -1},
        {"portrait 20", Slot::Portrait, Sharpness(20), 15},
        {"document 40", Slot::Document, Sharpness(40), 0},
        {"document default not listed", Slot::Document, Sharpness(99), -1},
        {"portrait default not listed", Slot::Portrait, Sharpness(99), -1},
        {"document query fails", Slot::Document, failing, -1},
        {"query succeeds without values", Slot::Document, silent, -1},
    };
    for (const Case& c : cases) {
        nodes.clear();
        cameras.clear();
        // Picks ids that are listed for the slot under test, so a type of -1 comes from the range
        // and not from a camera that was not found.
        const std::wstring vid = c.slot == Slot::Additional ? L"1E4F" : c.slot == Slot::Portrait ? L"1E4E" : L"3C4D";
        const std::wstring pid = c.slot == Slot::Document ? L"A514" : L"012D";
        Attach(vid, pid, c.answers);
        CVideoDevice device(Options());
        const Found found = FindIn(device, c.slot);
        EXPECT_EQ(found.type, c.type) << c.name;
        // A listed camera keeps its ids even when its type is unknown.
        EXPECT_EQ(found.vid, vid) << c.name;
        EXPECT_EQ(found.pid, pid) << c.name;
    }
}

// The attached camera would give type 14 by its range; its ids alone keep it out of all three
// slots.
TEST_F(Discovery, NoListedCameraGivesMinusOneWithoutAskingAnySource)
{
    // The scan keeps its default result of 3 here, so the document slot's fallback finds nothing
    // either.
    Attach(L"046D", L"0825", Sharpness(22));
    CVideoDevice device(Options());
    for (const Slot slot : {Slot::Portrait, Slot::Additional, Slot::Document}) {
        const Found found = FindIn(device, slot);
        EXPECT_EQ(found.type, -1);
        EXPECT_EQ(found.vid, L"");
        EXPECT_EQ(found.pid, L"");
        EXPECT_EQ(found.name, L"");
    }
    // The node list is enough to rule a camera out, so no source may be made for one that is not
    // listed.
    EXPECT_EQ(sourcesMade, 0);
}

// With no listed document camera attached, the device runs the module scan once. An answer gives
// type 100 with empty ids and the address in the name; silence and a failed scan both give -1 and
// an empty name.
TEST_F(Discovery, DocumentSlotFallsBackToTheModuleScan)
{
    struct Case {
        const char* name;
        bool documentCamera;
        int scanResult;
        std::wstring answer;
        int type;
        std::wstring vid, address;
        int scans;
    };
    // The second row cuts a 19-character answer to its first 15. In the last row the scan would
    // answer, but the attached camera is found first and the scan must not run.
    const Case cases[] = {
        {"module camera answers", false, 0, L"10.0.0.7:554", 100, L"", L"10.0.0.7:554", 1},
        {"address cut to 15 characters", false, 0, L"192.168.100.200:554", 100, L"", L"192.168.100.200", 1},
        {"scan ran, nobody answered", false, 0, L"", -1, L"", L"", 1},
        {"module missing", false, 3, L"", -1, L"", L"", 1},
        {"entry point missing", false, 4, L"", -1, L"", L"", 1},
        {"listed camera: no scan", true, 0, L"10.0.0.7:554", 14, L"3C4D", L"", 0},
    };
    for (const Case& c : cases) {
        nodes.clear();
        cameras.clear();
        scans = 0;
        scanResult = c.scanResult;
        scanAnswer = c.answer;
        if (c.documentCamera)
            Attach(L"3C4D", L"A514", Sharpness(22));
        CVideoDevice device(Options());
        // Buffers of exactly the sizes the contract names, without a
        // terminator, so a write past them or a missed write shows.
        auto vid = std::make_unique<wchar_t[]>(CVideoDevice::IdBufferLength);
        auto pid = std::make_unique<wchar_t[]>(CVideoDevice::IdBufferLength);
        auto name = std::make_unique<wchar_t[]>(CVideoDevice::NameBufferLength);
        std::fill_n(vid.get(), CVideoDevice::IdBufferLength, L'x');
        std::fill_n(pid.get(), CVideoDevice::IdBufferLength, L'x');
        std::fill_n(name.get(), CVideoDevice::NameBufferLength, L'x');
        int type = -2;
        EXPECT_EQ(device.FindDOCDevice(type, vid.get(), pid.get(), name.get()), 0);
        EXPECT_EQ(type, c.type) << c.name;
        // The string is read up to its terminator, which has to come from the device because the
        // buffer was filled with 'x'.
        EXPECT_EQ(std::wstring(vid.get()), c.vid) << c.name;
        EXPECT_EQ(std::wstring(name.get()), c.address) << c.name;
        EXPECT_EQ(scans, c.scans) << c.name;
    }
}

// A device holds on to a list with a camera in it, even when a better-ranked one is plugged in
// later, and looks again while the list is empty.
TEST_F(Discovery, DeviceListIsKeptOnceItHoldsACamera)
{
    {
        Attach(L"1E4E", L"012C", Sharpness(22));
        CVideoDevice device(Options());
        EXPECT_EQ(FindIn(device, Slot::Portrait).pid, L"012C");
        Attach(L"1E4E", L"A0C8", Sharpness(22));  // plugged in later, first in the table
        EXPECT_EQ(FindIn(device, Slot::Portrait).pid, L"012C");
        // A device built now sees both cameras, which shows that the older one answered from its
        // kept list.
        CVideoDevice fresh(Options());
        EXPECT_EQ(FindIn(fresh, Slot::Portrait).pid, L"A0C8");
    }
    // The second half starts with nothing plugged in, so the device's first search ends with an
    // empty list.
    nodes.clear();
    CVideoDevice device(Options());
    EXPECT_EQ(FindIn(device, Slot::Portrait).type, -1);
    Attach(L"1E4E", L"012C", Sharpness(22));  // an empty list is looked for again
    EXPECT_EQ(FindIn(device, Slot::Portrait).pid, L"012C");
}

// The model 0AC8:3421 is refused MJPG by its ids alone, before a source is made and whatever
// formats it offers. Other cameras are asked once for their formats.
TEST_F(Discovery, MjpgSupportAndTheVid0AC8Pid3421Model)
{
    struct Case {
        const char* name;
        std::wstring vid, pid;
        bool attached;
        bool formatsAnswer;
        std::vector<int> formats;
        bool mjpg;
        bool model;
        int sourcesMade;
    };
    // In the last row the format list contains MJPG but the query reports failure, and the failure
    // has to win.
    const Case cases[] = {
        {"0AC8:3421 offering MJPG", L"0AC8", L"3421", true, true, {FORMAT_YUY2, FORMAT_MJPG}, false, true, 0},
        {"0AC8:3421 not attached", L"0AC8", L"3421", false, true, {FORMAT_MJPG}, false, false, 0},
        {"MJPG offered", L"3C4D", L"A514", true, true, {FORMAT_YUY2, FORMAT_MJPG}, true, false, 1},
        {"YUY2 only", L"3C4D", L"A514", true, true, {FORMAT_YUY2}, false, false, 1},
        {"format query fails", L"3C4D", L"A514", true, false, {FORMAT_MJPG}, false, false, 1},
    };
    for (const Case& c : cases) {
        nodes.clear();
        cameras.clear();
        sourcesMade = 0;
        ScriptedCamera answers;
        answers.formats = c.formats;
        answers.formatsAnswer = c.formatsAnswer;
        // The answers are entered even for a camera that is not attached, so the missing node is
        // the one thing that sets the second row apart from an attached camera.
        cameras[Key(c.vid, c.pid)] = answers;
        if (c.attached)
            Attach(c.vid, c.pid, answers);
        CVideoDevice device(Options());
        EXPECT_EQ(device.CameraSupportsMjpg(c.vid.c_str(), c.pid.c_str()), c.mjpg) << c.name;
        // Checked before the next call, so the count covers the construction and
        // CameraSupportsMjpg.
        EXPECT_EQ(sourcesMade, c.sourcesMade) << c.name;
        EXPECT_EQ(device.HasVid0AC8Pid3421(c.vid.c_str(), c.pid.c_str()), c.model) << c.name;
    }
}

// The last field is 1 for a size known from the camera alone and 0 for one in the model's own
// list, whether or not the camera reported it too.
struct Item {
    int width, height, cameraOnly;
    friend bool operator==(const Item&, const Item&) = default;
};

// Reads a list the way a caller would, by counting the index up until GetResolutionItem refuses
// it. An empty list is refused at index 0 and gives no items.
std::vector<Item> Walk(const std::vector<ResolutionItem>* list)
{
    std::vector<Item> items;
    int width = 0, height = 0, pixels = 0;
    bool cameraOnly = false;
    for (int i = 0; CVideoDevice::GetResolutionItem(i, list, width, height, pixels, cameraOnly); ++i) {
        EXPECT_EQ(pixels, width * height);
        items.push_back({width, height, cameraOnly ? 1 : 0});
    }
    return items;
}

// Turns a list into text such as "1280x720(1) 640x480(1) ", so a failed comparison prints both
// lists in readable form.
std::string Show(const std::vector<Item>& items)
{
    std::string text;
    for (const Item& item : items)
        text += std::to_string(item.width) + "x" + std::to_string(item.height) + "(" +
                std::to_string(item.cameraOnly) + ") ";
    return text;
}

// A list joins the sizes the camera reports with those known for its type and ids, each size once
// and the largest first.
TEST_F(Discovery, ResolutionListsJoinCameraAndModelSizes)
{
    struct Case {
        const char* name;
        Slot slot;
        int type;
        std::wstring vid, pid;
        bool mjpg;
        Sizes yuy2, mjpgSizes;
        std::vector<Item> list;
    };
    // In the first row 4160x3120 is in both sources and gets a 0, 3742x2806 comes from the model
    // alone and also gets a 0, and 1920x1080 comes from the camera alone and gets a 1. The row
    // with unusable sizes drops zero and negative ones, and 70000x70000, whose 4,900,000,000
    // pixels exceed a 32-bit int. With MJPG on, the YUY2 sizes play no part.
    const Case cases[] = {
        {"type 4 A514",
         Slot::Document, 4, L"3C4D", L"A514", false,
         {{1920, 1080}, {4160, 3120}}, {},
         {{4160, 3120, 0}, {3742, 2806, 0}, {1920, 1080, 1}}},
        {"a size reported twice is listed once",
         Slot::Document, 14, L"3C4D", L"A514", false,
         {{640, 480}, {1280, 720}, {640, 480}}, {},
         {{1280, 720, 1}, {640, 480, 1}}},
        {"type 10 C708 reporting nothing",
         Slot::Document, 10, L"3C4D", L"C708", false,
         {}, {},
         {}},
        {"the MJPG sizes when the camera offers MJPG",
         Slot::Document, 14, L"3C4D", L"A514", true,
         {{640, 480}}, {{2592, 1944}, {1920, 1080}},
         {{2592, 1944, 1}, {1920, 1080, 1}}},
        {"sizes no list can show are left out",
         Slot::Document, 14, L"3C4D", L"A514", false,
         {{0, 0}, {-640, 480}, {70000, 70000}, {800, 600}}, {},
         {{800, 600, 1}}},
        {"portrait 012D of type -1",
         Slot::Portrait, -1, L"1E4E", L"012D", false,
         {{640, 480}}, {},
         {{2304, 1296, 0}, {1600, 1200, 0}, {640, 480, 1}}},
        {"additional sizes by 1E4F, not 1E4E",
         Slot::Additional, 12, L"1E4E", L"012D", false,
         {{640, 480}}, {},
         {{640, 480, 1}}},
        {"additional 1E4F:01F4",
         Slot::Additional, 12, L"1E4F", L"01F4", false,
         {{2048, 1536}, {640, 480}}, {},
         {{2592, 1944, 0}, {2048, 1536, 0}, {640, 480, 1}}},
    };
    for (const Case& c : cases) {
        cameras.clear();
        ScriptedCamera answers;
        answers.yuy2Sizes = c.yuy2;
        answers.mjpgSizes = c.mjpgSizes;
        // Nothing is attached here: the lists are built from the ids passed in, with no need for a
        // node.
        cameras[Key(c.vid, c.pid)] = answers;
        CVideoDevice device(Options());
        // Borrowed from the device, which owns the lists, so it must not be used after the device
        // is gone.
        const std::vector<ResolutionItem>* list = nullptr;
        switch (c.slot) {
        case Slot::Document:
            device.GetDOCResolutionList(c.type, c.vid.c_str(), c.pid.c_str(), c.mjpg);
            list = device.DocumentList.get();
            break;
        case Slot::Portrait:
            device.GetPORResolutionList(c.type, c.vid.c_str(), c.pid.c_str(), c.mjpg);
            list = device.PortraitList.get();
            break;
        case Slot::Additional:
            device.GetADVResolutionList(c.type, c.vid.c_str(), c.pid.c_str(), c.mjpg);
            list = device.AdditionalList.get();
            break;
        }
        // A list without sizes still has to exist: the type 10 row expects an empty list, not a
        // null one.
        ASSERT_NE(list, nullptr) << c.name;
        EXPECT_EQ(Show(Walk(list)), Show(c.list)) << c.name;
    }
}

TEST_F(Discovery, ResolutionListIsRebuiltAndReadOnlyInsideItsBounds)
{
    cameras[Key(L"3C4D", L"A514")].yuy2Sizes = {{1920, 1080}};
    CVideoDevice device(Options());
    // There is no list until the first request for it.
    EXPECT_EQ(device.DocumentList, nullptr);
    device.GetDOCResolutionList(4, L"3C4D", L"A514", false);
    device.GetDOCResolutionList(4, L"3C4D", L"A514", false);
    ASSERT_NE(device.DocumentList, nullptr);
    EXPECT_EQ(device.DocumentList->size(), 3u);  // rebuilt, not added to

    // The list has three items, so 3 is the first index beyond its end.
    for (const int index : {-1, 3, 1000}) {
        int width = 7, height = 7, pixels = 7;
        bool cameraOnly = false;
        EXPECT_FALSE(CVideoDevice::GetResolutionItem(index, device.DocumentList.get(), width, height, pixels,
                                                     cameraOnly));
        // The outputs start at 7 and have to be cleared on a refused index, so a caller cannot go
        // on with the size of an earlier item.
        EXPECT_EQ(width + height + pixels, 0) << index;
        EXPECT_TRUE(cameraOnly) << index;
    }
    int width = 7, height = 7, pixels = 7;
    bool cameraOnly = false;
    // The portrait list was not requested from this device and is still null, which must be
    // refused like a bad index.
    EXPECT_FALSE(CVideoDevice::GetResolutionItem(0, device.PortraitList.get(), width, height, pixels, cameraOnly));
}

// The result depends on type and ids together, and a pair without a default leaves all four
// outputs as the caller set them.
TEST_F(Discovery, DefaultDocumentResolutionByTypeAndIds)
{
    struct Case {
        int type;
        const wchar_t* vid;
        const wchar_t* pid;
        int width, height, dpi;  // 0: left as configured
    };
    // The same ids can give different sizes: C708 is 4904x3678 with type 10 but 3264x2448 with
    // type 4, which does not list it and uses its fallback. Null ids take that fallback too. Types
    // 9 and 10 have no fallback, so A514 and B708 change nothing there.
    const Case cases[] = {
        {4, L"3C4D", L"A514", 4160, 3120, 348},
        {5, L"3C4D", L"A514", 4160, 3120, 345},  // type 5's fallback
        {4, L"3C4D", L"A708", 4904, 3678, 406},
        {5, L"3C4D", L"B708", 4904, 3678, 407},
        {10, L"3C4D", L"C708", 4904, 3678, 407},
        {4, L"3C4D", L"C708", 3264, 2448, 270},  // type 4's fallback
        {3, L"3C4D", L"53E8", 3742, 2806, 310},
        {0, L"1A3C", L"0805", 2592, 1944, 215},
        {15, L"3C4D", L"E0C8", 1920, 1080, 130},
        {9, L"3C4D", L"1B2C", 2592, 1944, 215},
        {6, L"3C4D", L"A514", 0, 0, 0},
        {9, L"3C4D", L"A514", 0, 0, 0},
        {10, L"3C4D", L"B708", 0, 0, 0},
        {12, L"1E4E", L"E0C8", 0, 0, 0},
        {-1, L"3C4D", L"A514", 0, 0, 0},
        {100, L"", L"", 0, 0, 0},
        {7, L"3C4D", L"53E8", 0, 0, 0},
        {4, nullptr, nullptr, 3264, 2448, 270},
    };
    CVideoDevice device(Options());
    for (const Case& c : cases) {
        // The four starting values differ from each other and from the results in the table, so an
        // output written by mistake or mixed up with another shows.
        int width = -5, height = 0, xDpi = 96, yDpi = 97;
        device.GetDefaultDOCResolution(c.type, c.vid, c.pid, width, height, xDpi, yDpi);
        // The test is needed because one row passes null ids, which cannot be appended to a
        // string.
        const std::wstring name = std::to_wstring(c.type) + L" " + (c.pid ? c.pid : L"(null)");
        if (c.dpi == 0) {
            EXPECT_EQ(width, -5) << name;
            EXPECT_EQ(height, 0) << name;
            EXPECT_EQ(xDpi, 96) << name;
            EXPECT_EQ(yDpi, 97) << name;
        } else {
            EXPECT_EQ(width, c.width) << name;
            EXPECT_EQ(height, c.height) << name;
            EXPECT_EQ(xDpi, c.dpi) << name;
            EXPECT_EQ(yDpi, c.dpi) << name;
        }
    }
}

// Unlike the document defaults, a type without a default size does not leave the outputs alone:
// both become -1. The ids are the same in all rows, so the type makes the difference.
TEST_F(Discovery, DefaultCameraSizeByType)
{
    struct Case {
        int type, width, height;
    };
    const Case cases[] = {{2, 640, 480}, {7, 1280, 480}, {13, 1280, 720}, {-1, -1, -1}, {4, -1, -1}, {100, -1, -1}};
    CVideoDevice device(Options());
    for (const Case& c : cases) {
        // Starts at 0, which no row expects, so the -1 rows pass only if the call wrote both
        // values.
        int width = 0, height = 0;
        device.GetDefaultResolution(c.type, L"1E4E", L"012D", width, height);
        EXPECT_EQ(width, c.width) << c.type;
        EXPECT_EQ(height, c.height) << c.type;
    }
}

// The device opens the log when it is built and lets go of it when it is destroyed, with one line
// written at each end.
TEST_F(Discovery, DeviceLogGetsTheConstructionAndDestruction)
{
    CDeviceLog::Instance().Close(true);  // a file chosen elsewhere would take the lines
    std::string path;
    {
        CVideoDevice device(Options());
        // The path has to be taken while the device lives, since it is empty once the device is
        // gone.
        path = CDeviceLog::Instance().Path();
    }
    // The folder lies under tmp because the fixture pointed TMP there.
    EXPECT_EQ(std::filesystem::path(path).parent_path(), tmp.path() / "VideoDeviceLog");
    EXPECT_EQ(CDeviceLog::Instance().Path(), "");  // the instance let go of the log
    const std::string text = testsupport::ReadFileBytes(path);
    // The search text includes the function name, the number in parentheses and the \r\n ending,
    // so a change to the logged line has to be made here as well.
    const auto first = text.find(" - CVideoDevice::CVideoDevice(93): 初始化完成\r\n");
    const auto second = text.find(" - CVideoDevice::~CVideoDevice(151): 析构完成\r\n");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second);
    // Two line ends for the two expected lines, so anything else written to the log in between
    // would fail here.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

} // namespace
