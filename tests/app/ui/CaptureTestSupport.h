/*
 * Supplies what capture tests share: desk pictures with pages on them, a fixture that starts the
 * window with chosen settings, and helpers that read back files, tiles and messages. A test calls
 * StartWith first, triggers its captures and then calls WaitIdle before it looks at results,
 * because captures are queued and need the event loop to run.
 */
#pragma once
// A main window on a fake document camera that serves a desk scene, with
// the capture folder, sound, files opened and printing recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "MainWindowFixture.h"
#include "imaging/DeskScene.h"
#include "imaging/ui/ThumbnailTile.h"
#include "imaging/ui/UiTestSupport.h"
#include "platform/SoundPlayer.h"
#include "platform/TextCodec.h"

namespace fakes {

// Registers itself as the process-wide player for as long as it lives. The destructor sets the
// player to null and does not bring back an earlier one, so only one of these should exist at a
// time.
class RecordingSound : public platform::SoundPlayer {
public:
    RecordingSound() { platform::SetSoundPlayer(this); }
    ~RecordingSound() override { platform::SetSoundPlayer(nullptr); }
    bool PlayAsync(const std::wstring& path) override
    {
        played.push_back(path);
        return true;
    }
    std::vector<std::wstring> played;
};

// A desk frame with n pages side by side (1 to 3).
inline cv::Mat DeskWithPages(int n, cv::Size size = {1200, 800})
{
    using deskscene::RotatedQuad;
    // Places and sizes are fractions of the frame, so the pages stay apart at other sizes too.
    // With two pages on 1200 x 800, each is 432 wide and centred at 324 and 876, about 120 pixels
    // apart before the slight turn.
    const float w = static_cast<float>(size.width);
    const float h = static_cast<float>(size.height);
    if (n == 1)
        return deskscene::Frame(size, RotatedQuad({w / 2, h / 2}, {w * 0.45f, h * 0.7f}, 4));
    if (n == 2)
        return deskscene::Frame(size, std::array<deskscene::Quad, 2>{
                                          RotatedQuad({w * 0.27f, h / 2}, {w * 0.36f, h * 0.7f}, 3),
                                          RotatedQuad({w * 0.73f, h / 2}, {w * 0.36f, h * 0.7f}, -3)});
    // Any n other than 1 or 2 ends here and gives three pages.
    return deskscene::Frame(size, std::array<deskscene::Quad, 3>{
                                      RotatedQuad({w * 0.18f, h / 2}, {w * 0.26f, h * 0.6f}, 2),
                                      RotatedQuad({w * 0.5f, h / 2}, {w * 0.26f, h * 0.6f}, -2),
                                      RotatedQuad({w * 0.82f, h / 2}, {w * 0.26f, h * 0.6f}, 3)});
}

class CaptureTest : public MainWindowTest {
protected:
    // Starts the window on the document camera serving frame; the lines go
    // into the settings file's sections.
    void StartWith(const cv::Mat& frame, const std::string& image = "", const std::string& other = "",
                   const std::string& file = "")
    {
        folder = root.str() + "/scans";
        std::filesystem::create_directories(folder);
        // Each extra text lands inside its own section, directly before the next header, so file
        // and image must end with a line break if they are not empty.
        WriteIni("[FILE]\nTypeofImageName=0\nPREFIX=IMG\nFOLDPATH=" + folder + "\n" + file +
                 "[IMAGE]\nINDEX=1\nDATEFOLDER=0\nDocCamWidth=" + std::to_string(frame.cols) +
                 "\nDocCamHeight=" + std::to_string(frame.rows) + "\n" + image + "[OTHER]\n" + other);
        DocumentCamera();
        // The configured size, the camera's reported size and the frame's size all agree, so the
        // ratio between them is 1.
        CameraScript& s = factory->scripts[kDocVid];
        s.frame = frame;
        s.width = frame.cols;
        s.height = frame.rows;
        // A failed ASSERT returns from this method only; the calling test continues unless it
        // checks for the failure itself.
        ASSERT_TRUE(Start());
    }

    // Lets the queued capture requests run to their ends.
    void WaitIdle()
    {
        QElapsedTimer t;
        t.start();
        // Events run before the first look at CaptureIdle, so a request that was only just posted
        // gets a chance to start. The limit of 60 seconds turns a hang into a failed check.
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (!dlg->CaptureIdle() && t.elapsed() < 60000);
        // One more round delivers events that the last capture posted as it ended.
        QCoreApplication::processEvents();
        ASSERT_TRUE(dlg->CaptureIdle());
    }

    // Files in the capture folder, sorted by name.
    std::vector<std::string> Files(const std::string& in = "") const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(in.empty() ? folder : in))
            if (e.is_regular_file())
                names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so tests could not compare the list without
        // sorting.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::wstring> TilePaths() const
    {
        std::vector<std::wstring> paths;
        for (const auto& t : dlg->tiles)
            paths.push_back(t->GetPath());
        return paths;
    }

    std::vector<std::wstring> Texts() const
    {
        std::vector<std::wstring> texts;
        for (const auto& s : notifier.shown)
            texts.push_back(s.text);
        return texts;
    }

    // Empty until StartWith sets it, so Files() without an argument needs StartWith first.
    std::string folder;
    RecordingSound sound;
    uitest::RecordingOpener opener;
};

} // namespace fakes
