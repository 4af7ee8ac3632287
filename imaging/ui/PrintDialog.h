#pragma once
class QPrinter;

// The print dialog: lets the user pick a printer and set it up. The program
// shows the system's dialog; tests install one that prints to a PDF file.
class PrintDialog {
public:
    virtual ~PrintDialog() = default;
    // False when the user cancelled or no printer could be set up.
    virtual bool Run(QPrinter& printer) = 0;
};

// The dialog in force; without one installed, the system's dialog over the
// active window.
PrintDialog& GetPrintDialog();
// Installs a dialog (nullptr restores the system's). The caller keeps it alive.
void SetPrintDialog(PrintDialog* dialog);
