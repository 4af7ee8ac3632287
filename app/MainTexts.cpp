/*
 * Holds the three-language texts as tables and turns them into what the window shows.
 * LoadMessageTexts copies one language's column into a MessageTexts, and SaveFailedText builds a
 * save error from that filled struct, so loading must come first. Captions, tooltips and the OK
 * and Cancel texts are not copied but stay constant tables with one column per language. The order
 * within a row is therefore fixed: simplified Chinese, traditional Chinese, English.
 */
#include "app/MainTexts.h"

#include <cstring>

#include "platform/TextCodec.h"

namespace {

struct RoleTexts {
    // A pointer to member, so that one loop can fill the fields without naming them.
    std::wstring MessageTexts::*role;
    std::array<const wchar_t*, 3> text;
};

// A field of MessageTexts without a row here stays unfilled. Each row needs three texts: a shorter
// list compiles but leaves a null pointer, which must not be assigned to a std::wstring. Keep %1
// and %2 in each language, as the values are put in there.
const RoleTexts kMessageRoles[] = {
    {&MessageTexts::noCamera,
     {L"没有找到高拍仪设备，请检查高拍仪设备是否连接正确", L"沒有找到高拍儀設備,請檢查高拍儀設備是否連接正確",
      L"Please check whether the device is properly connected"}},
    {&MessageTexts::noMatchingCamera, {L"没有找到匹配的设备", L"沒有找到相匹配的設備", L"No matching devices"}},
    {&MessageTexts::workingFolder,
     {L"创建临时文件夹失败", L"創建暫存檔案夾失敗", L"Create a temporary folder fails"}},
    {&MessageTexts::cameraBusy,
     {L"高拍仪设备可能被其他程序占用，请检查", L"高拍儀設備已被其他程式佔用",
      L"The device may be used by other programs, please check!"}},
    {&MessageTexts::barcodeName,
     {L"没有识别出条码，或识别出的条码内容不适合作为文件名！", L"沒有識別出條碼，或者識別出的條碼內容不合適作為檔案名稱！",
      L"Contents of the bar code is empty, or is not suitable as file name!"}},
    {&MessageTexts::makingTiff,
     {L"正在把图像合并为多页TIF文件", L"正在把圖像合併為多頁TIF檔", L"Making Multi-page .TIF"}},
    {&MessageTexts::makingPdf,
     {L"正在把图像合并为多页PDF文件", L"正在把圖像合併為多頁PDF檔", L"Making Multi-page .PDF"}},
    {&MessageTexts::portraitBusy,
     {L"人像设备可能被其他程序占用，请检查", L"人像設備可能被其他程式佔用，請檢查",
      L"POR-device may be used by other programs, please check!"}},
    {&MessageTexts::twoDevices,
     {L"USB数据传输率低或人像设备被占用，同时打开两个设备失败！", L"USB資料傳輸率低或人像設備被佔用，同時打開兩個設備失敗！",
      L"USB data transfer rate is low, or POR-device is be used by other programs, failed to start 2-devices mode"}},
    {&MessageTexts::merging, {L"正在进行图像合并", L"正在進行圖像合併", L"Combining 2 images to 1"}},
    {&MessageTexts::documentResolution,
     {L"文档设备可能被占用，所选分辨率无法启用", L"文檔設備可能被佔用，所選解析度無法啟用",
      L"DOC-device may be occupied, selected resolution can not be enabled"}},
    {&MessageTexts::portraitResolution,
     {L"人像设备可能被占用，所选分辨率无法启用", L"人像設備可能被佔用，所選解析度無法啟用",
      L"POR-device may be occupied, selected resolution can not be enabled"}},
    {&MessageTexts::oneDevice,
     {L"只能使用一个设备录制视频", L"祗能使用一個設備進行錄影！", L"When recording video, only one device can be use !"}},
    {&MessageTexts::pulledOut,
     {L"高拍仪设备被拔出或接触不良，请检查！", L"高拍儀設備被拔出或接觸不良，請檢查！",
      L"USB connection is not reliable, please check!"}},
    {&MessageTexts::singlePdf,
     {L"不能使用单页pdf格式进行图像合并！", L"不能使用單頁PDF檔進行圖像合併！",
      L"Cannot use single page PDF file for image merging!"}},
    {&MessageTexts::saveFailed, {L"保存图像失败！", L"保存圖像失敗！", L"Save image failed!"}},
    {&MessageTexts::failedBecause, {L"%1%2", L"%1%2", L"%1 %2"}},
    {&MessageTexts::diskFull, {L"磁盘已满。", L"磁碟已滿。", L"The disk is full."}},
    {&MessageTexts::fileTooLarge, {L"文件太大。", L"檔案太大。", L"The file is too large."}},
    {&MessageTexts::folderNotWritable,
     {L"文件夹无法写入。", L"資料夾無法寫入。", L"The folder cannot be written to."}},
    {&MessageTexts::tooTall,
     {L"图像太高，%1 格式最多 %2 像素。", L"圖像太高，%1 格式最多 %2 像素。",
      L"The image is too tall for %1: at most %2 pixels."}},
    {&MessageTexts::tooWide,
     {L"图像太宽，%1 格式最多 %2 像素。", L"圖像太寬，%1 格式最多 %2 像素。",
      L"The image is too wide for %1: at most %2 pixels."}},
    {&MessageTexts::errorCaption, {L"错误", L"錯誤", L"Error"}},
    {&MessageTexts::calibrationFailed,
     {L"DPI校准失败，请重试", L"DPI正規化失敗，請重試", L"DPI calibration failed, please try again"}},
    {&MessageTexts::noPropertyPages,
     {L"当前设备没有可调节的视频参数", L"目前裝置沒有可調整的視訊參數", L"This device has no video parameters to adjust"}},
    {&MessageTexts::openFailed,
     {L"没有可以打开“%1”的程序。\n文件所在位置：%2", L"沒有可以開啟「%1」的程式。\n檔案所在位置：%2",
      L"No program can open \"%1\".\nIt is in: %2"}},
    {&MessageTexts::noPrinter,
     {L"没有可以使用的打印机，请检查打印机是否已安装并连接", L"沒有可以使用的印表機，請檢查印表機是否已安裝並連接",
      L"No printer could be used. Please check that a printer is installed and connected."}},
};

} // namespace

