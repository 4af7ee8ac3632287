/*
 * Exercises the DDX and DDV functions, which move values between controls and variables through a
 * CDataExchange and check them. Built with true, the exchange reads the controls; with false, it
 * fills them. A refused text shows a message and turns Ok() false, and a later DDX_Text on the
 * same object then leaves its variable alone, so each attempt here gets an exchange of its own.
 * RecordingNotifier collects the messages for comparison.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

#include "app/ui/settings/DataExchange.h"
#include "support/RecordingNotifier.h"

namespace {

TEST(DataExchange, BadTextsGiveTheStandardMessageAndStopTheExchange)
{
    struct Case {
        const char* text;
        const char* kind;  // "int", "uint", "double"
        const wchar_t* message;  // null: taken
    };
    // The edges of the types decide here: 2147483648 is one more than a 32-bit int holds, while
    // 4294967295 is the largest 32-bit unsigned and passes. Spaces around an int are accepted, a
    // plus sign before an unsigned is not, and a decimal comma is refused.
    const Case cases[] = {
        {" -17 ", "int", nullptr},
        {"2147483648", "int", L"Enter an integer."},
        {"1.5", "int", L"Enter an integer."},
        {"", "int", L"Enter an integer."},
        {"4294967295", "uint", nullptr},
        {"+3", "uint", L"Enter a positive integer."},
        {"-3", "uint", L"Enter a positive integer."},
        {"2.5e3", "double", nullptr},
        {"2,5", "double", L"Enter a number."},
        {"nan", "double", L"Enter a number."},
    };
    QWidget form;
    auto* edit = new QLineEdit(&form);
    auto* after = new QLineEdit(&form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testsupport::RecordingNotifier notifier;
        edit->setText(QString::fromLatin1(c.text));
        after->setText(QStringLiteral("9"));
        CDataExchange dx(true);
        int i = 0;
        unsigned u = 0;
        double d = 0;
        if (std::string(c.kind) == "int")
            DDX_Text(dx, edit, i);
        else if (std::string(c.kind) == "uint")
            DDX_Text(dx, edit, u);
        else
            DDX_Text(dx, edit, d);
        int later = 0;
        // This second field holds a good 9, so later stays 0 just when the first field has ended
        // the exchange.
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
    // 120 is a valid integer and passes DDX_Text, so the one message comes from the bounds.
    DDV_MinMaxInt(dx, value, 1, 100);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].text, L"Enter an integer between 1 and 100.");

    // The double check runs on an exchange of its own; 0.25 lies below 0.5, and its message lands
    // at index 1 of the same recorder.
    CDataExchange real(true);
    double d = 0.25;
    DDV_MinMaxDouble(real, d, 0.5, 2.5);
    ASSERT_EQ(notifier.shown.size(), 2u);
    EXPECT_EQ(notifier.shown[1].text, L"Enter a number between 0.5 and 2.5.");
}

TEST(DataExchange, MessagesSpeakTheDialogsLanguage)
{
    struct Case {
        int language;
        const wchar_t* integer;
        const wchar_t* between;
    };
    const Case cases[] = {
        {0, L"请输入一个整数。", L"请输入一个 1 到 100 之间的整数。"},
        {1, L"請輸入一個整數。", L"請輸入一個 1 到 100 之間的整數。"},
        {2, L"Enter an integer.", L"Enter an integer between 1 and 100."},
    };
    for (const Case& c : cases) {
        testsupport::RecordingNotifier notifier;
        QLineEdit edit;
        edit.setText(QStringLiteral("x"));
        int value = 0;
        CDataExchange bad(true, c.language);
        // Each exchange gives one message: "x" fails the conversion, then 120 converts and fails
        // the bounds.
        DDX_Text(bad, &edit, value);
        edit.setText(QStringLiteral("120"));
        CDataExchange out(true, c.language);
        DDX_Text(out, &edit, value);
        DDV_MinMaxInt(out, value, 1, 100);
        ASSERT_EQ(notifier.shown.size(), 2u) << c.language;
        EXPECT_EQ(notifier.shown[0].text, c.integer);
        EXPECT_EQ(notifier.shown[1].text, c.between);
    }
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
        DDX_Radio(load, {a, b, c}, selected);
        DDX_Check(load, box, checked);
    }
    EXPECT_TRUE(c->isChecked());
    EXPECT_TRUE(box->isChecked());
    selected = -1;
    {
        CDataExchange load(false);
        // The third button is still checked from the first load, so this one has to clear it.
        DDX_Radio(load, {a, b, c}, selected);
    }
    EXPECT_FALSE(a->isChecked() || b->isChecked() || c->isChecked()) << "-1 leaves the group with none";
    b->setChecked(true);
    box->setChecked(false);
    CDataExchange store(true);
    DDX_Radio(store, {a, b, c}, selected);
    DDX_Check(store, box, checked);
    // The second button is checked, and indexes count from 0.
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(checked, 0);
}

} // namespace
