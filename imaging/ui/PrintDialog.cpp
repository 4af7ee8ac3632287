/*
 * Keeps one process-wide choice of print dialog: callers get the installed one, or the system's
 * while the pointer is null. The system dialog is set up before it runs, so what the user then
 * picks ends up in the caller's printer.
 */
#include "imaging/ui/PrintDialog.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

class SystemPrintDialog : public PrintDialog {
public:
    bool Run(QPrinter& printer, PrintTargets targets) override
    {
        QPrintDialog dialog(&printer, QApplication::activeWindow());
        SetUpSystemPrintDialog(dialog, printer, targets);
        return dialog.exec() == QDialog::Accepted;
    }
    bool HasPrinters() const override { return !QPrinterInfo::availablePrinterNames().isEmpty(); }
};

SystemPrintDialog g_system;
PrintDialog* g_dialog = nullptr;  // UI thread only

} // namespace

PrintDialog& GetPrintDialog()
{
    return g_dialog ? *g_dialog : g_system;
}

void SetPrintDialog(PrintDialog* dialog)
{
    g_dialog = dialog;
}

void SetUpSystemPrintDialog(QPrintDialog& dialog, QPrinter& printer, PrintTargets targets)
{
    printer.setCopyCount(1);
    printer.setFromTo(1, 1);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, targets == PrintTargets::PrintersAndFile);
    // This also enables the page range option; it bounds the pages that can be entered, while the
    // range itself starts at 1 to 1.
    dialog.setMinMax(1, 65535);
}
