/*
 * Carries values between dialog members and Qt controls, in the direction the CDataExchange object
 * was created with. Each exchange call first asks whether the exchange is still active, then
 * records its control and either writes it or reads it into the member. Text that cannot be read
 * goes to Fail, which reports it and turns the remaining calls into no-ops. The range checks rely
 * on the recorded control, so each belongs right after the exchange of the value it tests.
 */
#include "app/ui/settings/DataExchange.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QSlider>
#include <QString>

#include "platform/Notifier.h"

namespace {

// By ExchangeMessage, then language.
const wchar_t* const kExchangeTexts[5][3] = {
    {L"请输入一个整数。", L"請輸入一個整數。", L"Enter an integer."},
    {L"请输入一个 %1 到 %2 之间的整数。", L"請輸入一個 %1 到 %2 之間的整數。", L"Enter an integer between %1 and %2."},
    {L"请输入一个数字。", L"請輸入一個數字。", L"Enter a number."},
    {L"请输入一个 %1 到 %2 之间的数字。", L"請輸入一個 %1 到 %2 之間的數字。", L"Enter a number between %1 and %2."},
    {L"请输入一个正整数。", L"請輸入一個正整數。", L"Enter a positive integer."},
};

// The text without blanks around it.
std::string Trimmed(const QLineEdit* control)
{
    return control->text().trimmed().toStdString();
}

// Whole text as a decimal integer with an optional sign; false otherwise.
bool ParseInteger(const std::string& text, bool allowSign, long long& out)
{
    // Accepts "42" and, where signs are allowed, "-42"; refuses an empty text, a lone sign and
    // "12a".
    if (text.empty())
        return false;
    size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        if (!allowSign)
            return false;
        i = 1;
    }
    if (i == text.size())
        return false;
    // The digits are checked beforehand because strtoll would stop at the first foreign character
    // and return 12 for "12a".
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9')
            return false;
    // strtoll sets errno on overflow but does not clear it on success, so an older error has to be
    // wiped first.
    errno = 0;
    out = std::strtoll(text.c_str(), nullptr, 10);
    return errno != ERANGE;
}

std::wstring Between(const CDataExchange& dx, ExchangeMessage message, const QString& low, const QString& high)
{
    // The two-argument form of arg replaces both marks in one pass.
    return QString::fromStdWString(ExchangeText(message, dx.Language())).arg(low, high).toStdWString();
}

} // namespace

std::wstring ExchangeText(ExchangeMessage message, int language)
{
    const int shown = language == 0 || language == 1 ? language : 2;
    return kExchangeTexts[static_cast<int>(message)][shown];
}

// Only the first failure of an exchange is reported, so the user sees one message however many
// fields are wrong.
void CDataExchange::Fail(const std::wstring& text, QWidget* control)
{
    if (m_failed)
        return;
    m_failed = true;
    platform::ShowMessage(text, L"", MB_OK | MB_ICONWARNING);
    if (control) {
        control->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->selectAll();
    }
}

void DDX_Check(CDataExchange& dx, QAbstractButton* control, int& value)
{
    if (!dx.Active() || !control)
        return;
    dx.lastControl = control;
    if (dx.m_bSaveAndValidate)
        value = control->isChecked() ? 1 : 0;
    else
        SetButtonCheck(control, value != 0);
}

// Goes through an int copy; when the exchange has ended the copy is unchanged and so is the
// member.
void DDX_Check(CDataExchange& dx, QAbstractButton* control, bool& value)
{
    int v = value ? 1 : 0;
    DDX_Check(dx, control, v);
    value = v != 0;
}

namespace {

// An integer member of [low, high]; a sign only when low is negative.
template <class T>
void ExchangeInteger(CDataExchange& dx, QLineEdit* control, T& value, long long low, long long high,
                     ExchangeMessage message)
{
    // Covers both integer types by doing the work in long long. For an int, "3000000000" parses
    // but exceeds INT_MAX and is refused, so the cast at the end cannot lose anything. For an
    // unsigned value low is 0, so "+5" is refused as well as "-5".
    if (!dx.Active() || !control)
        return;
    dx.lastControl = control;
    if (!dx.m_bSaveAndValidate) {
        control->setText(QString::number(value));
        return;
    }
    long long parsed = 0;
    if (!ParseInteger(Trimmed(control), low < 0, parsed) || parsed < low || parsed > high) {
        dx.Fail(ExchangeText(message, dx.Language()), control);
        return;
    }
    value = static_cast<T>(parsed);
}

} // namespace

