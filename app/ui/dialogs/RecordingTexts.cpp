/*
 * Holds the wording of the recording screens in three languages and hands out one complete set per
 * language. A single table pairs each field with its three versions; RecordingTextsIn walks that
 * table to fill a fresh record in one language, and RecordingTextsFor keeps three such records and
 * picks one by number. Callers thus get a reference to finished QString objects and do no
 * conversion of their own. The language number is tested in both functions, and the two tests must
 * agree on its meaning.
 */
#include "app/ui/dialogs/RecordingTexts.h"

namespace {

// Each text in the three languages: simplified Chinese, traditional, English.
struct RecordingTextRow {
    // The field this row fills, as a pointer to member, so that one loop can fill the whole record
    // without an assignment written out for each text.
    QString RecordingTexts::*text;
    // Zero-terminated UTF-16, like the two below; no length is kept, so a text cannot hold a zero
    // character.
    const char16_t* simplified;
    const char16_t* traditional;
    const char16_t* english;
};

// A field without a row here would stay an empty QString in all three languages, and the compiler
// would not complain, so a new field needs its row. The %1 and %2 marks have to match across the
// three versions of a row, so that the same arguments suit whichever version is shown.
const RecordingTextRow kRecordingTextRows[] = {
    {&RecordingTexts::caption, u"视频录制", u"錄影", u"Video recording"},
    {&RecordingTexts::start, u"开始录像", u"開始錄影", u"Start"},
    {&RecordingTexts::cancel, u"取消", u"取消", u"Cancel"},
    {&RecordingTexts::audioDevices, u"管理音频设备", u"管理音訊裝置", u"Manage audio devices"},
    {&RecordingTexts::recordSettings, u"设置录制参数", u"設定錄製參數", u"Recording settings"},
    {&RecordingTexts::prompt, u"请单击开始录像按钮", u"請按一下“開始錄影”按鈕",
     u"Please click \"Start\" button to start video recording"},
    {&RecordingTexts::elapsedPrefix, u"视频录制中，录制时长：", u"錄影中,錄製時長為", u"Video is being recorded "},
    {&RecordingTexts::stopCaption, u"停止录像", u"停止", u"Stop"},
    {&RecordingTexts::settingsCaption, u"录制参数设置", u"錄製參數設定", u"Recording settings"},
    {&RecordingTexts::frameRate, u"帧率：", u"影格率：", u"Frame rate:"},
    {&RecordingTexts::quality, u"图像质量：", u"影像品質：", u"Quality:"},
    {&RecordingTexts::audioInput, u"录音设备：", u"錄音裝置：", u"Audio input:"},
    {&RecordingTexts::encoder, u"编码器：", u"編碼器：", u"Encoder:"},
    {&RecordingTexts::defaults, u"默认值", u"預設值", u"Defaults"},
    {&RecordingTexts::ok, u"确认", u"確認", u"OK"},
    {&RecordingTexts::errorCaption, u"错误", u"錯誤", u"Error"},
    {&RecordingTexts::noAudioInput, u"未指定音频输入设备！", u"未指定音訊輸入裝置！",
     u"No audio input device is selected!"},
    {&RecordingTexts::noEncoder, u"未指定编码器！", u"未指定編碼器！", u"No encoder is selected!"},
    {&RecordingTexts::audioOpenFailed, u"打开录音设备失败，请检查！\r\n视频录制失败！",
     u"開啟錄音裝置失敗，請檢查！\r\n視訊錄製失敗！",
     u"The audio input could not be opened, please check it!\r\nThe recording failed!"},
    {&RecordingTexts::mp4StartFailed, u"录音设备采集失败，或无法创建录像文件，请检查！\r\n视频录制失败！\r\n%1",
     u"錄音裝置擷取失敗，或無法建立錄影檔案，請檢查！\r\n視訊錄製失敗！\r\n%1",
     u"No sound came from the audio input, or the recording file could not be made, please check!\r\n"
     u"The recording failed!\r\n%1"},
    {&RecordingTexts::engineMissing, u"找不到录像组件 libEncodra.so，无法录制 MP4。\r\n视频录制失败！",
     u"找不到錄影元件 libEncodra.so，無法錄製 MP4。\r\n視訊錄製失敗！",
     u"The recording engine libEncodra.so is missing, so MP4 cannot be recorded.\r\nThe recording failed!"},
    {&RecordingTexts::audioLibraryMissing, u"找不到录音组件 libSonalink.so，无法录制 MP4。\r\n视频录制失败！",
     u"找不到錄音元件 libSonalink.so，無法錄製 MP4。\r\n視訊錄製失敗！",
     u"The audio library libSonalink.so is missing, so MP4 cannot be recorded.\r\nThe recording failed!"},
    {&RecordingTexts::startFailed, u"无法开始录像，请检查摄像头和保存位置！\r\n%1",
     u"無法開始錄影，請檢查攝影機和儲存位置！\r\n%1",
     u"The recording could not be started, please check the camera and the folder!\r\n%1"},
    {&RecordingTexts::stoppedNoRoom,
     u"录像文件无法继续写入（磁盘已满或文件过大），录像已停止。\r\n已录制的部分已保存：\r\n%1",
     u"錄影檔案無法繼續寫入（磁碟已滿或檔案過大），錄影已停止。\r\n已錄製的部分已儲存：\r\n%1",
     u"The recording stopped: its file could not be written any further (the disk is full or the file too "
     u"large).\r\nWhat was recorded is saved:\r\n%1"},
    {&RecordingTexts::stoppedNothingKept,
     u"录像文件无法写入（磁盘已满或文件过大），录像已停止，没有保存任何内容。\r\n%1",
     u"錄影檔案無法寫入（磁碟已滿或檔案過大），錄影已停止，沒有儲存任何內容。\r\n%1",
     u"The recording stopped: its file could not be written (the disk is full or the file too large); nothing "
     u"was saved.\r\n%1"},
    {&RecordingTexts::stoppedKeptBeside,
     u"录像文件无法继续写入（磁盘已满或文件过大），录像已停止。\r\n原有的文件保持不变：\r\n%1\r\n"
     u"已录制的部分已保存为：\r\n%2",
     u"錄影檔案無法繼續寫入（磁碟已滿或檔案過大），錄影已停止。\r\n原有的檔案保持不變：\r\n%1\r\n"
     u"已錄製的部分已儲存為：\r\n%2",
     u"The recording stopped: its file could not be written any further (the disk is full or the file too "
     u"large).\r\nThe older file stays as it was:\r\n%1\r\nWhat was recorded is saved as:\r\n%2"},
    {&RecordingTexts::keptBeside,
     u"录像无法使用原有文件的名称，原有的文件保持不变：\r\n%1\r\n录像已保存为：\r\n%2",
     u"錄影無法使用原有檔案的名稱，原有的檔案保持不變：\r\n%1\r\n錄影已儲存為：\r\n%2",
     u"The recording could not take the name of the older file, which stays as it was:\r\n%1\r\n"
     u"The recording is saved as:\r\n%2"},
    {&RecordingTexts::keptBesideAnother,
     u"录像期间，另一个程序写入或替换了同名文件，该文件保持不变：\r\n%1\r\n本次录像已保存为：\r\n%2",
     u"錄影期間，另一個程式寫入或取代了同名檔案，該檔案保持不變：\r\n%1\r\n本次錄影已儲存為：\r\n%2",
     u"While this recording ran, another program wrote or replaced the file of its name, which stays as it "
     u"is:\r\n%1\r\nThis recording is saved as:\r\n%2"},
    {&RecordingTexts::recoveredAtStart,
     u"上次运行时有录像未能正常结束，已录制的部分已保存为：\r\n%1",
     u"上次執行時有錄影未能正常結束，已錄製的部分已儲存為：\r\n%1",
     u"A recording did not end normally when the program last ran; what was recorded is saved as:\r\n%1"},
};

// Starts from a record of empty strings and sets one field per row: for language 2 the first row
// amounts to t.caption = "Video recording".
RecordingTexts RecordingTextsIn(int language)
{
    RecordingTexts t;
    for (const RecordingTextRow& row : kRecordingTextRows)
        t.*row.text =
            QString::fromUtf16(language == 1 ? row.traditional : language == 2 ? row.english : row.simplified);
    return t;
}

} // namespace

// The first call builds all three sets, whichever language it asks for; later calls only choose
// among them. The reference stays valid until static objects are destroyed at exit, so it may be
// kept, but it goes on naming the same set: after a change of language the caller has to ask
// again.
const RecordingTexts& RecordingTextsFor(int language)
{
    // Local statics are built once, even when several threads make the first call together.
    static const RecordingTexts simplified = RecordingTextsIn(0);
    static const RecordingTexts traditional = RecordingTextsIn(1);
    static const RecordingTexts english = RecordingTextsIn(2);
    // An unknown number, such as 7 or -1, falls through both tests to simplified Chinese.
    return language == 1 ? traditional : language == 2 ? english : simplified;
}
