// The continuous-shooting command: opens the dialog on the display mode's
// camera and closes it before the controllers go.
#include "app/ui/dialogs/ContinuousShootDlg.h"
#include "app/ui/window/LumicorDlg.h"

void CLumicorDlg::OnBnClickedContinuousShoot()
{
    ShowContinuousShoot();
}

void CLumicorDlg::ShowContinuousShoot()
{
    UpdateData(true);
    if (continuousDlg)
        return;
    auto* dlg = new CContinuousShootDlg(this, shootInterval, settings.Language);
    // Smart mode only watches the document camera.
    switch (settings.DeviceMode) {
    case 1:
    case 5:
        dlg->camera = portraitCamera;
        dlg->smartUnavailable = 1;
        break;
    case 2:
        dlg->camera = additionalCamera;
        dlg->smartUnavailable = 1;
        break;
    default:
        dlg->camera = docCamera;
        dlg->smartUnavailable = 0;
        break;
    }
    continuousDlg = dlg;
    dlg->OnInitDialog();
    dlg->show();

    // Centred over the preview, its bottom on the preview's bottom.
    const QWidget* preview = Control(IDC_PREVIEW);
    const QPoint topLeft = preview->mapToGlobal(QPoint(0, 0));
    const int pl = topLeft.x(), pr = pl + preview->width(), pb = topLeft.y() + preview->height();
    const QRect frame = dlg->frameGeometry();
    dlg->move(pl + ((pr - pl) - frame.width()) / 2, pb - frame.height());
}

void CLumicorDlg::CloseContinuousShoot()
{
    // The dialog's destructor stops and joins its inspection thread.
    delete continuousDlg.data();
    continuousDlg = nullptr;
}
