/*
 * Checks how the main window names its files: splitting a prefix list, choosing a prefix, typing a
 * counter and switching the naming radios. The window tests write an ini file before Start(), so
 * the dialog loads a known state, then set a control, run its handler and compare dlg->settings
 * with the expected value. Some choices are checked after a save, through SaveNamingState() or
 * DestroyWindow(), since a control can be ahead of the settings until then.
 */
#include <QLineEdit>

#include "app/ui/controls/MyComboBox.h"
#include "app/ui/MainWindowFixture.h"
#include "app/ui/settings/DataExchange.h"

namespace fakes {
namespace {

TEST(FillPrefixList, SplitsAtBarsAndStopsAtAnEmptyEntry)
{
    struct Case {
        std::wstring list;
        bool result;
        std::vector<std::wstring> entries;
    };
    const Case cases[] = {
        {L"IMG|TXT|JPG", true, {L"IMG", L"TXT", L"JPG"}},
        {L"IMG||JPG", false, {L"IMG"}},
        {L"IMG|", false, {L"IMG"}},
        {L"|IMG", false, {}},
        {L"", false, {}},
        {L"one", true, {L"one"}},
    };
    for (const Case& c : cases) {
        // The entry already present shows that the call appends and does not clear. On a false
        // result the entries before the empty one stay, so IMG||JPG leaves kept and IMG.
        std::vector<std::wstring> entries{L"kept"};
        EXPECT_EQ(CLumicorDlg::FillPrefixList(c.list, entries), c.result) << std::string(c.list.begin(), c.list.end());
        std::vector<std::wstring> expected{L"kept"};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        EXPECT_EQ(entries, expected);
    }
}

TEST_F(MainWindowTest, ChoosingAnotherPrefixZeroesTheCounter)
{
    WriteIni("[FILE]\nTypeofImageName=0\nPREFIX=IMG\nPRECHOOSE=IMG|TXT\n[IMAGE]\nINDEX=12\n");
    DocumentCamera();
    ASSERT_TRUE(Start());
    ASSERT_EQ(dlg->counter, 12u);
    auto* edit = static_cast<QLineEdit*>(dlg->Control(CLumicorDlg::IDC_COUNTER));

    dlg->prefixCombo->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated, which Qt keeps for a user's choice, so the test
    // emits it itself.
    emit dlg->prefixCombo->activated(0);  // the same prefix again
    EXPECT_EQ(dlg->counter, 12u);

    dlg->prefixCombo->setCurrentIndex(1);
    emit dlg->prefixCombo->activated(1);
    EXPECT_EQ(dlg->counter, 0u);
    EXPECT_EQ(dlg->settings.INDEX, 0);
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    dlg->SaveNamingState();
    EXPECT_EQ(dlg->settings.PREFIX, L"TXT");
}

TEST_F(MainWindowTest, CounterEditTakesAnIntAndRefusesTheRest)
{
    WriteIni("[FILE]\nTypeofImageName=0\n[IMAGE]\nINDEX=3\n");
    DocumentCamera();
    ASSERT_TRUE(Start());
    auto* edit = static_cast<QLineEdit*>(dlg->Control(CLumicorDlg::IDC_COUNTER));
    struct Case {
        const char* typed;
        bool taken;
        int index;
    };
    // The rows share one dialog and run in order, so a refused row expects the index of the last
    // accepted one: 2147483648 is one above the largest int and leaves 2147483647.
    const Case cases[] = {
        {"42", true, 42},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 2147483647},
        {"-1", false, 2147483647},
        {"12a", false, 2147483647},
        {"0", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        notifier.shown.clear();
        edit->setText(QString::fromLatin1(c.typed));
        dlg->OnEnChangeCounter();
        EXPECT_EQ(dlg->settings.INDEX, c.index);
        if (c.taken) {
            EXPECT_TRUE(notifier.shown.empty());
        } else {
            ASSERT_EQ(notifier.shown.size(), 1u);
            // The window's language, simplified Chinese here.
            EXPECT_EQ(notifier.shown[0].text, L"请输入一个正整数。");
        }
    }
}

TEST_F(MainWindowTest, NamingRadiosWaitForTheNextSaveToReachTheSettings)
{
    WriteIni("[FILE]\nTypeofImageName=0\n");
    DocumentCamera();
    ASSERT_TRUE(Start());
    dlg->CheckControl(CLumicorDlg::IDC_TIME_NAMING, true);
    dlg->OnBnClickedTimeNaming();
    EXPECT_FALSE(dlg->Control(CLumicorDlg::IDC_PREFIX_COMBO)->isEnabled());
    EXPECT_FALSE(dlg->Control(CLumicorDlg::IDC_COUNTER)->isEnabled());
    // The click has already disabled the prefix and counter controls, but the setting stays 0
    // until closing the window writes 1.
    EXPECT_EQ(dlg->settings.TypeofImageName, 0);
    dlg->DestroyWindow();
    EXPECT_NE(Ini().find("TypeofImageName=1"), std::string::npos);
}

} // namespace
} // namespace fakes
