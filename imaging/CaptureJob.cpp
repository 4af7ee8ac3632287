/*
 * Fills the message texts and the watermark block of a capture job. The constructor picks the
 * texts by language; PrepareWatermark checks the stamp values before storing them together.
 */
#include "imaging/CaptureJob.h"

#include <iterator>

namespace {

struct MessageTexts {
    const wchar_t* specialChars;
    const wchar_t* savedIn;
    const wchar_t* notRecognized;
};

// Indexed directly by language, so the rows must stay in the order 0, 1, 2.
constexpr MessageTexts kTexts[] = {
    {L"条形码/二维码中含有特殊字符，不能作为文件名", L"条形码/二维码内容保存在", L"没有识别出条形码/二维码"},
    {L"條碼/二維碼中含有特殊字元，不能作為檔案名", L"條碼/二維碼內容儲存在", L"沒有識別出條碼/二維碼"},
    {L"Barcode/QR-code contains special characters so that can not be used as file name",
     L"Barcode/QR-code saved in", L"It does not recognize a barcode/QR-code"},
};

} // namespace

CCaptureJob::CCaptureJob(int language)
{
    SetMessageTexts(language);
}

void CCaptureJob::SetMessageTexts(int language)
{
    // Guards the index below; on a later call an unknown language keeps the texts already set.
    if (language < 0 || language >= static_cast<int>(std::size(kTexts)))
        return;
    const MessageTexts& t = kTexts[language];
    SpecialCharsText = t.specialChars;
    SavedInText = t.savedIn;
    NotRecognizedText = t.notRecognized;
}

bool CCaptureJob::PrepareWatermark(const wchar_t* text, int transparency, int position, int size,
                                   std::uint32_t colour)
{
    // Cleared before the checks, so a refused call cannot leave an earlier text to be stamped.
    WaterMarkBlock.Text.clear();
    if (!text)
        return true;
    // Compared as unsigned, so negative values are refused too.
    if (static_cast<unsigned>(position) > 4 || static_cast<unsigned>(transparency) > 100 || size < 1)
        return false;
    WaterMarkBlock = {colour, text, position, transparency, size};
    return true;
}
