// Shut-down: what the window remembers goes to "Sys.ini" while the cameras
// still run; then the continuous-shooting dialog (its thread joined), the
// controllers and the child windows go; then the teaching assistant hears
// that the program exits.
#include "app/ui/window/LumicorDlg.h"
#include "foundation/SettingsFile.h"
#include "imaging/ui/MultiPageDlg.h"
#include "imaging/ui/ShowImageDlg.h"
#include "imaging/ui/ThumbnailTile.h"
#include "platform/LocalMessage.h"

namespace {

// The teaching assistant's window title is the caption with this name
// replaced by the assistant's.
constexpr const wchar_t* kCaptionProduct = L"Archivon";
constexpr const wchar_t* kAssistantProduct = L"Brenholt教学助手";

std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

void CLumicorDlg::DestroyWindow()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    WaitForCaptures();
    StopOrientationThread();

    // Crop rectangles of the running cameras; without one the old ones stay.
    bool readRect = false;
    RECT last{};
    RECT r;
    if (docCamera && docCamera->GetSelectionRect(&r)) {
        settings.DocumentRect = {r.left, r.top, r.right, r.bottom};
        last = r;
        readRect = true;
    }
    if (portraitCamera && portraitCamera->GetSelectionRect(&r)) {
        settings.PortraitRect = {r.left, r.top, r.right, r.bottom};
        last = r;
        readRect = true;
    }
    if (IsChecked(IDC_CUSTOM_TRIM) && (!readRect || last.left >= last.right))
        settings.CUTPAGETYPE = 0;

    // Only what this run loaded goes back: after a start-up that ended
    // early the controls, the naming members and the rotation still hold
    // their empty beginnings, and the file keeps the user's values.
    if (m_stateRestored)
        UpdateData(true);
    if (m_namingLoaded)
        SaveNamingState();
    // The document camera's turn, which start-up replays on it.
    if (m_stateRestored)
        settings.ROTATION = ((docRotation % 360) + 360) % 360;
    if (!settings.IniPath.empty())
        SaveSettings(settings);

    // The dialog's thread uses a controller: it goes first, joined.
    CloseContinuousShoot();
    DeleteController(docCamera);
    logoTile.reset();
    DeleteController(portraitCamera);
    DeleteController(additionalCamera);
    delete multiPageDlg.data();
    delete mergeDlg.data();
    tiles.clear();

    const std::wstring assistant = ReplaceAll(settings.Caption, kCaptionProduct, kAssistantProduct);
    if (!assistant.empty())
        platform::SendLocalMessage(assistant, WM_ASSISTANT_EXIT, 0, 0, m_services.assistantBound);

    // Nobody is served once the window goes.
    m_messageServer.reset();
}
