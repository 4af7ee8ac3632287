/*
 * Drives ScanKoltDevice first against a scripted module handed out by a fake loader, then against
 * the simulated module loaded from the program's folder. In the scripted tests a case fills
 * g_module, builds a NameBuffer and constructs a RecordedScan, which runs the scan at once; the
 * checks then read all three. The scripted entry points are plain functions and share their state
 * through g_module, so it has to be reset before each scan. The simulated module is steered by
 * environment variables instead, and a last test checks its exports and its unloading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <vector>

#include "camera/discovery/KoltScan.h"
#include "camera/kolt_wmp/KoltWmp.h"
#include "platform/Folders.h"
#include "platform/ModuleLoader.h"
#include "support/FakeModuleLoader.h"
#include "support/TempDir.h"

using testsupport::EnvGuard;

namespace {

const wchar_t kUntouched[] = L"untouched";

// The module behind the fake loader, scripted per test.
struct ScriptedModule {
    int answerAttempt = 0;  // 0: never
    std::string address;    // the first 20 bytes go into the record, unterminated at 20
    int initCalls = 0;
    int unInitCalls = 0;
    // Grows by unInitCalls on each Init or GetDeviceInfo call, so it stays 0 as long as both come
    // before UnInit.
    int callsAfterUnInit = 0;
} g_module;

int ScriptedInit(int mode)
{
    EXPECT_EQ(mode, 1);
    g_module.callsAfterUnInit += g_module.unInitCalls;
    ++g_module.initCalls;
    return 0;
}

int ScriptedGetDeviceInfo(KoltDeviceInfo* info, int* count)
{
    g_module.callsAfterUnInit += g_module.unInitCalls;
    *count = 0;
    // Init runs once per attempt, so its count serves as the attempt number: with answerAttempt 3
    // the first two queries report a count of 0 and the third fills the record. The return value
    // is 0 either way; the count alone tells an answer from silence.
    if (g_module.answerAttempt == 0 || g_module.initCalls < g_module.answerAttempt)
        return 0;
    // The zeros end an address shorter than the field; one that fills the field is left without a
    // terminator.
    std::memset(info->address, 0, sizeof info->address);
    std::memcpy(info->address, g_module.address.data(), std::min(g_module.address.size(), sizeof info->address));
    *count = 1;
    return 0;
}

int ScriptedUnInit()
{
    ++g_module.unInitCalls;
    return 0;
}

// Returns a new table on each call, so a test can erase one entry point without affecting other
// tests.
testsupport::FakeModuleLoader::Symbols ScanEntryPoints()
{
    return {{"Kolt_WMP_ScanDevice_Init", testsupport::Entry(&ScriptedInit)},
            {"Kolt_WMP_Scan_GetDeviceInfo", testsupport::Entry(&ScriptedGetDeviceInfo)},
            {"Kolt_WMP_ScanDevice_UnInit", testsupport::Entry(&ScriptedUnInit)}};
}

// A name buffer of exactly the capacity, on the heap so a write beyond it is
// caught, filled with a text the scan must leave alone unless a camera answers.
struct NameBuffer {
    explicit NameBuffer(int capacity) : capacity(capacity), chars(std::make_unique<wchar_t[]>(capacity))
    {
        std::fill_n(chars.get(), capacity, L'#');
        // wcsncpy pads with terminators but stops before the last character, which stays '#'. A
        // capacity of 16 holds "untouched", six terminators and '#'; a capacity of 4 holds "unt#"
        // and no terminator.
        std::wcsncpy(chars.get(), kUntouched, static_cast<size_t>(capacity) - 1);
        before.assign(chars.get(), static_cast<size_t>(capacity));
    }
    // Compares the whole buffer, so a write behind the terminator counts as a change too.
    bool Untouched() const { return std::wstring(chars.get(), static_cast<size_t>(capacity)) == before; }
    // wcsnlen bounds the search, since a buffer the scan left alone may have no terminator.
    std::wstring Text() const { return std::wstring(chars.get(), wcsnlen(chars.get(), static_cast<size_t>(capacity))); }

    int capacity;
    std::unique_ptr<wchar_t[]> chars;
    std::wstring before;
};

// Runs a scan with the waits recorded instead of slept.
struct RecordedScan {
    // The scan runs inside the constructor. The members below already have their initial values by
    // then, so the wait callback can append to waits.
    explicit RecordedScan(NameBuffer& name)
    {
        KoltScanOptions options;
        options.wait = [this](std::chrono::milliseconds pause) { waits.push_back(pause); };
        result = ScanKoltDevice(name.chars.get(), name.capacity, options, &failure);
    }
    // Also true when there were no waits at all, so the tests check the number of waits
    // separately.
    bool WaitedOnlyThePause() const
    {
        return std::all_of(waits.begin(), waits.end(), [](auto w) { return w == kKoltScanPause; });
    }

    int result = -1;
    std::string failure;
    std::vector<std::chrono::milliseconds> waits;
};

class KoltScanWithFakeModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_module is global and keeps the values of the previous test.
        g_module = {};
        m_loader->Add(kKoltModuleFile, ScanEntryPoints());
    }
    void TearDown() override { EXPECT_EQ(m_loader->OpenCount(), 0) << "the module was not released"; }

    // Has to be declared before m_installed, which is initialized from it.
    std::shared_ptr<testsupport::FakeModuleLoader> m_loader = std::make_shared<testsupport::FakeModuleLoader>();
    testsupport::InstalledModuleLoader m_installed{m_loader};
};

} // namespace

// Covers both sides of the limit: a camera set to answer on attempt 10 is found, one set to 11 is
// not. The result is KOLT_SCAN_DONE in all rows, so the name buffer is what shows whether a camera
// answered.
TEST_F(KoltScanWithFakeModule, TriesUntilTheCameraAnswersAtMostTenTimes)
{
    struct Case { const char* name; int answerAttempt; int inits; bool answered; };
    const Case cases[] = {
        {"answers at once", 1, 1, true},
        {"answers on the third attempt", 3, 3, true},
        {"answers on the last attempt", 10, 10, true},
        {"would answer on an eleventh", 11, 10, false},
        {"never answers", 0, 10, false},
    };
    for (const Case& c : cases) {
        // Without this reset initCalls would start at 1 in the second case, and its camera would
        // answer on the second attempt instead of the third.
        g_module = {};
        g_module.answerAttempt = c.answerAttempt;
        g_module.address = "192.168.1.20";
        NameBuffer name(16);
        const RecordedScan scan(name);

        EXPECT_EQ(scan.result, KOLT_SCAN_DONE) << c.name;
        EXPECT_EQ(g_module.initCalls, c.inits) << c.name;
        // Init is repeated for each attempt, but UnInit belongs to the scan as a whole and comes
        // once, after the last attempt.
        EXPECT_EQ(g_module.unInitCalls, 1) << c.name;
        EXPECT_EQ(g_module.callsAfterUnInit, 0) << c.name;
        EXPECT_EQ(scan.waits.size(), static_cast<size_t>(c.inits - 1)) << c.name << ": a pause only between attempts";
        EXPECT_TRUE(scan.WaitedOnlyThePause()) << c.name;
        if (c.answered)
            EXPECT_EQ(name.Text(), L"192.168.1.20") << c.name;
        else
            EXPECT_TRUE(name.Untouched()) << c.name;
    }
}

TEST_F(KoltScanWithFakeModule, AddressIsReadInsideItsFieldAndCutToTheName)
{
    struct Case { const char* name; std::string address; int capacity; std::wstring expected; };
    // Two limits apply in turn: the 20-byte address field, then the name, which holds one
    // character less than its capacity. A name of 4 therefore gets "ABC" and a name of 1 just the
    // terminator. In the ANSI row eight bytes become four wide characters. An empty address still
    // counts as an answer and replaces the old text with an empty one.
    const Case cases[] = {
        {"fits", "10.0.0.7", 16, L"10.0.0.7"},
        {"fifteen characters fill the name", "192.168.100.200", 16, L"192.168.100.200"},
        {"nineteen characters are cut to fifteen", "cam-0.192.168.1.201", 16, L"cam-0.192.168.1"},
        {"twenty bytes without a terminator", "ABCDEFGHIJKLMNOPQRST", 16, L"ABCDEFGHIJKLMNO"},
        {"twenty bytes into a name of four", "ABCDEFGHIJKLMNOPQRST", 4, L"ABC"},
        {"twenty bytes into a name of one", "ABCDEFGHIJKLMNOPQRST", 1, L""},
        {"ANSI text is converted", "\xE7\x9B\xB8\xE6\x9C\xBA-7", 16, L"\u76F8\u673A-7"},
        {"empty address", "", 16, L""},
    };
    for (const Case& c : cases) {
        g_module = {};
        g_module.answerAttempt = 1;
        g_module.address = c.address;
        NameBuffer name(c.capacity);
        const RecordedScan scan(name);
        EXPECT_EQ(scan.result, KOLT_SCAN_DONE) << c.name;
        EXPECT_EQ(name.Text(), c.expected) << c.name;
    }
}

// All three entry points have to be found before the first one is called: a missing UnInit alone
// must keep Init from running.
TEST_F(KoltScanWithFakeModule, MissingModuleOrEntryPointIsReportedWithoutScanning)
{
    struct Case { const char* name; const char* library; const char* missingEntry; int result; };
    const Case cases[] = {
        {"no module", "libSomethingElse.so", nullptr, KOLT_SCAN_NO_LIBRARY},
        {"no Init", kKoltModuleFile, "Kolt_WMP_ScanDevice_Init", KOLT_SCAN_NO_ENTRY_POINT},
        {"no GetDeviceInfo", kKoltModuleFile, "Kolt_WMP_Scan_GetDeviceInfo", KOLT_SCAN_NO_ENTRY_POINT},
        {"no UnInit", kKoltModuleFile, "Kolt_WMP_ScanDevice_UnInit", KOLT_SCAN_NO_ENTRY_POINT},
    };
    for (const Case& c : cases) {
        g_module = {};
        g_module.answerAttempt = 1;
        g_module.address = "192.168.1.20";
        auto loader = std::make_shared<testsupport::FakeModuleLoader>();
        auto symbols = ScanEntryPoints();
        if (c.missingEntry)
            symbols.erase(c.missingEntry);
        loader->Add(c.library, symbols);
        // Takes the place of the fixture's loader for this pass, which is why the open count is
        // checked on the local loader below.
        testsupport::InstalledModuleLoader installed(loader);
        NameBuffer name(16);
        const RecordedScan scan(name);

        EXPECT_EQ(scan.result, c.result) << c.name;
        // The message has to name what was missing: the entry point, or the module file when the
        // module itself is absent.
        EXPECT_NE(scan.failure.find(c.missingEntry ? c.missingEntry : kKoltModuleFile), std::string::npos)
            << c.name << ": " << scan.failure;
        EXPECT_TRUE(name.Untouched()) << c.name;
        EXPECT_TRUE(scan.waits.empty()) << c.name;
        EXPECT_EQ(g_module.initCalls + g_module.unInitCalls, 0) << c.name;
        EXPECT_EQ(loader->OpenCount(), 0) << c.name << ": the module was not released";
    }
}

// The simulated module itself, loaded from the program's folder like a real one.
TEST(KoltScanWithSimulatedModule, ScansAsItsEnvironmentSays)
{
    struct Case {
        const char* name;
        const char* present;
        const char* attempt;
        const char* address;
        int waits;
        bool answered;
        std::wstring expected;
    };
    // A camera that is switched off and an attempt that is no number both use up all attempts, yet
    // the scan still ends as done. The 25-character address ends up as the 15 characters that fit
    // a name of 16.
    const Case cases[] = {
        {"answers on the third attempt", "1", "3", "10.0.0.7", 2, true, L"10.0.0.7"},
        {"default address at once", "1", nullptr, nullptr, 0, true, L"192.168.1.20"},
        {"switched off", nullptr, "3", "10.0.0.7", kKoltScanAttempts - 1, false, L""},
        {"attempt that is no number", "1", "third", "10.0.0.7", kKoltScanAttempts - 1, false, L""},
        {"twenty-five characters", "1", "1", "camera-0123456789abcdefgh", 0, true, L"camera-01234567"},
        {"empty address", "1", "1", "", 0, true, L""},
    };
    for (const Case& c : cases) {
        EnvGuard present("LUMICOR_FAKE_KOLT", c.present);
        EnvGuard attempt("LUMICOR_FAKE_KOLT_ANSWER_ATTEMPT", c.attempt);
        EnvGuard address("LUMICOR_FAKE_KOLT_ADDRESS", c.address);
        for (int round = 1; round <= 2; ++round) {  // each scan counts its attempts afresh
            NameBuffer name(16);
            const RecordedScan scan(name);
            EXPECT_EQ(scan.result, KOLT_SCAN_DONE) << c.name << ": " << scan.failure;
            EXPECT_EQ(scan.waits.size(), static_cast<size_t>(c.waits)) << c.name << ", round " << round;
            if (c.answered)
                EXPECT_EQ(name.Text(), c.expected) << c.name;
            else
                EXPECT_TRUE(name.Untouched()) << c.name;
        }
    }
}

TEST(KoltScanWithSimulatedModule, ExportsOnlyItsEntryPointsAndUnloadsWithItsHandle)
{
    const std::string path = platform::ExecutableFolder() + "/" + kKoltModuleFile;
    {
        // The handle lives in this inner block, so it is already destroyed when the last check
        // runs.
        platform::Module module = platform::SystemModuleLoader()->Load(kKoltModuleFile);
        ASSERT_TRUE(module.IsLoaded()) << module.Error();
        EXPECT_NE(module.Function<decltype(&Kolt_WMP_ScanDevice_Init)>("Kolt_WMP_ScanDevice_Init"), nullptr);
        EXPECT_NE(module.Function<decltype(&Kolt_WMP_Scan_GetDeviceInfo)>("Kolt_WMP_Scan_GetDeviceInfo"), nullptr);
        EXPECT_NE(module.Function<decltype(&Kolt_WMP_ScanDevice_UnInit)>("Kolt_WMP_ScanDevice_UnInit"), nullptr);
        // The lookup needs the mangled name, here of kolt::CameraPresent(), so the string has to
        // follow that function if its name or parameters change.
        EXPECT_EQ(module.Symbol("_ZN4kolt13CameraPresentEv"), nullptr) << "an internal function is exported";

        const auto getDeviceInfo =
            module.Function<decltype(&Kolt_WMP_Scan_GetDeviceInfo)>("Kolt_WMP_Scan_GetDeviceInfo");
        KoltDeviceInfo info{};
        int count = 0;
        EXPECT_NE(getDeviceInfo(&info, &count), Kolt_RET_OK) << "a scan that was never started";
        EXPECT_NE(getDeviceInfo(nullptr, nullptr), Kolt_RET_OK);

        // RTLD_NOLOAD loads nothing: it gives a handle if the module is already in the process and
        // null otherwise. A handle gained this way adds a reference, so without the dlclose the
        // module would stay loaded and the final check would fail.
        void* again = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(again, nullptr) << "open while its handle lives";
        if (again)
            dlclose(again);
    }
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded after its handle went";
}