void DDX_Text(CDataExchange& dx, QLineEdit* control, int& value)
{
    ExchangeInteger(dx, control, value, INT_MIN, INT_MAX, ExchangeMessage::Integer);
}

void DDX_Text(CDataExchange& dx, QLineEdit* control, unsigned& value, unsigned maxValue)
{
    ExchangeInteger(dx, control, value, 0, maxValue, ExchangeMessage::PositiveInteger);
}

void DDX_Text(CDataExchange& dx, QLineEdit* control, double& value)
{
    if (!dx.Active() || !control)
        return;
    dx.lastControl = control;
    if (!dx.m_bSaveAndValidate) {
        control->setText(QString::number(value, 'g', 15));
        return;
    }
    const std::string text = Trimmed(control);
    char* end = nullptr;
    errno = 0;
    // An empty text is kept away from strtod and leaves end null; the test below asks for
    // emptiness first, so end is not read then. The other tests refuse "1.5x" by the rest left
    // over, "1e999" by ERANGE, and "inf" or "nan", which strtod accepts, by isfinite.
    const double parsed = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(parsed)) {
        dx.Fail(ExchangeText(ExchangeMessage::Number, dx.Language()), control);
        return;
    }
    value = parsed;
}

// Any text is accepted as it stands, with the blanks around it kept.
void DDX_Text(CDataExchange& dx, QLineEdit* control, std::wstring& value)
{
    if (!dx.Active() || !control)
        return;
    dx.lastControl = control;
    if (dx.m_bSaveAndValidate)
        value = control->text().toStdWString();
    else
        control->setText(QString::fromStdWString(value));
}

void DDX_Radio(CDataExchange& dx, std::initializer_list<QAbstractButton*> group, int& value)
{
    if (!dx.Active())
        return;
    int index = 0;
    int found = -1;
    for (QAbstractButton* button : group) {
        // A missing button still takes up its index, so the numbers of those after it do not
        // shift: with the second of three null, the third is still 2.
        if (!button) {
            ++index;
            continue;
        }
        dx.lastControl = button;
        if (dx.m_bSaveAndValidate) {
            // The first checked button wins if several are checked.
            if (found < 0 && button->isChecked())
                found = index;
        } else {
            SetButtonCheck(button, index == value);
        }
        ++index;
    }
    if (dx.m_bSaveAndValidate)
        value = found;
}

// QSlider keeps its value within its range: loading 120 into a slider of 0 to 100 shows 100, and
// storing then reads 100.
void DDX_Slider(CDataExchange& dx, QSlider* control, int& value)
{
    if (!dx.Active() || !control)
        return;
    dx.lastControl = control;
    if (dx.m_bSaveAndValidate)
        value = control->value();
    else
        control->setValue(value);
}

void SetButtonCheck(QAbstractButton* button, bool checked)
{
    if (!button)
        return;
    // Qt keeps one radio of a group checked; the group lets go for a moment.
    if (!checked && button->isChecked()) {
        // The group's rule is restored straight after the change, so later clicks exclude each
        // other as before. Checking a button needs none of this and goes to the plain call at the
        // end.
        if (QButtonGroup* group = button->group(); group && group->exclusive()) {
            group->setExclusive(false);
            button->setChecked(false);
            group->setExclusive(true);
            return;
        }
        // Radio buttons without a group exclude their siblings under the same parent through this
        // property, which needs the same brief release.
        if (button->autoExclusive()) {
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
            return;
        }
    }
    button->setChecked(checked);
}

// Both bounds are allowed values. With 1 to 20, a 25 gives "Enter an integer between 1 and 20."
// and the focus goes to the control exchanged last; the member already holds the 25, so the caller
// has to go by Ok().
void DDV_MinMaxInt(CDataExchange& dx, int value, int minValue, int maxValue)
{
    if (!dx.Active() || !dx.m_bSaveAndValidate)
        return;
    if (value < minValue || value > maxValue)
        dx.Fail(Between(dx, ExchangeMessage::IntegerBetween, QString::number(minValue), QString::number(maxValue)),
                dx.lastControl);
}

// The bounds are written with up to 15 significant digits, the same form DDX_Text uses to show a
// double.
void DDV_MinMaxDouble(CDataExchange& dx, double value, double minValue, double maxValue)
{
    if (!dx.Active() || !dx.m_bSaveAndValidate)
        return;
    if (value < minValue || value > maxValue)
        dx.Fail(Between(dx, ExchangeMessage::NumberBetween, QString::number(minValue, 'g', 15),
                        QString::number(maxValue, 'g', 15)),
                dx.lastControl);
}
