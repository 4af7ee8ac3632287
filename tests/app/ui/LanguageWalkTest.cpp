// Every window in each of the three languages: the texts of its visible
// controls (captions, titles, list entries, tabs, tooltips) hold no text of
// another language. A text is foreign when, in English, it holds a Chinese
// character; in simplified Chinese, a character GB2312 lacks (a traditional
// form) or an English word; in traditional Chinese, a character GB2312 has
// and Big5 lacks (a simplified form) or an English word. Qt's own dialogs
// speak the language through Qt's catalogues, as the program loads them.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "app/ui/dialogs/ContinuousShootDlg.h"
#include "app/ui/dialogs/CVideoToFile.h"
#include "app/ui/dialogs/DialogFileName.h"
#include "app/ui/dialogs/RecordSetting.h"
#include "app/ui/settings/AdvancedSettingDialog.h"
#include "app/ui/settings/SystemInfoDialog.h"
#include "app/ui/window/QtTranslations.h"
#include "FakeCameras.h"
#include "foundation/ui/CustomFileNameDlg.h"
#include "imaging/ui/MultiPageDlg.h"
#include "imaging/ui/PrintDialog.h"
#include "imaging/ui/ShowImageDlg.h"
#include "MainWindowFixture.h"
#include "ocr/ui/OCRProgressDlg.h"
#include "support/RecordingNotifier.h"

