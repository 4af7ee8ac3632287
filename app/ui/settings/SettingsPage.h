#pragma once
// The contract the settings sheet (CSystemInfoDialog) holds its four pages
// to, and the small kit the pages build their controls with.
//
// A page is a child widget of the sheet's tab control. Its controls carry
// their dialog ids in their object names ("edit1038", "button1165",
// "static1130", "combo1006", "slider1040", "group1161"), so tests and the
// page itself find them by id. UI thread only.
#include <functional>
#include <map>
#include <memory>

#include <QString>
#include <QWidget>

#include "foundation/SettingsRecord.h"

class IVideoDevice;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

class ISettingsPage {
public:
    virtual ~ISettingsPage() = default;
    // Fills the controls from settings; false when the page could not show
    // everything (the sheet goes on regardless).
    virtual bool LoadSettings(SettingsRecord settings) = 0;
    // Reads and checks the controls and writes the page's fields into
    // target. False, after the page's own message, when it refuses; target
    // then holds only what the page wrote before the refusal.
    virtual bool SaveSettings(SettingsRecord& target) = 0;
    // Puts the page's defaults into its controls; the settings are untouched.
    virtual bool SetDefaults() = 0;
    // 0 simplified Chinese (and any other value), 1 traditional, 2 English.
    virtual void SetLanguageTexts(int language) = 0;
    virtual QWidget* Widget() = 0;
};

// What the pages need from outside the sheet; an empty member takes the
// program's own behaviour.
struct SettingsPageServices {
    // A temporary camera discovery for the image page's resolution list.
    std::function<std::unique_ptr<IVideoDevice>()> makeVideoDevice;
    // The main window's DPI calibration; returns when it has finished.
    std::function<void()> calibrateDpi;
    // A folder chooser: the chosen folder, or an empty text on cancel
    // (QFileDialog::getExistingDirectory by default).
    std::function<QString(QWidget* owner, const QString& title, const QString& start)> chooseFolder;
};

// A page's texts in the three languages, by control id. Language 0 is the
// text the page is built with.
struct PageText {
    int id;
    const char* text[3];
};

// Makes a page's controls and finds them by id. The page lays them out with
// Qt's layouts, so every text gets the room it needs in any language.
class PageControls {
public:
    explicit PageControls(QWidget* page) : m_page(page) {}

    QLabel* Label(int id, const char* utf8);
    QGroupBox* Group(int id, const char* utf8);
    // digits > 0: as wide as that many digits (and a little room), no wider.
    QLineEdit* Edit(int id, bool digitsOnly, int digits = 0);
    QCheckBox* Check(int id, const char* utf8);
    QPushButton* Button(int id, const char* utf8);
    QComboBox* Combo(int id, bool editable);
    QSlider* Slider(int id, int minimum, int maximum);
    // A radio of group; radios of one group exclude each other and no other.
    QRadioButton* Radio(QButtonGroup* group, int id, const char* utf8);
    QButtonGroup* RadioGroup();
    // Registers a control made elsewhere under id.
    void Add(QWidget* control, const char* kind, int id);

    QWidget* Get(int id) const;
    QAbstractButton* ButtonAt(int id) const;
    void SetText(int id, const QString& text);
    // Sets the texts of the table for language 1 or 2; others leave them.
    void ApplyTexts(const PageText* texts, int count, int language);

private:
    template <class W>
    W* Make(W* control, const char* kind, int id);

    QWidget* m_page;
    std::map<int, QWidget*> m_controls;
};

// The gap between a page's rows and columns, and around its groups, in pixels.
constexpr int kPageSpacing = 6;

// A layout for a group box's or a page's rows, with the pages' spacing.
QGridLayout* PageGrid(QWidget* owner);

// The language index the texts of a page use: 1 and 2 as they are, any other 0.
inline int PageLanguage(int language)
{
    return language == 1 || language == 2 ? language : 0;
}
