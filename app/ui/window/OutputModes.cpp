// The output-mode boxes (merge, one PDF, multi-page TIFF) and the barcode
// box, which exclude each other, and the ends of the merge dialog and the
// multi-page panel. Unchecking a box from here runs no handler.
#include "app/ui/window/LumicorDlg.h"
#include "imaging/ui/MultiPageDlg.h"
#include "imaging/ui/ShowImageDlg.h"
#include "platform/Notifier.h"

namespace {

void Inform(const std::wstring& text)
{
    platform::ShowMessage(text, L"", MB_OK | MB_ICONINFORMATION);
}

} // namespace

void CLumicorDlg::OnBnClickedMergeImage()
{
    if (!docCamera && !portraitCamera && !additionalCamera) {
        CheckControl(IDC_MERGE, false);
        return;
    }
    if (IsChecked(IDC_SAVE_PDF) && multiPageDlg) {
        CheckControl(IDC_MERGE, false);
        Inform(messageTexts.makingPdf);
        return;
    }
    if (IsChecked(IDC_SAVE_TIF) && multiPageDlg) {
        CheckControl(IDC_MERGE, false);
        Inform(messageTexts.makingTiff);
        return;
    }
    if (IsChecked(IDC_SAVE_PDF)) {
        CheckControl(IDC_SAVE_PDF, false);
        settings.PDFORTIF = 0;
    }
    if (IsChecked(IDC_SAVE_TIF)) {
        CheckControl(IDC_SAVE_TIF, false);
        settings.PDFORTIF = 0;
    }
    if (IsChecked(IDC_BARCODE)) {
        CheckControl(IDC_BARCODE, false);
        settings.RECOGNIZE = 0;
    }
    if (!IsChecked(IDC_MERGE) && mergeDlg) {
        // Its pages stay on disk; the deletion posts no closing message we act on.
        delete mergeDlg.data();
        mergeDlg = nullptr;
    }
    settings.Merge = IsChecked(IDC_MERGE) ? 1 : 0;
}

// One PDF (1036, PDFORTIF 2) and multi-page TIFF (1037, PDFORTIF 1) are
// the same box with their roles exchanged.
void CLumicorDlg::SwitchPageMode(int box, int otherBox, int mode)
{
    if (!docCamera && !portraitCamera && !additionalCamera) {
        CheckControl(box, false);
        return;
    }
    if (IsChecked(otherBox) && multiPageDlg) {
        CheckControl(box, false);
        Inform(otherBox == IDC_SAVE_PDF ? messageTexts.makingPdf : messageTexts.makingTiff);
        return;
    }
    if (IsChecked(IDC_MERGE) && mergeDlg) {
        CheckControl(box, false);
        Inform(messageTexts.merging);
        return;
    }
    CheckControl(otherBox, false);
    if (IsChecked(IDC_MERGE)) {
        CheckControl(IDC_MERGE, false);
        settings.Merge = 0;
    }
    if (IsChecked(IDC_BARCODE)) {
        CheckControl(IDC_BARCODE, false);
        settings.RECOGNIZE = 0;
    }
    settings.PDFORTIF = IsChecked(box) ? mode : 0;
    if (!IsChecked(box) && multiPageDlg) {
        delete multiPageDlg.data();
        multiPageDlg = nullptr;
    }
}

void CLumicorDlg::OnBnClickedSavePdf()
{
    SwitchPageMode(IDC_SAVE_PDF, IDC_SAVE_TIF, 2);
}

void CLumicorDlg::OnBnClickedSaveTif()
{
    UpdateData(true);
    SwitchPageMode(IDC_SAVE_TIF, IDC_SAVE_PDF, 1);
}

void CLumicorDlg::OnBnClickedBarcode()
{
    UpdateData(true);
    settings.RECOGNIZE = IsChecked(IDC_BARCODE) ? 1 : 0;
    if (IsChecked(IDC_SAVE_PDF) || IsChecked(IDC_SAVE_TIF)) {
        CheckControl(IDC_SAVE_PDF, false);
        CheckControl(IDC_SAVE_TIF, false);
        settings.PDFORTIF = 0;
    }
    if (IsChecked(IDC_MERGE)) {
        CheckControl(IDC_MERGE, false);
        settings.Merge = 0;
    }
}

LRESULT CLumicorDlg::OnMergeDialogClosed(WPARAM wParam, LPARAM)
{
    // The dialog is gone by now (the QPointer is null); a message of an
    // earlier dialog leaves a newer one alone.
    if (mergeDlg && reinterpret_cast<WPARAM>(mergeDlg.data()) != wParam)
        return 0;
    if (!mergedPath.empty())
        AddThumbnail(mergedPath, nullptr, 0);
    mergedPath.clear();
    mergeDlg = nullptr;
    return 0;
}

LRESULT CLumicorDlg::OnMultiPageClosed(WPARAM wParam, LPARAM)
{
    if (wParam == 0 && multiPageDlg) {
        delete multiPageDlg.data();
        multiPageDlg = nullptr;
    }
    return 1;
}
