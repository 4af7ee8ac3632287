/*
 * The pieces here stand in for the camera layer so window code can run without hardware.
 * FakeFactory owns the scripts and the shared log and hands raw pointers to both to each
 * FakeController it makes, so the factory has to stay in place while its controllers live. A
 * controller starts without a camera; ShowVideo stores the ids, and from then on the answers come
 * from the script under the first id while the controller's own flags follow the calls.
 * FakeVideoDevice works apart from these: a test fills its slots and lists, and every lookup reads
 * them.
 */
#pragma once
// Fake cameras for the main window: a controller that logs every call and
// answers as the script of the camera its ShowVideo named says, a factory that
// makes them and counts devices from a table, and a discovery that reports
// fixed slots.
#include <atomic>
#include <deque>
#include <functional>
#include <thread>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/CameraSeams.h"
#include "app/GuiThreadDelete.h"

namespace fakes {

// Both bounds belong to the range: SetCameraControl accepts a value equal to min or max. A Range
// left at its defaults therefore accepts only 0.
struct Range {
    long min = 0;
    long max = 0;
    long step = 1;
    long def = 0;
    long flags = 0;
};

// How one camera (by the first id its set-up names) behaves.
struct CameraScript {
    // The queue belongs to the camera, not to a controller, so controllers that name the same id
    // draw from it together. With {E_FAIL, S_OK} the first ShowVideo fails and the second
    // succeeds, whichever controller asks.
    std::deque<HRESULT> showVideo;  // answers in turn; S_OK once empty
    bool runs = true;
    bool display = true;
    int width = 640;
    int height = 480;
    std::map<long, Range> cameraControls;  // exposure 4, focus 6
    std::map<long, Range> procAmps;
    bool selection = false;  // the display shows a crop rectangle
    // Copying a cv::Mat shares its pixels, which is why the controller clones or rotates this into
    // a new buffer before handing it out. A caller that draws on its frame leaves the script
    // unchanged.
    cv::Mat frame;           // what GetFrame and GrabStillImage answer
    HRESULT startRecord = S_OK;  // StartRecord's answer
    HRESULT stopRecord = S_OK;   // StopRecord's answer
    std::string recordFailure;   // what RecordFailure says once a recording started
    std::wstring recordKeptFile; // what RecordKeptFile says once a recording stopped
    bool turnsFrame = false; // GetFrame turns frame clockwise by the rotation, as a display does
    cv::Mat shown;           // what GetFrameImage answers; the frame when empty
    std::vector<cv::Mat> cuts;  // what GetCutImages answers
    RECT selectionRect{1, 2, 3, 4};
    bool propertyPage = true;   // the source has a page of its controls
};

class FakeController : public ICameraController {
public:
    // The log pointer may be null, in which case only the controller's own calls list is filled.
    // The scripts pointer may not be, since Script dereferences it without a check.
    explicit FakeController(int kind, std::map<std::wstring, CameraScript>* scripts, std::vector<std::string>* log)
        : sourceKind(kind), m_specs(scripts), m_log(log)
    {
    }

