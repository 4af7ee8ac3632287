// The program: CLumicorApp runs the main window modally and ends the
// process when it closes.
#include <memory>
#include <string>

#include <QApplication>

#include "app/ui/dialogs/MessageBoxNotifier.h"
#include "app/ui/window/LumicorDlg.h"
#include "camera/ui/InstallCameraUi.h"
#include "foundation/ui/CustomFileNameDlg.h"
#include "platform/MemoryTuning.h"
#include "platform/ProcessSignals.h"

class CLumicorApp {
public:
    // Runs the main window on the system's cameras, whose title the boxes
    // without a caption show; the exit code (0).
    int InitInstance(MessageBoxNotifier& boxes);

    // What WM_SHARE_IMAGE_PATH publishes to the other program; empty.
    std::wstring sharedImageText;
};

int CLumicorApp::InitInstance(MessageBoxNotifier& boxes)
{
    InstallFreeNameDialog();
    LumicorServices services = SystemServices();
    services.sharedImageText = &sharedImageText;
    CLumicorDlg dlg(std::move(services));
    boxes.SetMainWindow(&dlg);
    // The window's destructor closes the shared-memory descriptor after it has gone.
    return dlg.DoModal();
}

int main(int argc, char** argv)
{
    platform::KeepImageBuffersInHeap();
    platform::CatchFileSizeSignal();
    QApplication app(argc, argv);
    InstallCameraUi();
    MessageBoxNotifier notifier;
    platform::SetNotifier(&notifier);
    CLumicorApp theApp;
    const int code = theApp.InitInstance(notifier);
    platform::SetNotifier(nullptr);
    return code;
}
