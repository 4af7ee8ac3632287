/*
 * Supplies the recording windows' wording in three languages. Three builders each fill a complete
 * RecordingTexts, and RecordingTextsFor keeps one finished copy of each and returns a reference to
 * the one asked for. A new field needs a line in all three builders, or it stays at its default in
 * the language left out.
 */
#include "app/ui/RecordingTexts.h"

namespace {

// Also the fallback for language numbers that have no texts of their own.
RecordingTexts Simplified()
{
    RecordingTexts t;
    t.caption = QStringLiteral("视频录制");
    t.start = QStringLiteral("开始录像");
    t.cancel = QStringLiteral("取消");
    t.audioDevices = QStringLiteral("管理音频设备");
    t.recordSettings = QStringLiteral("设置录制参数");
    // Names the start button by its caption, so the two must change together; the other languages
    // do the same.
    t.prompt = QStringLiteral("请单击开始录像按钮");
    t.elapsedPrefix = QStringLiteral("视频录制中，录制时长：");
    t.stopCaption = QStringLiteral("停止录像");
    t.settingsCaption = QStringLiteral("录制参数设置");
    t.frameRate = QStringLiteral("帧率：");
    t.quality = QStringLiteral("图像质量：");
    t.audioInput = QStringLiteral("录音设备：");
    t.encoder = QStringLiteral("编码器：");
    t.defaults = QStringLiteral("默认值");
    t.ok = QStringLiteral("确认");
    t.errorCaption = QStringLiteral("错误");
    t.noAudioInput = QStringLiteral("未指定音频输入设备！");
    t.noEncoder = QStringLiteral("未指定编码器！");
    t.audioOpenFailed = QStringLiteral("打开录音设备失败，请检查！\r\n视频录制失败！");
    // The %1 is a place for QString::arg. The same four messages carry it in each language, so a
    // caller can fill it without knowing which language is in use.
    t.mp4StartFailed = QStringLiteral("录音设备采集失败，或无法创建录像文件，请检查！\r\n视频录制失败！\r\n%1");
    // The file name is the one CRecordEngine loads; if the library is renamed, this message must
    // follow in all three languages.
    t.engineMissing = QStringLiteral("找不到录像组件 libEncodra.so，无法录制 MP4。\r\n视频录制失败！");
    t.audioLibraryMissing = QStringLiteral("找不到录音组件 libSonalink.so，无法录制 MP4。\r\n视频录制失败！");
    t.startFailed = QStringLiteral("无法开始录像，请检查摄像头和保存位置！\r\n%1");
    // For a recording that ended early but left a usable part: the text announces it as saved,
    // with %1 on the line after. The next message is its counterpart for when nothing was kept.
    t.stoppedNoRoom = QStringLiteral("录像文件无法继续写入（磁盘已满或文件过大），录像已停止。\r\n已录制的部分已保存：\r\n%1");
    t.stoppedNothingKept = QStringLiteral("录像文件无法写入（磁盘已满或文件过大），录像已停止，没有保存任何内容。\r\n%1");
    return t;
}

// Has wording of its own, not just converted characters, for instance for frame rate and video, so
// a change in Simplified has to be reworded here.
RecordingTexts Traditional()
{
    RecordingTexts t;
    t.caption = QStringLiteral("錄影");
    t.start = QStringLiteral("開始錄影");
    t.cancel = QStringLiteral("取消");
    t.audioDevices = QStringLiteral("管理音訊裝置");
    t.recordSettings = QStringLiteral("設定錄製參數");
    // The quotes inside are typographic ones and need no escape, unlike the straight quotes in the
    // English prompt.
    t.prompt = QStringLiteral("請按一下“開始錄影”按鈕");
    t.elapsedPrefix = QStringLiteral("錄影中,錄製時長為");
    t.stopCaption = QStringLiteral("停止");
    t.settingsCaption = QStringLiteral("錄製參數設定");
    t.frameRate = QStringLiteral("影格率：");
    t.quality = QStringLiteral("影像品質：");
    t.audioInput = QStringLiteral("錄音裝置：");
    t.encoder = QStringLiteral("編碼器：");
    t.defaults = QStringLiteral("預設值");
    t.ok = QStringLiteral("確認");
    t.errorCaption = QStringLiteral("錯誤");
    t.noAudioInput = QStringLiteral("未指定音訊輸入裝置！");
    t.noEncoder = QStringLiteral("未指定編碼器！");
    t.audioOpenFailed = QStringLiteral("開啟錄音裝置失敗，請檢查！\r\n視訊錄製失敗！");
    t.mp4StartFailed = QStringLiteral("錄音裝置擷取失敗，或無法建立錄影檔案，請檢查！\r\n視訊錄製失敗！\r\n%1");
    t.engineMissing = QStringLiteral("找不到錄影元件 libEncodra.so，無法錄製 MP4。\r\n視訊錄製失敗！");
    t.audioLibraryMissing = QStringLiteral("找不到錄音元件 libSonalink.so，無法錄製 MP4。\r\n視訊錄製失敗！");
    t.startFailed = QStringLiteral("無法開始錄影，請檢查攝影機和儲存位置！\r\n%1");
    t.stoppedNoRoom = QStringLiteral("錄影檔案無法繼續寫入（磁碟已滿或檔案過大），錄影已停止。\r\n已錄製的部分已儲存：\r\n%1");
    t.stoppedNothingKept = QStringLiteral("錄影檔案無法寫入（磁碟已滿或檔案過大），錄影已停止，沒有儲存任何內容。\r\n%1");
    return t;
}

RecordingTexts English()
{
    RecordingTexts t;
    t.caption = QStringLiteral("Video recording");
    t.start = QStringLiteral("Start");
    t.cancel = QStringLiteral("Cancel");
    t.audioDevices = QStringLiteral("Manage audio devices");
    t.recordSettings = QStringLiteral("Recording settings");
    t.prompt = QStringLiteral("Please click \"Start\" button to start video recording");
    // The space at the end is part of the text: it sets off the time appended to the prefix. The
    // Chinese prefixes do without one.
    t.elapsedPrefix = QStringLiteral("Video is being recorded ");
    t.stopCaption = QStringLiteral("Stop");
    t.settingsCaption = QStringLiteral("Recording settings");
    t.frameRate = QStringLiteral("Frame rate:");
    t.quality = QStringLiteral("Quality:");
    t.audioInput = QStringLiteral("Audio input:");
    t.encoder = QStringLiteral("Encoder:");
    t.defaults = QStringLiteral("Defaults");
    t.ok = QStringLiteral("OK");
    t.errorCaption = QStringLiteral("Error");
    t.noAudioInput = QStringLiteral("No audio input device is selected!");
    t.noEncoder = QStringLiteral("No encoder is selected!");
    t.audioOpenFailed = QStringLiteral("The audio input could not be opened, please check it!\r\nThe recording failed!");
    // The compiler joins neighbouring literals into one before QStringLiteral takes them, so line
    // ends in the source add nothing; breaks in the message come from \r\n alone.
    t.mp4StartFailed = QStringLiteral(
        "No sound came from the audio input, or the recording file could not be made, please check!\r\n"
        "The recording failed!\r\n%1");
    t.engineMissing =
        QStringLiteral("The recording engine libEncodra.so is missing, so MP4 cannot be recorded.\r\nThe recording failed!");
    t.audioLibraryMissing = QStringLiteral(
        "The audio library libSonalink.so is missing, so MP4 cannot be recorded.\r\nThe recording failed!");
    t.startFailed = QStringLiteral("The recording could not be started, please check the camera and the folder!\r\n%1");
    // The space before the closing quote keeps "too" and "large" apart when the pieces are joined.
    t.stoppedNoRoom = QStringLiteral(
        "The recording stopped: its file could not be written any further (the disk is full or the file too "
        "large).\r\nWhat was recorded is saved:\r\n%1");
    t.stoppedNothingKept = QStringLiteral(
        "The recording stopped: its file could not be written (the disk is full or the file too large); nothing "
        "was saved.\r\n%1");
    return t;
}

} // namespace

const RecordingTexts& RecordingTextsFor(int language)
{
    // The first call builds all three, whichever language it asks for; later calls build nothing.
    // Being static, they outlast the call, so the returned reference stays good while the program
    // runs.
    static const RecordingTexts simplified = Simplified();
    static const RecordingTexts traditional = Traditional();
    static const RecordingTexts english = English();
    // 1 gives Traditional Chinese and 2 English; any other number, such as 0 or 7, gives
    // Simplified Chinese, so there is no failure to handle.
    return language == 1 ? traditional : language == 2 ? english : simplified;
}
