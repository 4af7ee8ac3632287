#pragma once
// A main window on fake cameras, with its settings, data and runtime folders
// in a fresh temporary folder and its message boxes recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <QEventLoop>
#include <QTimer>

#include "app/ui/window/LumicorDlg.h"
#include "FakeCameras.h"
#include "foundation/FileHelpers.h"
#include "support/FakeLocalWindow.h"
#include "support/RecordingNotifier.h"
#include "support/TempDir.h"

namespace fakes {

// The document camera most tests use: type 2, with an exposure range.
inline const std::wstring kDocVid = L"3C4D";
inline const std::wstring kDocPid = L"A514";
inline const std::wstring kPorVid = L"1E4E";
inline const std::wstring kPorPid = L"012D";
inline const std::wstring kAdvVid = L"0C45";
inline const std::wstring kAdvPid = L"6366";

// Everything one main window needs; a test may make several in turn.
class MainWindowScene {
public:
    MainWindowScene()
        : config("XDG_CONFIG_HOME", (root.str() + "/config").c_str()),
          data("XDG_DATA_HOME", (root.str() + "/data").c_str()),
          runtime("XDG_RUNTIME_DIR", (root.str() + "/run").c_str()),
          home("HOME", root.str().c_str()),
          pictures("XDG_PICTURES_DIR", (root.str() + "/pictures").c_str()),
          tmp("TMP", root.str().c_str()),
          factory(std::make_shared<FakeFactory>())
    {
        std::filesystem::create_directories(root.path() / "run");
        std::filesystem::create_directories(root.path() / "module");
        // The branding file the build wrote beside the program.
        std::filesystem::copy_file(GetModuleFolder() + "data.dat", root.path() / "module" / "data.dat");
        moduleFolder = (root.path() / "module/").wstring();
        device = new FakeVideoDevice;
    }

    virtual ~MainWindowScene()
    {
        server.reset();
        dlg.reset();
        delete device;  // when no window took it
        // Start-up enters the working folder, which goes with the temporary folder.
        std::filesystem::current_path(m_startFolder);
    }

    void DocumentCamera(int type = 2)
    {
        device->doc = {type, kDocVid, kDocPid, L"", 64, 48, false, true};
        factory->devices[kDocVid + L":" + kDocPid] = 1;
        CameraScript& script = factory->scripts[kDocVid];
        script.cameraControls[4] = {-13, -1, 1, -6, 3};
    }
    void PortraitCamera()
    {
        device->por = {2, kPorVid, kPorPid, L"", 32, 24, false, false};
        factory->devices[kPorVid + L":" + kPorPid] = 1;
    }
    void AdditionalCamera()
    {
        device->adv = {3, kAdvVid, kAdvPid, L"", 32, 24, false, false};
        factory->devices[kAdvVid + L":" + kAdvPid] = 1;
    }

    std::string IniPath() const { return root.str() + "/config/Lumicor/Sys.ini"; }
    // Writes the settings file the window will load.
    void WriteIni(const std::string& text)
    {
        std::filesystem::create_directories(root.path() / "config/Lumicor");
        testsupport::WriteFileBytes(IniPath(), text);
    }
    std::string Ini() const { return testsupport::ReadFileBytes(IniPath()); }

    void Make()
    {
        LumicorServices services;
        if (systemCameras) {
            LumicorServices system = SystemServices();
            services.cameras = system.cameras;
            services.videoDevice = std::move(system.videoDevice);
        } else {
            services.cameras = factory;
            services.videoDevice.reset(device);
            device_ = device;
            device = nullptr;
        }
        services.moduleFolder = moduleFolder;
        services.serverBound = std::chrono::milliseconds(300);
        services.assistantBound = assistantBound;
        services.settingsPages = settingsPages;
        services.sharedImageText = &sharedImageText;
        services.orientationTemplate = orientationTemplate;
        services.makeOcrDialog = makeOcrDialog;
        services.recordEngineFolder = recordEngineFolder;
        dlg = std::make_unique<CLumicorDlg>(std::move(services));
    }

    // Start-up to its end, the settle wait included; its result.
    bool Start()
    {
        if (!dlg)
            Make();
        const bool result = dlg->OnInitDialog();
        if (!dlg->StartupDone()) {
            QEventLoop loop;
            QObject::connect(dlg.get(), &CLumicorDlg::startupFinished, &loop, &QEventLoop::quit);
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        EXPECT_TRUE(dlg->StartupDone());
        return result;
    }

    FakeController* Fake(const std::shared_ptr<ICameraController>& c) const
    {
        return dynamic_cast<FakeController*>(c.get());
    }

    testsupport::TempDir root;
    testsupport::EnvGuard config, data, runtime, home, pictures, tmp;
    testsupport::RecordingNotifier notifier;
    std::shared_ptr<FakeFactory> factory;
    FakeVideoDevice* device;   // until Make hands it to the window
    FakeVideoDevice* device_ = nullptr;
    std::wstring moduleFolder;
    SettingsPageServices settingsPages;  // what the window's settings pages use
    std::wstring sharedImageText;        // the application's, for other programs
    std::string orientationTemplate;     // the orientation thread's; empty: the program's
    decltype(LumicorServices::makeOcrDialog) makeOcrDialog;  // null: the program's dialog
    std::string recordEngineFolder;  // the recording dialog's engine; empty: the program's
    bool systemCameras = false;      // the program's own camera layer and discovery, not the fakes
    std::chrono::milliseconds assistantBound{2000};  // how long exit waits for the teaching assistant
    std::unique_ptr<CLumicorDlg> dlg;
    std::unique_ptr<testsupport::FakeLocalWindow> server;  // the camera server, when a test wants one

private:
    std::filesystem::path m_startFolder = std::filesystem::current_path();
};

class MainWindowTest : public ::testing::Test, public MainWindowScene {};

} // namespace fakes
