/*
 * Checks how values pass between form controls and variables: CDataExchange(true) reads the
 * controls and CDataExchange(false) fills them. The DDX functions move a value, the DDV functions
 * check it against bounds, and a refused value shows a warning. After a refusal the same exchange
 * object reads no further control. A recording notifier collects the warnings for the tests to
 * compare.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include "app/ui/DataExchange.h"
#include "support/RecordingNotifier.h"

namespace {

TEST(DataExchange, BadTextsGiveTheStandardMessageAndStopTheExchange)
{
    struct Case {
        const char* text;
        const char* kind;  // "int", "uint", "double"
        const wchar_t* message;  // null: taken
    };
    // 2147483648 is one more than an int can hold, while 4294967295 just fits an unsigned. Blanks
    // around a number are accepted. An unsigned field refuses any sign, even the plus in "+3", and
    // a double field refuses "nan" and a decimal comma.
    const Case cases[] = {
        {" -17 ", "int", nullptr},
        {"2147483648", "int", kEnterInteger},
        {"1.5", "int", kEnterInteger},
        {"", "int", kEnterInteger},
        {"4294967295", "uint", nullptr},
        {"+3", "uint", kEnterPositiveInteger},
        {"-3", "uint", kEnterPositiveInteger},
        {"2.5e3", "double", nullptr},
        {"2,5", "double", kEnterNumber},
        {"nan", "double", kEnterNumber},
    };
    QWidget form;
    auto* edit = new QLineEdit(&form);
    auto* after = new QLineEdit(&form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::RecordingNotifier notifier;
        edit->setText(QString::fromLatin1(c.text));
        after->setText(QStringLiteral("9"));
        // Each row needs a new object, because a refusal stays with the exchange.
        CDataExchange dx(true);
        // The variable's type selects the DDX_Text overload, hence one variable for each kind.
        int i = 0;
        unsigned u = 0;
        double d = 0;
        if (std::string(c.kind) == "int")
            DDX_Text(dx, edit, i);
        else if (std::string(c.kind) == "uint")
            DDX_Text(dx, edit, u);
        else
            DDX_Text(dx, edit, d);
        // Read through the same exchange after the tested control: it stays 0 if the exchange has
        // stopped and becomes 9 if not.
        int later = 0;
        DDX_Text(dx, after, later);
        EXPECT_EQ(dx.Ok(), c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(notifier.shown.size(), 1u);
            EXPECT_EQ(notifier.shown[0].text, c.message);
            EXPECT_EQ(notifier.shown[0].flags, MB_OK | MB_ICONWARNING);
            EXPECT_EQ(later, 0) << "the exchange ended at the bad control";
        } else {
            EXPECT_TRUE(notifier.shown.empty());
            EXPECT_EQ(later, 9);
        }
    }
}

TEST(DataExchange, RangeChecksNameTheBounds)
{
    testsupport::RecordingNotifier notifier;
    QLineEdit edit;
    edit.setText(QStringLiteral("120"));
    CDataExchange dx(true);
    int value = 0;
    DDX_Text(dx, &edit, value);
    DDV_MinMaxInt(dx, value, 1, 100);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].text, L"Enter an integer between 1 and 100.");

    // The first exchange has already refused 120, so the second check gets an object of its own.
    CDataExchange real(true);
    double d = 0.25;
    DDV_MinMaxDouble(real, d, 0.5, 2.5);
    ASSERT_EQ(notifier.shown.size(), 2u);
    EXPECT_EQ(notifier.shown[1].text, L"Enter a number between 0.5 and 2.5.");
}

TEST(DataExchange, RadiosAndChecksBothWays)
{
    QWidget form;
    auto* a = new QRadioButton(&form);
    auto* b = new QRadioButton(&form);
    auto* c = new QRadioButton(&form);
    auto* box = new QCheckBox(&form);
    int selected = 2;
    int checked = 1;
    {
        CDataExchange load(false);
        // The value is the position in the list, counted from 0, so 2 checks the third button.
        DDX_Radio(load, {a, b, c}, selected);
        DDX_Check(load, box, checked);
    }
    EXPECT_TRUE(c->isChecked());
    EXPECT_TRUE(box->isChecked());
    // The third button is still checked from the first load, so -1 has to clear it. Qt does not
    // let a plain setChecked(false) uncheck the last button of an exclusive group.
    selected = -1;
    {
        CDataExchange load(false);
        DDX_Radio(load, {a, b, c}, selected);
    }
    EXPECT_FALSE(a->isChecked() || b->isChecked() || c->isChecked()) << "-1 leaves the group with none";
    b->setChecked(true);
    // Both controls now differ from the variables, so the checks below pass only if the exchange
    // really stores them.
    box->setChecked(false);
    CDataExchange store(true);
    DDX_Radio(store, {a, b, c}, selected);
    DDX_Check(store, box, checked);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(checked, 0);
}

} // namespace