    HRESULT ShowVideo(QObject*, const std::wstring& id1, const std::wstring& id2, bool stillPin, RECT) override
    {
        // Noted before ids changes, so the shared log puts the previous camera in front. On a new
        // controller, showing camera A logs "?: ShowVideo A", and only the calls after it start
        // with "A: ".
        Note("ShowVideo " + Narrow(id1) + (stillPin ? " still" : ""));
        // Has to come before Script, which looks up by ids.first; otherwise the answer would be
        // taken from the previous camera's script.
        ids = {id1, id2};
        CameraScript& s = Script();
        HRESULT hr = S_OK;
        if (!s.showVideo.empty()) {
            hr = s.showVideo.front();
            s.showVideo.pop_front();
        }
        // A failed set-up clears both flags even when an earlier camera was showing, while ids
        // already name the new one. Calls that depend on setUp then fail until a later ShowVideo
        // succeeds.
        setUp = SUCCEEDED(hr);
        display = setUp && s.display;
        return hr;
    }
    HRESULT ShowSecondVideo(const std::wstring& id1, const std::wstring&, RECT box) override
    {
        Note("ShowSecondVideo " + Narrow(id1) + " " + RectText(box));
        second = true;
        // Succeeds only while the main video has a display, so a script with display = false makes
        // the second video fail as well.
        return display ? S_OK : E_FAIL;
    }
    void CloseSecondVideo() override
    {
        Note("CloseSecondVideo");
        second = false;
    }
    void MoveVideoWindow() override { Note("Move " + RectText(rect)); }
    bool Run() override
    {
        Note("Run");
        // Needs a successful ShowVideo first. The script is read only when setUp holds, so a Run
        // without a camera adds no entry for the empty id.
        running = setUp && Script().runs;
        return running;
    }
    bool Stop() override
    {
        Note("Stop");
        // The answer tells whether a camera is set up, not whether it was running: a second Stop
        // in a row still returns true.
        const bool was = setUp;
        running = false;
        return was;
    }
    void SetRotation(int degrees) override
    {
        Note("SetRotation " + std::to_string(degrees));
        rotation = degrees;
        // A second copy of the angle, because GetFrame may run on a worker thread while the
        // window's thread turns the picture. The plain rotation field serves GetShownFrameSize.
        shownRotation.store(degrees);
    }
    HRESULT SetResolution(int width, int height) override
    {
        // The script's size does not change here. Asking a 640x480 script for 1280x960 logs the
        // call and clears running, yet GetCurrentResolution still answers 640x480.
        Note("SetResolution " + std::to_string(width) + "x" + std::to_string(height));
        // Another size rebuilds the camera, which leaves it stopped, as a V4L2 camera does.
        if (setUp && (width != Script().width || height != Script().height))
            running = false;
        return S_OK;
    }
    void GetCurrentResolution(int* width, int* height) override
    {
        *width = Script().width;
        *height = Script().height;
    }
    void GetShownFrameSize(int* width, int* height) override
    {
        // A quarter turn swaps the sides: at 90 or -90 the remainder is not 0 and 640x480 is
        // reported as 480x640, while 0, 180 and 360 keep it.
        const bool turned = rotation % 180 != 0;
        *width = turned ? Script().height : Script().width;
        *height = turned ? Script().width : Script().height;
    }
    void SetMJPGMode(int on) override { Note("SetMJPGMode " + std::to_string(on)); }
    bool GetSelectionRect(RECT* out) override
    {
        // Either the script or a shown track rectangle is enough for an answer. On false, out is
        // left untouched.
        if (!Script().selection && !trackShown)
            return false;
        *out = Script().selectionRect;
        return true;
    }
    bool SetWaterMark(const WaterMarkParams& params) override
    {
        watermark = params;
        hasWatermark = true;
        Note("SetWaterMark");
        return display;
    }
    cv::Mat GetFrame() override
    {
        // Runs before the script and the angle are read, so whatever the hook changes there
        // already applies to this frame.
        onGetFrame();
        const CameraScript& s = Script();
        // Brings any angle into 0 to 359, as % keeps the sign in C++: -90 becomes 270 and 450
        // becomes 90. A script without turnsFrame always takes the default branch and gets its
        // frame unturned.
        switch (s.turnsFrame ? ((shownRotation.load() % 360) + 360) % 360 : 0) {
        case 90: return Turned(s.frame, cv::ROTATE_90_CLOCKWISE);
        case 180: return Turned(s.frame, cv::ROTATE_180);
        case 270: return Turned(s.frame, cv::ROTATE_90_COUNTERCLOCKWISE);
        default: return s.frame.clone();
        }
    }
    cv::Mat GetFrameImage() override { return (Script().shown.empty() ? Script().frame : Script().shown).clone(); }
    std::vector<cv::Mat> GetCutImages() override
    {
        std::vector<cv::Mat> copies;
        for (const cv::Mat& m : Script().cuts)
            copies.push_back(m.clone());
        return copies;
    }
    cv::Mat GrabStillImage() override
    {
        // Stored before onStill runs, so the hook can already compare it. Calls logged while the
        // hook runs land between GrabStill and StillDone, which shows a test what happened during
        // the wait.
        stillThread = std::this_thread::get_id();
        Note("GrabStill");
        if (onStill)
            onStill();
        Note("StillDone");
        return Script().frame.clone();
    }
    HRESULT StartRecord(const std::wstring& file, int width, int height, int fps, int bitRate) override
    {
        Note("StartRecord " + Narrow(file) + " " + std::to_string(width) + "x" + std::to_string(height) + " " +
             std::to_string(fps) + " " + std::to_string(bitRate));
        // A scripted failure leaves recording false, so RecordFailure stays empty afterwards.
        recording = SUCCEEDED(Script().startRecord);
        return Script().startRecord;
    }
    HRESULT StopRecord() override
    {
        Note("StopRecord");
        // The recording ends whatever stopRecord answers; from here RecordFailure is silent and
        // RecordKeptFile speaks.
        recording = false;
        return Script().stopRecord;
    }
    std::string RecordFailure() const override
    {
        // Uses find because Script is not const and would add an entry. An id without a script
        // gives an empty text.
        const auto it = m_specs->find(ids.first);
        return recording && it != m_specs->end() ? it->second.recordFailure : std::string();
    }
    std::wstring RecordKeptFile() const override
    {
        const auto it = m_specs->find(ids.first);
        return !recording && it != m_specs->end() ? it->second.recordKeptFile : std::wstring();
    }
    RECT DisplayRect() const override { return rect; }
    void SetDisplayRect(const RECT& r) override { rect = r; }
    bool AutoCut() const override { return autoCut; }
    void SetAutoCut(bool on) override { autoCut = on; }
    bool HasDisplay() const override { return display; }
    void ShowDisplay(bool visible) override
    {
        Note(visible ? "Show" : "Hide");
        shown = visible;
    }
    void SetCutMargins(int l, int t, int r, int b) override
    {
        Note("SetCutMargins " + RectText({l, t, r, b}));
    }
    void ShowTrackRectangle(bool show) override
    {
        Note(std::string("ShowTrackRectangle ") + (show ? "1" : "0"));
        trackShown = show;
    }
    void EnableAutoCut(bool on, bool several, float threshold) override
    {
        // to_string writes six decimals and the cut keeps four characters, so on, not several,
        // 0.85 is logged as "EnableAutoCut 1 0 0.85".
        Note("EnableAutoCut " + std::to_string(on) + " " + std::to_string(several) + " " +
             std::to_string(threshold).substr(0, 4));
    }
    void RemoveWaterMark() override
    {
        Note("RemoveWaterMark");
        hasWatermark = false;
    }
    bool HasMainSource() const override { return setUp; }
    HRESULT GetCameraControlRange(long property, long* min, long* max, long* step, long* def, long* flags) override
    {
        return Lookup(Script().cameraControls, property, min, max, step, def, flags);
    }
    HRESULT GetCameraControl(long property, long* value, long* flags) override
    {
        // A control the script doesn't list, or a camera not set up, fails with both outputs
        // untouched. Before any SetCameraControl the value is the scripted default, and flags is
        // 2, because controlAuto starts out false for a new property.
        const auto it = Script().cameraControls.find(property);
        if (!setUp || it == Script().cameraControls.end())
            return E_FAIL;
        *value = controlValues.count(property) ? controlValues[property] : it->second.def;
        *flags = controlAuto[property] ? 1 : 2;
        return S_OK;
    }
    HRESULT SetCameraControl(long property, long value) override
    {
        Note("SetCameraControl " + std::to_string(property) + " " + std::to_string(value));
        const auto it = Script().cameraControls.find(property);
        if (!setUp || it == Script().cameraControls.end())
            return E_FAIL;
        // The camera layer's rule: outside the range the default, automatic.
        if (value < it->second.min || value > it->second.max) {
            // With a range of -11 to 1 and a default of -5, setting 2 stores -5 as automatic, and
            // GetCameraControl then answers -5 with flags 1. Setting 1 is still inside and is
            // stored as given, with flags 2.
            controlAuto[property] = true;
            controlValues[property] = it->second.def;
        } else {
            controlAuto[property] = false;
            controlValues[property] = value;
        }
        return S_OK;
    }
    HRESULT GetVideoProcAmpRange(long property, long* min, long* max, long* step, long* def, long* flags) override
    {
        return Lookup(Script().procAmps, property, min, max, step, def, flags);
    }
    HRESULT SetVideoProcAmp(long property, long* value) override
    {
        // Only logged: nothing is stored and the property isn't checked against procAmps, so a
        // test reads the value from the log.
        Note("SetVideoProcAmp " + std::to_string(property) + " " + std::to_string(*value));
        return S_OK;
    }
    void ShowFilterPropertyPage(QWidget*) override { Note("FilterPage"); }
    bool HasFilterPropertyPage() const override { return setUp && (*m_specs)[ids.first].propertyPage; }
    void ShowPinPropertyPage(QWidget*) override { Note("PinPage"); }

