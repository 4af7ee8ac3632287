/*
 * Applies each language's texts to a bare form of the main window's controls and checks captions,
 * tooltips and pictures. Form creates its picture buttons from the program's own tables and gives
 * its controls the object names that ApplyLanguageTexts() goes by, so no main window or camera is
 * needed. The second test compares snapshots to show that an unknown language leaves the form
 * untouched.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "app/BitmapIds.h"
#include "app/MainTexts.h"
#include "app/ui/controls/BitmapResource.h"
#include "app/ui/controls/FxButton.h"
#include "app/ui/window/LanguageTexts.h"

namespace {

// The main window's controls that carry texts, named by kind and id.
struct Form {
    Form()
    {
        for (const CaptionedButtonPictures& b : kCaptionedButtonPictures)
            Name(new CFxButton(QString(), CFxButton::KindPush, &widget), "button", b.control);
        for (const SymbolButtonPictures& b : kSymbolButtonPictures)
            Name(new CFxButton(QString(), CFxButton::KindPush, &widget), "button", b.control);
        for (int id : {1051, 1052, 1053, 1012})
            Name(new QGroupBox(&widget), "static", id);
        for (int id : {1106, 1108, IDC_COPYRIGHT})
            Name(new QLabel(QStringLiteral("template"), &widget), "static", id);
        for (int id : {1056, 1035, 1037, 1048, 1036})
            Name(new QCheckBox(&widget), "button", id);
        for (int id : {1058, 1057, 1089, 1045, 1046, 1047, 1013, 1014, 1015, 1077})
            Name(new QRadioButton(&widget), "button", id);
    }
    static void Name(QWidget* w, const char* kind, int id)
    {
        // Kind and id form the name, such as button1041.
        w->setObjectName(QString::fromLatin1(kind) + QString::number(id));
    }
    template <typename T>
    T* Get(const char* kind, int id)
    {
        return widget.findChild<T*>(QString::fromLatin1(kind) + QString::number(id));
    }
    CFxButton* Button(int id) { return Get<CFxButton>("button", id); }
    QString Caption(int id)
    {
        // Group boxes and labels share the static names, so the type tells them apart; what is
        // neither is taken for a button. An id the form lacks would end in a null pointer here.
        if (auto* box = Get<QGroupBox>("static", id))
            return box->title();
        if (auto* label = Get<QLabel>("static", id))
            return label->text();
        return Get<QAbstractButton>("button", id)->text();
    }
    // Every text and picture of the form, to see what changed.
    QStringList Snapshot()
    {
        QStringList all;
        for (const ControlText& c : kCaptionTexts)
            all << Caption(c.control);
        for (const ControlText& t : kTooltipTexts)
            all << Button(t.control)->toolTip();
        // Qt's cache key changes when another picture is put in place, which makes a picture
        // comparable as text.
        for (const CaptionedButtonPictures& b : kCaptionedButtonPictures)
            all << QString::number(Button(b.control)->Look(CFxButton::StateNormal).image.cacheKey());
        all << Caption(IDC_COPYRIGHT);
        return all;
    }

    QWidget widget;
};

} // namespace

TEST(LanguageTexts, ALanguageChangesCaptionsTooltipsAndPicturesAtOnce)
{
    Form form;
    const struct {
        int language;
        const char* group;
        const char* radio;
        const char* left;
        const char* right;
        const char* swap;
        int settingsPicture;  // 1041 normal
        int exitPressed;      // 1005 pressed
        const char* copyright;
    } cases[] = {
        {2, "Image control", "Prefix", "Rotate 90° CCW", "Rotate 90° CW", "Camera Switch", 281, 249, "template"},
        {1, "視訊流控制", "固定首碼", "左轉90°", "右轉90°", "切換鏡頭", 280, 248, "template"},
        {0, "视频控制", "固定前缀", "左转90°", "右转90°", "切换镜头", 151, 181, "© line"},
    };
    for (const auto& c : cases) {
        ApplyLanguageTexts(c.language, &form.widget, QStringLiteral("© line"));
        EXPECT_EQ(form.Caption(1051), QString::fromUtf8(c.group)) << c.language;
        EXPECT_EQ(form.Caption(1058), QString::fromUtf8(c.radio)) << c.language;
        EXPECT_EQ(form.Button(1011)->toolTip(), QString::fromUtf8(c.left)) << c.language;
        EXPECT_EQ(form.Button(1010)->toolTip(), QString::fromUtf8(c.right)) << c.language;
        EXPECT_EQ(form.Button(1032)->toolTip(), QString::fromUtf8(c.swap)) << c.language;

        const CFxButton* settings = form.Button(1041);
        // Images are compared by content, so a copy loaded afresh matches.
        EXPECT_EQ(settings->Look(CFxButton::StateNormal).image, LoadBitmapResource(c.settingsPicture));
        EXPECT_EQ(settings->Look(CFxButton::StateDisabled).image, settings->Look(CFxButton::StateNormal).image)
            << "1041 shows its normal picture greyed when disabled";
        const CFxButton* exit = form.Button(1005);
        EXPECT_EQ(exit->Look(CFxButton::StatePressed).image, LoadBitmapResource(c.exitPressed));
        EXPECT_TRUE(exit->Look(CFxButton::StateDisabled).image.isNull());
        // The copyright line takes the branding's text in language 0 only.
        EXPECT_EQ(form.Caption(IDC_COPYRIGHT), QString::fromUtf8(c.copyright)) << c.language;
    }
    // The form is still in language 0 after the loop.
    EXPECT_EQ(form.Caption(1106), QStringLiteral("曝光度"));
    EXPECT_EQ(form.Caption(1036), QStringLiteral("保存为多页PDF文件"));
    EXPECT_EQ(form.Caption(1047), QStringLiteral("自定义"));
}

TEST(LanguageTexts, AnyOtherLanguageChangesNothing)
{
    Form form;
    // Real texts go in first, so an unknown language that blanked or reset them would show against
    // the snapshot.
    ApplyLanguageTexts(2, &form.widget, QStringLiteral("line"));
    const QStringList before = form.Snapshot();
    for (int language : {3, -1})
        ApplyLanguageTexts(language, &form.widget, QStringLiteral("other line"));
    EXPECT_EQ(form.Snapshot(), before);
}
