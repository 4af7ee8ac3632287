#pragma once
// Dialog data exchange: a dialog's UpdateData(bool) moves values between its
// members and its controls through these calls, in its own order. Storing
// (saveAndValidate) reads and checks each control; the first bad text shows
// the framework's standard message through the notifier (warning icon,
// empty caption), puts the focus on that control with its text selected and
// ends the exchange: later calls of the same exchange do nothing, and the
// members they name keep their values. Loading writes the controls.
// UI thread only.
#include <climits>
#include <initializer_list>
#include <string>

class QAbstractButton;
class QLineEdit;
class QSlider;
class QWidget;

// The standard messages, in the language of the dialog that exchanges.
enum class ExchangeMessage : int {
    Integer,          // "Enter an integer."
    IntegerBetween,   // "Enter an integer between %1 and %2."
    Number,           // "Enter a number."
    NumberBetween,    // "Enter a number between %1 and %2."
    PositiveInteger,  // "Enter a positive integer."
};
// 0 simplified Chinese, 1 traditional Chinese, 2 (and any other) English;
// %1 and %2 stand for the bounds.
std::wstring ExchangeText(ExchangeMessage message, int language);

class CDataExchange {
public:
    // language: the dialog's (0 simplified Chinese, 1 traditional, 2
    // English); the framework's own English texts unless one is given.
    explicit CDataExchange(bool saveAndValidate, int language = 2)
        : m_bSaveAndValidate(saveAndValidate), m_language(language)
    {
    }

    const bool m_bSaveAndValidate;
    int Language() const { return m_language; }

    // False once a check failed; the exchange then does nothing more.
    bool Ok() const { return !m_failed; }
    bool Active() const { return !m_failed; }

    // Shows text, focuses control (when given) and ends the exchange.
    void Fail(const std::wstring& text, QWidget* control);
    // The control the range checks below refer to: the last one exchanged.
    QWidget* lastControl = nullptr;

private:
    int m_language;
    bool m_failed = false;
};

// Check box state (0 unchecked, 1 checked) with an int or bool member.
void DDX_Check(CDataExchange& dx, QAbstractButton* control, int& value);
void DDX_Check(CDataExchange& dx, QAbstractButton* control, bool& value);
// Decimal text: an optional sign (int only), digits, blanks around them.
// Otherwise, or out of the type's range: "Enter an integer." (int) or
// "Enter a positive integer." (unsigned; also above maxValue).
void DDX_Text(CDataExchange& dx, QLineEdit* control, int& value);
void DDX_Text(CDataExchange& dx, QLineEdit* control, unsigned& value, unsigned maxValue = UINT_MAX);
// A decimal number in C notation with blanks around it, else "Enter a number.".
void DDX_Text(CDataExchange& dx, QLineEdit* control, double& value);
void DDX_Text(CDataExchange& dx, QLineEdit* control, std::wstring& value);
// The index in group of the checked button, -1 when none; loading checks
// that button and unchecks the others.
void DDX_Radio(CDataExchange& dx, std::initializer_list<QAbstractButton*> group, int& value);

// A slider's position.
void DDX_Slider(CDataExchange& dx, QSlider* control, int& value);

// Checks or unchecks a button; a radio button of an exclusive group can be
// unchecked too, leaving its group with none checked.
void SetButtonCheck(QAbstractButton* button, bool checked);

// Range checks of the last exchanged control, when storing only.
void DDV_MinMaxInt(CDataExchange& dx, int value, int minValue, int maxValue);
void DDV_MinMaxDouble(CDataExchange& dx, double value, double minValue, double maxValue);
