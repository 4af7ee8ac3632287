#pragma once
class QPrintDialog;
class QPrinter;
class QWidget;

// What a print dialog offers: the system's printers, and printing to a PDF
// file as well, or the printers only.
enum class PrintTargets { PrintersAndFile, PrintersOnly };

// The print dialog: lets the user pick a printer and set it up. The program
// shows the system's dialog; tests install one that prints to a PDF file.
class PrintDialog {
public:
    virtual ~PrintDialog() = default;
    // False when the user cancelled or no printer could be set up.
    virtual bool Run(QPrinter& printer, PrintTargets targets) = 0;
    // True when the system has at least one printer to offer.
    virtual bool HasPrinters() const = 0;
};

// The dialog in force; without one installed, the system's dialog over the
// active window.
PrintDialog& GetPrintDialog();
// Installs a dialog (nullptr restores the system's). The caller keeps it alive.
void SetPrintDialog(PrintDialog* dialog);

// The system's dialog for printer, set up as the program shows it: no
// selection, one copy, pages 1 to 1, and the file entry only with
// PrintersAndFile. The caller runs it.
void SetUpSystemPrintDialog(QPrintDialog& dialog, QPrinter& printer, PrintTargets targets);