    ~FakeController() override
    {
        // Filled in before onDestroy, so the hook can read it. The target has to outlive the
        // controller, whose last owner may let go late in a test.
        if (diedOn)
            *diedOn = std::this_thread::get_id();
        if (onDestroy)
            onDestroy();
    }

    // Runs inside GetFrame, on the caller's thread. A test sets it while a
    // window's thread may be asking for frames: set and read under a lock.
    struct LockedHook {
        // Lets a test assign a lambda straight to onGetFrame. A call already under way keeps the
        // hook it has copied; the next one takes the new one.
        LockedHook& operator=(std::function<void()> hook)
        {
            const std::lock_guard lock(m);
            f = std::move(hook);
            return *this;
        }
        void operator()()
        {
            // Copied under the lock but called outside it, so a hook may block for long or set
            // another hook without a deadlock.
            std::function<void()> hook;
            {
                const std::lock_guard lock(m);
                hook = f;
            }
            if (hook)
                hook();
        }
        std::mutex m;
        std::function<void()> f;
    };
    LockedHook onGetFrame;
    // Runs inside GrabStillImage (the wait for the still), on the caller's thread.
    std::function<void()> onStill;
    // Where the destructor notes its thread, and what it runs there.
    std::thread::id* diedOn = nullptr;
    std::function<void()> onDestroy;
    // The thread of the last GrabStillImage.
    std::thread::id stillThread;

