#include "imaging/ui/PrintDialog.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

namespace {

class SystemPrintDialog : public PrintDialog {
public:
    bool Run(QPrinter& printer) override
    {
        printer.setCopyCount(1);
        printer.setFromTo(1, 1);
        QPrintDialog dialog(&printer, QApplication::activeWindow());
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setMinMax(1, 65535);
        return dialog.exec() == QDialog::Accepted;
    }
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