namespace fakes {
namespace {

// Words and texts that are the same in every language: file types, the
// product's name, and each language named in its own.
const std::set<QString> kLatinWords = {"DPI", "XDPI", "YDPI", "JPG", "BMP", "PNG", "TIF", "GIF", "TGA", "RAS", "ZEI",
                                       "ASF", "AVI", "WMV", "MP", "PDF", "OCR", "TXT", "NorvaleClearshot", "Ver"};
// Compared with the whole text of a control, not with parts of it. Without this, "中文(繁體)" would
// fail in simplified Chinese because of 體.
const std::set<QString> kSameEverywhere = {"中文(简体)", "中文(繁體)", "English"};
// Controls that show the user's or the system's data, not the program's
// words: prefixes, sizes, the branding line, printers, folders.
const std::set<QString> kDataControls = {"combo1099", "combo1006", "static1166", "printers", "lookInCombo"};

// True when the character can be written in the charset.
bool Encodable(char32_t c, const char* charset)
{
    // UTF-32LE reads the char32_t as it lies in memory on a little-endian machine and expects no
    // byte order mark. A charset iconv doesn't know makes every character count as not encodable.
    iconv_t cd = iconv_open(charset, "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char32_t in[1] = {c};
    char out[8];
    // iconv moves the pointers and counts it is given, so it works on copies and needs non-const
    // access to the input.
    char* src = reinterpret_cast<char*>(in);
    char* dst = out;
    size_t inLeft = sizeof(in), outLeft = sizeof(out);
    // A character the charset lacks makes iconv return -1. The result is kept in ok so that the
    // descriptor is closed on both outcomes.
    const bool ok = iconv(cd, &src, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    return ok;
}

bool IsHan(char32_t c)
{
    // Extension A through the unified ideographs, then the compatibility ideographs. Ideographs
    // beyond U+FFFF are not counted as Han.
    return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

bool IsChineseText(char32_t c)
{
    // Adds Chinese punctuation and full-width forms, so a caption like "File：" with a full-width
    // colon is caught in English though it holds no ideograph. The two Chinese languages don't use
    // this test.
    return IsHan(c) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF);
}

// The part of text that belongs to another language; empty when none.
QString Foreign(const QString& text, int language)
{
    if (kSameEverywhere.count(text))
        return {};
    // Walks whole code points, so a character stored as a surrogate pair is looked at once, not as
    // two halves.
    for (char32_t c : text.toUcs4()) {
        if (language == 2 && IsChineseText(c))
            return QString::fromUcs4(&c, 1);
        // 語 is missing from GB2312 and is reported here; 语 and 中 are in it and pass.
        if (language == 0 && IsHan(c) && !Encodable(c, "GB2312"))
            return QString::fromUcs4(&c, 1);
        // Both conditions are needed: 语 is in GB2312 but not in Big5 and is reported, 中 is in both
        // and passes, and a character in neither set is no proof of a simplified form.
        if (language == 1 && IsHan(c) && Encodable(c, "GB2312") && !Encodable(c, "BIG5"))
            return QString::fromUcs4(&c, 1);
    }
    if (language == 2)
        return {};
    // A single letter is no word, so access keys like "(F)" and sizes like "A4" pass. Digits end a
    // match: "MP4" yields "MP", which is why the list holds "MP".
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        // The upper-case form lets "Jpg" match "JPG"; the form as written is needed for mixed-case
        // entries such as "Ver".
        if (!kLatinWords.count(w.toUpper()) && !kLatinWords.count(w))
            return w;
    }
    return {};
}

// Everything a user reads in the window, tabs turned one after another.
std::vector<QString> Texts(QWidget* window)
{
    std::vector<QString> texts = {window->windowTitle()};
    auto collect = [&] {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // Asks whether the control would show once the window does. Controls on a tab page
            // that isn't current fail this, which is why the tabs are turned below.
            if (!w->isVisibleTo(window) || kDataControls.count(w->objectName()))
                continue;
            texts.push_back(w->toolTip());
            // An editable combo box matches no branch, so its entries, which a user can type over,
            // are not read.
            if (auto* label = qobject_cast<QLabel*>(w))
                texts.push_back(label->text());
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                texts.push_back(button->text());
            else if (auto* group = qobject_cast<QGroupBox*>(w))
                texts.push_back(group->title());
            else if (auto* tabs = qobject_cast<QTabBar*>(w))
                for (int i = 0; i < tabs->count(); ++i)
                    texts.push_back(tabs->tabText(i));
            else if (auto* combo = qobject_cast<QComboBox*>(w); combo && !combo->isEditable())
                for (int i = 0; i < combo->count(); ++i)
                    texts.push_back(combo->itemText(i));
        }
    };
    collect();
    // Each turn collects the whole window again, so texts outside the tabs appear several times;
    // the checks don't mind duplicates.
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            collect();
        }
        tabs->setCurrentIndex(0);
    }
    // Menu entries are actions, not child widgets, and a closed menu isn't visible, so collect
    // would miss them.
    for (QMenu* menu : window->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            texts.push_back(action->text());
    return texts;
}

// Discovery for the image page: the document camera with a list.
std::unique_ptr<IVideoDevice> PageDiscovery()
{
    auto device = std::make_unique<FakeVideoDevice>();
    // Type and ids match what the settings sheet's entry below puts into DocCamera; with other
    // ids, lookups by id would find no slot.
    device->doc = {2, L"3C4D", L"A514", L"", 640, 480, false, true};
    device->lists[0] = {{1280, 960}, {640, 480}};
    return device;
}

// The texts of the modal dialog that open shows; the dialog is closed.
std::vector<QString> TextsOfModal(const std::function<void()>& open)
{
    std::vector<QString> texts;
    // Queued before open, because open blocks in the dialog's own event loop. The timer fires
    // inside that loop, reads the texts, and reject ends the loop so that open returns.
    QTimer::singleShot(0, [&texts] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_TRUE(modal);
        texts = Texts(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    open();
    return texts;
}

class LanguageWalk : public MainWindowTest {
protected:
    // Translators belong to the whole application, so English is put back for the tests that run
    // afterwards.
    void TearDown() override { InstallQtTranslations(2); }
    testsupport::RecordingNotifier boxes;
};

// A window made for a language; more: texts of what it opens, when any.
struct Window {
    const char* name;
    // A function, not a finished window, because each window is built anew after the language's
    // catalogues are installed.
    std::function<std::unique_ptr<QWidget>(int language)> make;
    std::function<std::vector<QString>(QWidget* window)> more = nullptr;
};

TEST_F(LanguageWalk, EveryWindowSpeaksOneLanguage)
{
    const Window windows[] = {
        {"settings sheet",
         [](int language) {
             SettingsPageServices services;
             services.makeVideoDevice = PageDiscovery;
             auto sheet = std::make_unique<CSystemInfoDialog>(nullptr, services);
             // Language and camera are filled in before OnInitDialog, so the pages are set up with
             // them.
             sheet->settings.Language = language;
             sheet->settings.DocCamera.DeviceType = 2;
             sheet->settings.DocCamera.Vid = L"3C4D";
             sheet->settings.DocCamera.Pid = L"A514";
             sheet->OnInitDialog();
             return std::unique_ptr<QWidget>(std::move(sheet));
         },
         // The advanced page's editor of the extra information.
         [](QWidget* window) {
             // The cast holds because make in this same entry built a CSystemInfoDialog.
             CAdvancedSettingDialog* page = static_cast<CSystemInfoDialog*>(window)->AdvancedPage();
             page->findChild<QAbstractButton*>(QStringLiteral("button1164"))->setChecked(true);
             return TextsOfModal([page] { page->OnBnClickedExtraInfo(); });
         }},
        {"prefix list",
         [](int language) {
             // Static because the dialog lives on after this lambda returns, when a local record
             // would be gone. The three languages share it.
             static SettingsRecord settings;
             return std::make_unique<CDialogFileName>(settings, language);
         }},
        {"free name", [](int language) { return std::make_unique<CCustomFileNameDlg>(language); }},
        {"continuous shooting",
         [](int language) {
             auto dialog = std::make_unique<CContinuousShootDlg>(nullptr, 5.0f, language);
             dialog->OnInitDialog();
             return dialog;
         }},
        {"merge",
         [](int language) {
             static std::wstring merged;
             auto dialog = std::make_unique<CShowImageDlg>(nullptr, &merged, language);
             // As a child the menu is found by findChildren in Texts and is deleted with the
             // dialog. Qt::Popup keeps it a popup window instead of a widget embedded in the
             // dialog.
             dialog->CreateTileMenu().release()->setParent(dialog.get(), Qt::Popup);
             return dialog;
         }},
        {"multi-page",
         [](int language) {
             auto dialog = std::make_unique<CMultiPageDlg>(nullptr, 0, language);
             dialog->CreatePageMenu().release()->setParent(dialog.get(), Qt::Popup);
             return dialog;
         }},
        {"recognition",
         [](int language) { return std::make_unique<COCRProgressDlg>(nullptr, language, 0); }},
        {"recording",
         [](int language) {
             auto dialog = std::make_unique<CCVideoToFile>(nullptr, 640, 480, language);
             dialog->OnInitDialog();
             return dialog;
         }},
        {"recording settings",
         [](int language) {
             auto dialog = std::make_unique<CRecordSetting>(nullptr, nullptr, language);
             dialog->OnInitDialog();
             return dialog;
         }},
        {"message box",
         [](int) {
             // Takes no language: its button texts come from the Qt catalogue installed just
             // before.
             auto box = std::make_unique<QMessageBox>();
             box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
             return box;
         }},
        {"folder chooser",
         [](int) {
             auto chooser = std::make_unique<QFileDialog>(nullptr, QString(), QDir::tempPath());
             chooser->setFileMode(QFileDialog::Directory);
             chooser->setOption(QFileDialog::ShowDirsOnly);
             return chooser;
         }},
        {"print dialog",
         [](int) {
             // QPrintDialog keeps a pointer to the printer, so the printer has to outlive the
             // dialog returned here.
             static QPrinter printer;
             auto dialog = std::make_unique<QPrintDialog>(&printer);
             SetUpSystemPrintDialog(*dialog, printer, PrintTargets::PrintersOnly);
             return dialog;
         }},
    };
    for (int language : {0, 1, 2}) {
        // Comes before any window is made, since Qt's standard buttons take their texts when they
        // are created.
        InstallQtTranslations(language);
        for (const Window& w : windows) {
            SCOPED_TRACE(std::string(w.name) + ", language " + std::to_string(language));
            std::unique_ptr<QWidget> window = w.make(language);
            window->show();
            std::vector<QString> texts = Texts(window.get());
            if (w.more) {
                const std::vector<QString> more = w.more(window.get());
                texts.insert(texts.end(), more.begin(), more.end());
            }
            for (const QString& text : texts)
                EXPECT_TRUE(Foreign(text, language).isEmpty())
                    << "\"" << text.toStdString() << "\": " << Foreign(text, language).toStdString();
            // The walk saw the window's words, in its language.
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [language](const QString& text) {
                // Without this, a window whose texts were never found would pass the loop above.
                // English needs three letters in a row, so "OK" alone isn't enough; Chinese needs
                // one ideograph.
                return text.contains(language == 2 ? QRegularExpression(QStringLiteral("[A-Za-z]{3}"))
                                                   : QRegularExpression(QStringLiteral("\\p{Han}")));
            }));
            window->hide();
        }
    }
}

TEST_F(LanguageWalk, MainWindowAndItsTileMenuSpeakTheSettingsLanguage)
{
    for (int language : {0, 1, 2}) {
        SCOPED_TRACE(language);
        auto scene = std::make_unique<MainWindowScene>();
        // The position is the language number that Foreign expects: 0 simplified, 1 traditional, 2
        // English.
        const char* const words[3] = {"CN", "CNT", "EN"};  // as "Sys.ini" names them
        scene->WriteIni(std::string("[Language]\nCurrent=") + words[language] + "\n");
        scene->DocumentCamera();
        ASSERT_TRUE(scene->Start());
        CLumicorDlg& window = *scene->dlg;
        window.show();
        std::vector<QString> texts = Texts(&window);
        // Takes the place of showing the menu, which would wait for a user. It notes the entries
        // and returns null, the answer a menu gives when closed without a choice, so no action is
        // carried out.
        window.execMenu = [&texts](QMenu& menu, QPoint) {
            for (QAction* action : menu.actions())
                texts.push_back(action->text());
            return static_cast<QAction*>(nullptr);
        };
        window.OnThumbnailClick(0, 2);
        for (const QString& text : texts)
            EXPECT_TRUE(Foreign(text, language).isEmpty())
                << "\"" << text.toStdString() << "\": " << Foreign(text, language).toStdString();
        window.hide();
    }
}

TEST_F(LanguageWalk, QtCataloguesAreLoadedForBothChineseLanguages)
{
    const char* const expected[3] = {"取消", "取消", "Cancel"};
    for (int language : {0, 1, 2}) {
        ASSERT_TRUE(InstallQtTranslations(language)) << language;
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Cancel);
        // The access key mark is taken out first, as "&Cancel" would not equal "Cancel".
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QString::fromUtf8(expected[language]))
            << language;
    }
}

} // namespace
} // namespace fakes