// The extern declarations in the header give these constants external linkage; without them a
// const at namespace scope would be local to this file.
const std::array<const wchar_t*, 3> kOkTexts = {L"确定", L"確定", L"OK"};
const std::array<const wchar_t*, 3> kCancelTexts = {L"取消", L"取消", L"Cancel"};

void LoadMessageTexts(int language, MessageTexts& texts)
{
    // Also guards the index into the three texts of a row. A bad language on the first call leaves
    // the messages empty.
    if (language < 0 || language > 2)
        return;
    // r.role binds before .*, so the assignment writes the field the row names and copies the text
    // into it.
    for (const RoleTexts& r : kMessageRoles)
        texts.*r.role = r.text[language];
}

namespace {

// The text with %1 and %2 replaced, each once.
std::wstring Fill(std::wstring text, const std::wstring& first, const std::wstring& second)
{
    if (const auto at = text.find(L"%1"); at != std::wstring::npos)
        text.replace(at, 2, first);
    // This search starts at the beginning again, so first must not contain %2 itself. A
    // placeholder the text lacks is simply skipped.
    if (const auto at = text.find(L"%2"); at != std::wstring::npos)
        text.replace(at, 2, second);
    return text;
}

} // namespace

// Builds the message from the inside out: the cause first, then both parts into failedBecause. In
// English, TooTallForFormat with format JPEG and limit 65500 makes the cause "The image is too
// tall for JPEG: at most 65500 pixels." and the result "Save image failed! The image is too tall
// for JPEG: at most 65500 pixels." The Chinese patterns join the two parts without a space.
std::wstring SaveFailedText(const MessageTexts& texts, const platform::WriteFailure& why)
{
    using platform::WriteCause;
    // The switch has no default, so a cause added to WriteCause but not handled there leaves this
    // empty and the message without a reason.
    std::wstring cause;
    switch (why.cause) {
    case WriteCause::Unknown:
        return texts.saveFailed;
    case WriteCause::DiskFull:
        cause = texts.diskFull;
        break;
    case WriteCause::FileTooLarge:
        cause = texts.fileTooLarge;
        break;
    case WriteCause::FolderNotWritable:
        cause = texts.folderNotWritable;
        break;
    case WriteCause::TooTallForFormat:
    case WriteCause::TooWideForFormat:
        cause = Fill(why.cause == WriteCause::TooTallForFormat ? texts.tooTall : texts.tooWide,
                     platform::Utf8ToWide(why.format), std::to_wstring(why.limit));
        break;
    case WriteCause::SystemError:
        // strerror may reuse its buffer at the next call, so the text is converted into an own
        // string at once.
        cause = platform::Utf8ToWide(std::strerror(why.error));
        break;
    }
    return Fill(texts.failedBecause, texts.saveFailed, cause);
}

// The size is repeated in the header's extern declaration and must change with it. A size larger
// than the number of rows would compile and leave entries with control 0 and null texts.
const std::array<ControlText, 21> kCaptionTexts = {{
    {1051, {L"视频控制", L"視訊流控制", L"Image control"}},
    {1106, {L"曝光度", L"曝光度", L"EV"}},
    {1056, {L"自动", L"自動", L"Auto"}},
    {1052, {L"命名方式", L"命名方式", L"File Name Rule"}},
    {1058, {L"固定前缀", L"固定首碼", L"Prefix"}},
    {1057, {L"时间命名", L"時間戳記", L"Datetime"}},
    {1089, {L"自由命名", L"個人化", L"Custom"}},
    {1108, {L"前缀：", L"首碼：", L"Prefix:"}},
    {1053, {L"图像切边", L"圖像切邊", L"Image Trimming"}},
    {1045, {L"不切边", L"不切邊", L"None"}},
    {1046, {L"校正去边", L"自動切邊", L"Auto"}},
    {1047, {L"自定义", L"自訂切邊", L"Manual"}},
    {1012, {L"图像类型", L"圖像類型", L"Image type"}},
    {1013, {L"彩色", L"彩色", L"Color"}},
    {1014, {L"灰度", L"灰度", L"Gray"}},
    {1015, {L"黑白", L"黑白", L"Mono"}},
    {1077, {L"反色", L"反色", L"Anti"}},
    {1035, {L"合并图像", L"合併圖像", L"2 in 1"}},
    {1037, {L"保存为多页TIF文件", L"保存為多頁TIF檔", L"multipage TIF"}},
    {1048, {L"条码识别", L"條碼識別", L"Barcode"}},
    {1036, {L"保存为多页PDF文件", L"保存為多頁PDF檔", L"multipage PDF"}},
}};

const std::array<ControlText, 5> kTooltipTexts = {{
    {1011, {L"左转90°", L"左轉90°", L"Rotate 90° CCW"}},
    {1008, {L"上下翻转", L"上下翻轉", L"Rotate 180°"}},
    {1010, {L"右转90°", L"右轉90°", L"Rotate 90° CW"}},
    {1032, {L"切换镜头", L"切換鏡頭", L"Camera Switch"}},
    {1081, {L"自动对焦控制", L"自動對焦控制", L"Auto-focus"}},
}};
