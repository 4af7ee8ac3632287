/*
 * Checks the messages shown to the user in three languages: 0 is simplified Chinese, 1 traditional
 * Chinese and 2 English. LoadMessageTexts fills a MessageTexts table, and SaveFailedText extends
 * that table's save failure with the cause held in a WriteFailure. Texts are compared word for
 * word, so a changed wording has to be changed here as well.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/MainTexts.h"

#include <cerrno>
#include <cstring>

#include "platform/TextCodec.h"
#include "platform/WriteFailure.h"

TEST(MainTexts, EachLanguageFillsEveryRole)
{
    struct Case {
        int language;
        // A pointer to member lets each row name the field it checks; texts.*c.role reads that
        // field from the loaded table.
        std::wstring MessageTexts::*role;
        const wchar_t* text;
    } cases[] = {
        {0, &MessageTexts::noCamera, L"没有找到高拍仪设备，请检查高拍仪设备是否连接正确"},
        {1, &MessageTexts::noCamera, L"沒有找到高拍儀設備,請檢查高拍儀設備是否連接正確"},
        {2, &MessageTexts::noCamera, L"Please check whether the device is properly connected"},
        {0, &MessageTexts::workingFolder, L"创建临时文件夹失败"},
        {1, &MessageTexts::oneDevice, L"祗能使用一個設備進行錄影！"},
        {2, &MessageTexts::documentResolution, L"DOC-device may be occupied, selected resolution can not be enabled"},
        {0, &MessageTexts::singlePdf, L"不能使用单页pdf格式进行图像合并！"},
        {1, &MessageTexts::saveFailed, L"保存圖像失敗！"},
        {2, &MessageTexts::saveFailed, L"Save image failed!"},
        {2, &MessageTexts::pulledOut, L"USB connection is not reliable, please check!"},
    };
    for (const Case& c : cases) {
        MessageTexts texts;
        LoadMessageTexts(c.language, texts);
        EXPECT_EQ(texts.*c.role, c.text) << c.language;
    }

    // Sixteen different texts in each language: no role left out or doubled.
    for (int language : {0, 1, 2}) {
        MessageTexts t;
        LoadMessageTexts(language, t);
        // A set keeps equal texts once, so a doubled text brings the size below 16. A single empty
        // text would still count as one of the sixteen, which is why it is looked for separately.
        const std::set<std::wstring> distinct = {
            t.noCamera,   t.noMatchingCamera, t.workingFolder, t.cameraBusy,         t.barcodeName,
            t.makingTiff, t.makingPdf,        t.portraitBusy,  t.twoDevices,         t.merging,
            t.documentResolution, t.portraitResolution, t.oneDevice, t.pulledOut,    t.singlePdf,
            t.saveFailed};
        EXPECT_EQ(distinct.size(), 16u) << language;
        EXPECT_EQ(distinct.count(L""), 0u) << language;
    }
}

TEST(MainTexts, AnUnknownLanguageLeavesTheTable)
{
    for (int language : {3, -1, 100}) {
        MessageTexts texts;
        // English is loaded first so that the second call has something to overwrite; an unknown
        // number must leave these texts as they are.
        LoadMessageTexts(2, texts);
        LoadMessageTexts(language, texts);
        EXPECT_EQ(texts.saveFailed, L"Save image failed!") << language;
        EXPECT_EQ(texts.noMatchingCamera, L"No matching devices") << language;
    }
}

// The cause follows the failure in the window's language; the system's words
// stand for any other errno, and an unknown cause adds nothing.
TEST(MainTexts, ASaveFailureSaysWhyInTheLanguage)
{
    using platform::FailureFromErrno;
    using platform::TooLargeForFormat;
    struct Case {
        int language;
        // For TooLargeForFormat, true means too tall and false too wide; the format's name and its
        // largest side in pixels follow.
        platform::WriteFailure why;
        std::wstring text;
    };
    // Several errno values share one sentence: ENOSPC and EDQUOT both mean a full disk, and
    // EACCES, EROFS and EPERM a folder that cannot be written to. English puts a space before the
    // cause and Chinese does not; without a cause the text ends at the exclamation mark, with no
    // space left over.
    const Case cases[] = {
        {0, FailureFromErrno(ENOSPC), L"保存图像失败！磁盘已满。"},
        {1, FailureFromErrno(EDQUOT), L"保存圖像失敗！磁碟已滿。"},
        {2, FailureFromErrno(ENOSPC), L"Save image failed! The disk is full."},
        {0, FailureFromErrno(EFBIG), L"保存图像失败！文件太大。"},
        {1, FailureFromErrno(EFBIG), L"保存圖像失敗！檔案太大。"},
        {2, FailureFromErrno(EFBIG), L"Save image failed! The file is too large."},
        {0, FailureFromErrno(EACCES), L"保存图像失败！文件夹无法写入。"},
        {1, FailureFromErrno(EROFS), L"保存圖像失敗！資料夾無法寫入。"},
        {2, FailureFromErrno(EPERM), L"Save image failed! The folder cannot be written to."},
        {0, TooLargeForFormat(true, "JPEG", 65500), L"保存图像失败！图像太高，JPEG 格式最多 65500 像素。"},
        {1, TooLargeForFormat(false, "TGA", 65535), L"保存圖像失敗！圖像太寬，TGA 格式最多 65535 像素。"},
        {2, TooLargeForFormat(true, "PDF", 65500),
         L"Save image failed! The image is too tall for PDF: at most 65500 pixels."},
        {2, FailureFromErrno(EIO), L"Save image failed! " + platform::Utf8ToWide(std::strerror(EIO))},
        {0, FailureFromErrno(EIO), L"保存图像失败！" + platform::Utf8ToWide(std::strerror(EIO))},
        {0, platform::WriteFailure{}, L"保存图像失败！"},
        {2, platform::WriteFailure{}, L"Save image failed!"},
    };
    for (const Case& c : cases) {
        MessageTexts texts;
        LoadMessageTexts(c.language, texts);
        // Many rows share a language, so the cause is printed too, to tell which row failed.
        EXPECT_EQ(SaveFailedText(texts, c.why), c.text) << c.language << " " << platform::DescribeFailure(c.why);
    }
}