    // What the controller was made for and what it holds now.
    int sourceKind;
    // Empty until the first ShowVideo; the first id is the key into the scripts, the second is
    // only kept for tests to read.
    std::pair<std::wstring, std::wstring> ids;
    bool setUp = false;
    bool display = false;
    bool running = false;
    bool shown = false;
    bool second = false;
    bool autoCut = false;
    bool trackShown = false;
    bool recording = false;  // between a StartRecord that succeeded and StopRecord
    int rotation = 0;
    std::atomic<int> shownRotation{0};  // the rotation as a worker thread sees it
    RECT rect;
    WaterMarkParams watermark;
    bool hasWatermark = false;
    // Kept by the controller, not in the script, so a new controller for the same camera starts
    // from the scripted defaults again.
    std::map<long, long> controlValues;
    std::map<long, bool> controlAuto;
    std::vector<std::string> calls;  // this controller's own calls

    static std::string RectText(const RECT& r)
    {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }

private:
    // An empty frame comes back empty without reaching cv::rotate. Otherwise the result has pixels
    // of its own, and a quarter turn makes 640x480 into 480x640.
    static cv::Mat Turned(const cv::Mat& frame, int code)
    {
        cv::Mat out;
        if (!frame.empty())
            cv::rotate(frame, out, code);
        return out;
    }
    // Cuts each wide character down to one char, so logged ids and file names read as written only
    // when they are ASCII.
    static std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }
    // operator[] creates a default script for an id the test never described, so such a camera
    // opens, runs and reports 640x480. References stay valid as more are added, since std::map
    // doesn't move its entries.
    CameraScript& Script() { return (*m_specs)[ids.first]; }
    void Note(const std::string& call)
    {
        calls.push_back(call);
        if (m_log)
            m_log->push_back(Narrow(ids.first.empty() ? L"?" : ids.first) + ": " + call);
    }
    HRESULT Lookup(const std::map<long, Range>& table, long property, long* min, long* max, long* step, long* def,
                   long* flags) const
    {
        // Nothing is written on failure, so a caller's variables keep their earlier values when
        // the control is missing or no camera is set up.
        const auto it = table.find(property);
        if (!setUp || it == table.end())
            return E_FAIL;
        *min = it->second.min;
        *max = it->second.max;
        *step = it->second.step;
        *def = it->second.def;
        *flags = it->second.flags;
        return S_OK;
    }

    std::map<std::wstring, CameraScript>* m_specs;
    std::vector<std::string>* m_log;
};

class FakeFactory : public ICameraFactory {
public:
    std::shared_ptr<ICameraController> MakeController(int sourceKind) override
    {
        // The controller gets the addresses of this factory's own members, so a script edited
        // after this call still takes effect on the controller's next answer.
        auto controller = MakeGuiOwned(new FakeController(sourceKind, &scripts, &log));
        made.push_back(controller);
        return controller;
    }
    int CountDevices(int, const std::wstring& vid, const std::wstring& pid) override
    {
        // The key must match exactly, including letter case. A pair not in the table counts as 0
        // devices, and the source kind plays no part.
        const auto it = devices.find(vid + L":" + pid);
        return it == devices.end() ? 0 : it->second;
    }

