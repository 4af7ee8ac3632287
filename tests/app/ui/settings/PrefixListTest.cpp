/*
 * Drives the file name prefix list from the combo box through its edit dialog to the settings
 * file. The last line, "...", opens the dialog; a valid confirmed list replaces the lines,
 * PRECHOOSE in the record and the saved value, while a real prefix line just becomes the current
 * one. CMyComboBox::lastPrefixIndex is static and carries over between tests, so the Window
 * fixture sets it anew each time. ResetCounter is counted to tell a changed prefix from an
 * unchanged one.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/ui/controls/MyComboBox.h"
#include "app/ui/dialogs/DialogFileName.h"
#include "foundation/SettingsEnv.h"
#include "foundation/SettingsFile.h"
#include "support/RecordingNotifier.h"

using testsupport::RecordingNotifier;

namespace {

// The main window's state around the combo box: its settings record (with
// its "Sys.ini" in a temporary folder) and the list filled from PRECHOOSE
// with PREFIX selected, as start-up does.
struct Window {
    explicit Window(const std::wstring& prefix = L"JPG", int language = 0)
    {
        const std::string ini = env.file("config/Sys.ini");
        EXPECT_TRUE(EnsureSettingsFile(std::wstring(ini.begin(), ini.end()), settings));
        settings.PRECHOOSE = L"IMG|TXT|JPG";
        settings.Language = language;
        combo.SetSettings(&settings);
        for (const wchar_t* item : {L"IMG", L"TXT", L"JPG", L"..."}) {
            combo.items.push_back(item);
            combo.addItem(QString::fromWCharArray(item));
        }
        // findText gives -1 for a prefix that is not in the list; the selection and the remembered
        // index then both say none, while current keeps the configured text.
        const int found = combo.findText(QString::fromStdWString(prefix));
        combo.setCurrentIndex(found);
        combo.current = prefix;
        CMyComboBox::lastPrefixIndex = found;
        // Connected last, so the selection made above cannot be counted.
        QObject::connect(&combo, &CMyComboBox::ResetCounter, [this] { ++resets; });
    }

    // Chooses a line as the user does; with "..." the dialog is answered by
    // the given function once it is up.
    void Choose(int index, std::function<void(QDialog&)> answer = {})
    {
        if (answer) {
            // The dialog blocks in its own event loop, so the answer is queued beforehand and runs
            // from within that loop.
            QTimer::singleShot(0, [answer] {
                auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dlg, nullptr);
                answer(*dlg);
            });
        }
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // signal is sent by hand.
        combo.setCurrentIndex(index);
        emit combo.activated(index);
    }

    std::vector<std::wstring> Lines() const
    {
        std::vector<std::wstring> lines;
        for (int i = 0; i < combo.count(); ++i)
            lines.push_back(combo.itemText(i).toStdWString());
        return lines;
    }

    // Declaration order matters: the combo box is given the address of settings, so it comes later
    // and is destroyed earlier.
    SettingsEnv env;
    SettingsRecord settings;
    CMyComboBox combo;
    int resets = 0;
};

// Types the list and presses OK.
std::function<void(QDialog&)> TypeAndConfirm(const char* typed)
{
    // The lambda keeps only the pointer, so the typed text has to outlive the dialog; the callers
    // pass literals.
    return [typed](QDialog& dlg) {
        dlg.findChild<QLineEdit*>(QStringLiteral("edit1159"))->setText(QString::fromUtf8(typed));
        dlg.findChild<QPushButton*>(QStringLiteral("button1"))->click();
    };
}

std::wstring SavedPrefixList(const SettingsRecord& settings)
{
    // Reads the file, not the record, to show whether the list was really saved.
    return ReadIniString(settings.IniPath, L"FILE", L"PRECHOOSE");
}

} // namespace

TEST(PrefixList, ParseRefusesEmptyPrefixesAndFileNameCharacters)
{
    // The NUL row states its length because a plain literal would end at the NUL and pass as "A".
    // Spaces belong to a prefix and are kept.
    struct Case {
        const wchar_t* name;
        std::wstring text;
        std::vector<std::wstring> prefixes;  // empty: refused
    } cases[] = {
        {L"default", L"IMG|TXT|JPG", {L"IMG", L"TXT", L"JPG"}},
        {L"one", L"A", {L"A"}},
        {L"spaces kept", L" a | b", {L" a ", L" b"}},
        {L"Chinese", L"发票|合同", {L"发票", L"合同"}},
        {L"empty", L"", {}},
        {L"leading", L"|A", {}},
        {L"trailing", L"A|", {}},
        {L"doubled", L"A||B", {}},
        {L"only a bar", L"|", {}},
        {L"slash", L"A/B", {}},
        {L"backslash", L"A\\B", {}},
        {L"colon, star, question, angles", L"A:B", {}},
        {L"star", L"A*", {}},
        {L"question", L"?", {}},
        {L"angle", L"<A>", {}},
        {L"NUL", std::wstring(L"A\0B", 3), {}},
        {L"tab", L"A\tB", {}},
        {L"line break", L"A|B\n", {}},
    };
    for (const Case& c : cases) {
        // Starts with an entry so that appending to the output instead of replacing it would show.
        std::vector<std::wstring> prefixes = {L"stale"};
        EXPECT_EQ(CDialogFileName::ParsePrefixList(c.text, prefixes), !c.prefixes.empty()) << c.name;
        if (!c.prefixes.empty()) {
            EXPECT_EQ(prefixes, c.prefixes) << c.name;
        }
    }
}

TEST(PrefixList, CancelChangesNothing)
{
    Window w;
    w.Choose(3, [](QDialog& dlg) {
        dlg.findChild<QLineEdit*>(QStringLiteral("edit1159"))->setText(QStringLiteral("A|B"));
        dlg.findChild<QPushButton*>(QStringLiteral("button2"))->click();
    });
    EXPECT_EQ(w.Lines(), (std::vector<std::wstring>{L"IMG", L"TXT", L"JPG", L"..."}));
    EXPECT_EQ(w.combo.currentIndex(), 2);
    EXPECT_EQ(CMyComboBox::lastPrefixIndex, 2);
    EXPECT_EQ(w.combo.current, L"JPG");
    EXPECT_EQ(w.resets, 0);
    EXPECT_EQ(w.settings.PRECHOOSE, L"IMG|TXT|JPG");
    // Empty, since the fixture sets PRECHOOSE in the record alone and a cancelled edit saves
    // nothing.
    EXPECT_EQ(SavedPrefixList(w.settings), L"");
}

TEST(PrefixList, ShrinkingTheListPastTheChosenPrefixTakesTheFirst)
{
    Window w;
    // JPG was remembered at 2, but in the new list 2 is the "..." line, so the selection falls
    // back to 0. That changes the prefix to IMG and counts one reset.
    w.Choose(3, TypeAndConfirm("IMG|TXT"));
    EXPECT_EQ(w.Lines(), (std::vector<std::wstring>{L"IMG", L"TXT", L"..."}));
    EXPECT_EQ(w.combo.items, (std::vector<std::wstring>{L"IMG", L"TXT", L"..."}));
    EXPECT_EQ(CMyComboBox::lastPrefixIndex, 0);
    EXPECT_EQ(w.combo.currentIndex(), 0);
    EXPECT_EQ(w.combo.current, L"IMG");
    EXPECT_EQ(w.resets, 1);
    EXPECT_EQ(w.settings.PRECHOOSE, L"IMG|TXT");
    EXPECT_EQ(SavedPrefixList(w.settings), L"IMG|TXT");

    // A list that still has the remembered line keeps it, and the prefix.
    w.Choose(1);
    EXPECT_EQ(w.resets, 2);
    // The "..." line is now at 2. The remembered 1 is TXT in the old list and in the new one, so
    // no reset is due.
    w.Choose(2, TypeAndConfirm("A|TXT|B"));
    EXPECT_EQ(w.combo.currentIndex(), 1);
    EXPECT_EQ(w.combo.current, L"TXT");
    EXPECT_EQ(w.resets, 2);
}

TEST(PrefixList, ChoosingTheCurrentPrefixAgainSendsNothing)
{
    Window w;
    w.Choose(2);
    EXPECT_EQ(w.resets, 0);
    w.Choose(0);
    EXPECT_EQ(w.resets, 1);
    EXPECT_EQ(w.combo.current, L"IMG");
    EXPECT_EQ(CMyComboBox::lastPrefixIndex, 0);
    w.Choose(0);
    EXPECT_EQ(w.resets, 1);
}

TEST(PrefixList, NoSelectionTakesNothingOver)
{
    // The configured prefix is not in the list, and the edit is cancelled.
    Window w(L"SCAN");
    ASSERT_EQ(CMyComboBox::lastPrefixIndex, -1);
    // With nothing selected before, cancelling has to take the selection back from "..." to none.
    w.Choose(3, [](QDialog& dlg) { dlg.reject(); });
    EXPECT_EQ(w.combo.currentIndex(), -1);
    EXPECT_EQ(w.combo.current, L"SCAN");
    EXPECT_EQ(w.resets, 0);

    // Confirmed, a remembered -1 selects the first line.
    w.Choose(3, TypeAndConfirm("X|Y"));
    EXPECT_EQ(w.combo.currentIndex(), 0);
    EXPECT_EQ(w.combo.current, L"X");
    EXPECT_EQ(w.resets, 1);
}

TEST(PrefixList, AnInvalidListIsRefusedInTheSettingsLanguage)
{
    const struct {
        int language;
        const char* typed;
        const wchar_t* message;
    } cases[] = {
        {0, "A||B", L"文件名前缀格式不正确！"},
        {1, "A|", L"檔案名首碼格式不正確！"},
        {2, "A|B", nullptr},
        {2, "A/B", L"Illegal file name prefix"},
    };
    for (const auto& c : cases) {
        Window w(L"JPG", c.language);
        RecordingNotifier notifier;
        bool stayedOpen = false;
        // click() returns after the OK handler has run, so visibility then tells a refusal from an
        // acceptance. A dialog that stayed open must be rejected here, or its loop, and with it
        // Choose, would not end.
        w.Choose(3, [&](QDialog& dlg) {
            TypeAndConfirm(c.typed)(dlg);
            stayedOpen = dlg.isVisible();
            if (stayedOpen)
                dlg.reject();
        });
        if (c.message) {
            ASSERT_EQ(notifier.shown.size(), 1u) << c.typed;
            EXPECT_EQ(notifier.shown[0].text, c.message);
            EXPECT_EQ(notifier.shown[0].caption, L"");
            EXPECT_EQ(notifier.shown[0].flags, MB_OK | MB_ICONERROR);
            EXPECT_TRUE(stayedOpen) << c.typed;
            EXPECT_EQ(w.settings.PRECHOOSE, L"IMG|TXT|JPG") << c.typed;
            EXPECT_EQ(w.combo.count(), 4);
        } else {
            EXPECT_TRUE(notifier.shown.empty());
            EXPECT_FALSE(stayedOpen);
            EXPECT_EQ(w.settings.PRECHOOSE, L"A|B");
        }
    }
}

TEST(PrefixList, DialogShowsTheListItWasHanded)
{
    SettingsRecord settings;
    settings.PRECHOOSE = L"发票|合同";
    CDialogFileName dlg(settings, 0);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("编辑"));
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("edit1159"))->text(), QStringLiteral("发票|合同"));
    EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("button1"))->text(), QStringLiteral("确定"));
    EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("button2"))->text(), QStringLiteral("取消"));
}
