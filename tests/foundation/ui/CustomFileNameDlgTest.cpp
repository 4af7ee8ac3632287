/*
 * Drives the file-name dialog through its child widgets, looked up by object name, and checks the
 * messages it raises, its result and the text left in its edit field. In the typing tests a
 * RecordingNotifier is in place before OK is pressed; it records each message's text, caption and
 * flags, and a queued answer stands for the user's reply to a question. The last test goes through
 * MakeCaptureFileName instead, where the dialog runs modally and zero-delay timers play the user.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "foundation/CaptureNames.h"
#include "foundation/ui/CustomFileNameDlg.h"
#include "platform/TextCodec.h"
#include "support/RecordingNotifier.h"
#include "support/TempDir.h"

using testsupport::RecordingNotifier;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

std::wstring W(const std::string& s)
{
    return platform::Utf8ToWide(s);
}

// findChild returns null when no child has this object name and type, and callers dereference the
// result unchecked, so the name must match the one the dialog sets.
QLineEdit* Edit(QDialog& dlg)
{
    return dlg.findChild<QLineEdit*>(QStringLiteral("edit1090"));
}

// Types the name and presses OK.
void TypeAndConfirm(QDialog& dlg, const QString& name)
{
    Edit(dlg)->setText(name);
    // click() emits clicked() before it returns, so the outcome can be read right after this call
    // without an event loop.
    dlg.findChild<QPushButton*>(QStringLiteral("button1"))->click();
}

// Indexed by language number: 0 simplified Chinese, 1 traditional Chinese, 2 English. The two
// arrays below use the same order.
const std::wstring kInvalid[] = {
    L"文件名中不能包含下列任何字符:\n/ \\ : * ? < > |",
    L"檔案名中不能包含下列任何字元:\n/ \\ : * ? < > |",
    L"File name contains unsupported characters, such as \n/ \\ : * ? < > |",
};
const std::wstring kEmpty[] = {L"文件名不能为空！", L"檔案名不能為空!", L"File name is empty."};
const std::wstring kExists[] = {L"当前文件已存在，是否覆盖？", L"當前文件已存在，是否覆蓋？",
                                L"File exists, overwrite it ?"};

} // namespace

TEST(CustomFileNameDlg, RefusesEmptyNamesAndForbiddenCharacters)
{
    TempDir dir;
    // Language 7 expects the text of language 0, so an unknown number falls back to simplified
    // Chinese. The double quote is accepted, in line with the character list in the message. Each
    // refused name leaves the edit field empty, while an accepted one stays as typed.
    const struct {
        int language;
        const char* typed;
        const std::wstring* message;  // nullptr: accepted without a question
        const char* editAfter;
    } cases[] = {
        {0, "", &kEmpty[0], ""},
        {2, "", &kEmpty[2], ""},
        {0, "a:b", &kInvalid[0], ""},
        {1, "a\\b", &kInvalid[1], ""},
        {2, "a/b", &kInvalid[2], ""},
        {7, "a*b", &kInvalid[0], ""},
        {0, "a?b", &kInvalid[0], ""},
        {0, "<a", &kInvalid[0], ""},
        {0, "a>", &kInvalid[0], ""},
        {0, "a|b", &kInvalid[0], ""},
        {0, "say \"hi\"", nullptr, "say \"hi\""},
        {2, "报告 page", nullptr, "报告 page"},
    };
    for (const auto& c : cases) {
        RecordingNotifier notifier;
        CCustomFileNameDlg dlg(c.language);
        // The folder holds no files, so an accepted name cannot raise the overwrite question.
        dlg.SetFolder(W(dir.str()));
        dlg.SetExtension(L"JPG");
        TypeAndConfirm(dlg, QString::fromUtf8(c.typed));
        if (c.message) {
            // ASSERT rather than EXPECT, because the next lines index shown[0] and must not run on
            // an empty list.
            ASSERT_EQ(notifier.shown.size(), 1u) << c.typed;
            EXPECT_EQ(notifier.shown[0].text, *c.message) << c.typed;
            EXPECT_EQ(notifier.shown[0].caption, L"");
            EXPECT_EQ(notifier.shown[0].flags, MB_OK | MB_ICONERROR);
            EXPECT_NE(dlg.result(), QDialog::Accepted) << "the dialog stays open";
        } else {
            EXPECT_TRUE(notifier.shown.empty()) << c.typed;
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(dlg.GetFileName(), W(c.typed));
        }
        EXPECT_EQ(Edit(dlg)->text(), QString::fromUtf8(c.editAfter)) << c.typed;
    }
}

TEST(CustomFileNameDlg, AsksBeforeReplacingTheFilesTheSaverWrites)
{
    TempDir dir;
    // Empty files are enough, since these cases depend on the names alone.
    WriteFileBytes(dir.file("page.JPG"), "");
    WriteFileBytes(dir.file("multi_00.tga"), "");
    WriteFileBytes(dir.file("lower.jpg"), "");
    // Languages must stay within 0 to 2 here, because the number indexes kExists directly. For
    // example, typing "multi" with extension tga meets multi_00.tga and asks, while TGA differs in
    // case and does not.
    const struct {
        int language;
        std::string folder;
        const wchar_t* extension;
        const char* typed;
        bool asked;
    } cases[] = {
        {0, dir.str(), L"JPG", "page", true},
        {1, dir.str() + "/", L"JPG", "page", true},   // a folder ending in '/'
        {2, dir.str(), L"tga", "multi", true},          // the first of several pictures
        {0, dir.str(), L"JPG", "lower", false},         // file names are case-sensitive
        {0, dir.str(), L"TGA", "multi", false},
        {0, dir.str(), L"JPG", "new", false},
    };
    for (const auto& c : cases) {
        // Each case runs once per answer with a fresh dialog. Where no question is expected, the
        // queued answer goes unused and both runs must accept.
        for (int answer : {IDNO, IDYES}) {
            RecordingNotifier notifier;
            notifier.answers.push_back(answer);
            CCustomFileNameDlg dlg(c.language);
            dlg.SetFolder(W(c.folder));
            dlg.SetExtension(c.extension);
            TypeAndConfirm(dlg, QString::fromUtf8(c.typed));
            if (!c.asked) {
                EXPECT_TRUE(notifier.shown.empty()) << c.typed;
                EXPECT_EQ(dlg.result(), QDialog::Accepted);
                continue;
            }
            ASSERT_EQ(notifier.shown.size(), 1u) << c.typed;
            EXPECT_EQ(notifier.shown[0].text, kExists[c.language]);
            EXPECT_EQ(notifier.shown[0].caption, L"");
            EXPECT_EQ(notifier.shown[0].flags, MB_YESNO);
            // Comparing two booleans covers both answers: Yes must accept the dialog and No must
            // not.
            EXPECT_EQ(dlg.result() == QDialog::Accepted, answer == IDYES) << c.typed;
            EXPECT_EQ(Edit(dlg)->text(), QString::fromUtf8(c.typed)) << "No keeps the typed name";
            if (answer == IDYES) {
                EXPECT_EQ(dlg.GetFileName(), W(c.typed));
            }
        }
    }
}

TEST(CustomFileNameDlg, LabelAndButtonsFollowTheLanguage)
{
    const char* const expected[3][3] = {
        {"文件名:", "确定", "取消"},
        {"檔案名:", "確定", "取消"},
        {"File name:", "OK", "Cancel"},
    };
    for (int language : {0, 1, 2}) {
        CCustomFileNameDlg dlg(language);
        EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("label1162"))->text(), QString::fromUtf8(expected[language][0]));
        EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("button1"))->text(),
                  QString::fromUtf8(expected[language][1]));
        EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("button2"))->text(),
                  QString::fromUtf8(expected[language][2]));
    }
}

TEST(CustomFileNameDlg, RunsModallyForTheCaptureName)
{
    TempDir dir;
    SettingsRecord s;
    s.CurrentFolder = W(dir.file("day"));
    // With this value the capture name comes from the installed prompt, as both calls below
    // expect.
    s.TypeofImageName = 2;
    InstallFreeNameDialog();

    // OK with a typed name, then Escape.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        TypeAndConfirm(*dlg, QStringLiteral("page"));
    });
    // The result is the folder joined with the typed name, without an extension.
    EXPECT_EQ(MakeCaptureFileName(s), W(dir.file("day/page")));

    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // Text is entered before rejecting to show that a cancelled dialog discards it and yields
        // an empty name.
        Edit(*dlg)->setText(QStringLiteral("ignored"));
        dlg->reject();
    });
    EXPECT_EQ(MakeCaptureFileName(s), L"");
    // The prompt outlives this test unless cleared, and would otherwise still be set for later
    // tests in the same process.
    SetFreeNamePrompt({});
}