    std::map<std::wstring, CameraScript> scripts;     // by the first id of the set-up
    std::map<std::wstring, int> devices;          // "VID:PID" -> count
    // Weak, so the factory doesn't keep a controller alive and a test can see through expired()
    // that the window let go of it.
    std::vector<std::weak_ptr<FakeController>> made;
    std::vector<std::string> log;                 // every controller's calls, "ID: call"
};

struct SlotSpec {
    // -1 marks an empty slot, which Find skips even if its ids would match.
    int type = -1;
    std::wstring vid;
    std::wstring pid;
    std::wstring name;
    int width = -1;  // default size; -1 none
    int height = -1;
    bool model0AC8 = false;
    bool mjpg = false;
};

class FakeVideoDevice : public IVideoDevice {
public:
    SlotSpec doc, por, adv;

    int FindDOCDevice(int& type, std::wstring& vid, std::wstring& pid, std::wstring& name) override
    {
        // An empty slot shows only in type being -1; the return value is 0 either way.
        type = doc.type;
        vid = doc.vid;
        pid = doc.pid;
        name = doc.name;
        return 0;
    }
    int FindPORDevice(int& type, std::wstring& vid, std::wstring& pid) override { return Fill(por, type, vid, pid); }
    int FindADVDevice(int& type, std::wstring& vid, std::wstring& pid) override { return Fill(adv, type, vid, pid); }
    bool CameraSupportsMjpg(const std::wstring& vid, const std::wstring& pid) override
    {
        const SlotSpec* s = Find(vid, pid);
        return s && s->mjpg;
    }
    bool HasVid0AC8Pid3421(const std::wstring& vid, const std::wstring& pid) override
    {
        const SlotSpec* s = Find(vid, pid);
        return s && s->model0AC8;
    }
    void GetDOCResolutionList(int, const std::wstring&, const std::wstring&, bool supportsMjpg) override
    {
        // No list is computed; the test supplies it in lists. listMjpg is shared by the three
        // slots and holds the flag of the latest build.
        listMjpg = supportsMjpg;
        ++listsBuilt[0];
    }
    void GetPORResolutionList(int, const std::wstring&, const std::wstring&, bool supportsMjpg) override
    {
        listMjpg = supportsMjpg;
        ++listsBuilt[1];
    }
    void GetADVResolutionList(int, const std::wstring&, const std::wstring&, bool supportsMjpg) override
    {
        listMjpg = supportsMjpg;
        ++listsBuilt[2];
    }
    bool GetResolutionItem(int slot, int index, int& width, int& height) override
    {
        // A slot gives no items until its list was built at least once, even if the test filled
        // it. An index past the end also fails, so a caller can count up until false.
        if (slot < 0 || slot > 2 || !listsBuilt[slot] || index < 0 ||
            index >= static_cast<int>(lists[slot].size()))
            return false;
        width = lists[slot][index].first;
        height = lists[slot][index].second;
        return true;
    }
    void GetDefaultDOCResolution(int, const std::wstring&, const std::wstring&, int& width, int& height, int& xDpi,
                                 int& yDpi) override
    {
        // Without a default size the caller's size and DPI stay as they were, unlike
        // GetDefaultResolution, which writes -1.
        if (doc.width < 0)
            return;
        width = doc.width;
        height = doc.height;
        xDpi = yDpi = defaultDpi;
    }
    void GetDefaultResolution(int, const std::wstring& vid, const std::wstring& pid, int& width, int& height) override
    {
        const SlotSpec* s = Find(vid, pid);
        width = s ? s->width : -1;
        height = s ? s->height : -1;
    }

    bool listMjpg = false;
    // Each slot's resolution list, and how often it was built.
    std::vector<std::pair<int, int>> lists[3];
    // Indexed like lists and the slot argument: 0 for doc, 1 for por, 2 for adv.
    int listsBuilt[3] = {0, 0, 0};
    // The document camera's default DPI (with its default size).
    int defaultDpi = 200;

private:
    static int Fill(const SlotSpec& s, int& type, std::wstring& vid, std::wstring& pid)
    {
        type = s.type;
        vid = s.vid;
        pid = s.pid;
        return 0;
    }
    const SlotSpec* Find(const std::wstring& vid, const std::wstring& pid) const
    {
        // The order decides between slots with equal ids: doc wins over por, and por over adv.
        for (const SlotSpec* s : {&doc, &por, &adv})
            if (s->type != -1 && s->vid == vid && s->pid == pid)
                return s;
        return nullptr;
    }
};

} // namespace fakes
