#include "recorder/encoding/Mp4Output.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "recorder/log/EngineLog.h"

namespace encodra {
namespace {

constexpr const char* kMuxer = "mp4";

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Bytes the file may still grow by: free space of its folder less what the
// muxer holds unwritten, and the file-size limit less what was handed over.
int64_t RoomLeft(const Mp4Output& out)
{
    int64_t room = INT64_MAX;
    struct statvfs disk {};
    if (statvfs(FolderOf(out.path).c_str(), &disk) == 0) {
        const int64_t unwritten = out.bytesHanded - avio_tell(out.muxer->pb);
        room = static_cast<int64_t>(disk.f_bavail) * static_cast<int64_t>(disk.f_frsize) -
               (unwritten > 0 ? unwritten : 0);
    }
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const int64_t underLimit = static_cast<int64_t>(limit.rlim_cur) - out.bytesHanded;
        room = underLimit < room ? underLimit : room;
    }
    return room;
}

void CloseStreams(Mp4Output& out)
{
    if (out.hasVideo)
        CloseOutputStream(out.muxer, out.video);
    if (out.hasAudio)
        CloseOutputStream(out.muxer, out.audio);
}

// Closes the file and frees the muxer; false when the last bytes failed.
bool CloseFile(Mp4Output& out)
{
    bool written = true;
    if (out.muxer && out.fileOpened && !(out.muxer->oformat->flags & AVFMT_NOFILE))
        written = avio_closep(&out.muxer->pb) == 0;
    avformat_free_context(out.muxer);
    out.muxer = nullptr;
    return written;
}

} // namespace

bool OpenMp4Output(Mp4Output& out, const std::string& path, const VideoSettings& settings,
                   const EncoderChoice& choice)
{
    out.path = path;
    avformat_alloc_output_context2(&out.muxer, nullptr, kMuxer, path.c_str());
    if (!out.muxer)
        return false;
    const AVOutputFormat* format = out.muxer->oformat;
    const AVCodec* videoCodec = nullptr;
    const AVCodec* audioCodec = nullptr;
    if (format->video_codec != AV_CODEC_ID_NONE) {
        out.hasVideo = true;
        if (CreateOutputStream(out.video, out.muxer, &videoCodec, format->video_codec, settings, choice) < 0)
            return false;
    }
    if (format->audio_codec != AV_CODEC_ID_NONE) {
        out.hasAudio = true;
        if (CreateOutputStream(out.audio, out.muxer, &audioCodec, format->audio_codec, settings, choice) < 0)
            return false;
    }
    if (out.hasVideo && OpenVideoEncoder(out.muxer, videoCodec, out.video) < 0)
        return false;
    if (out.hasAudio && OpenAudioEncoder(out.muxer, audioCodec, out.audio) < 0)
        return false;
    av_dump_format(out.muxer, 0, path.c_str(), 1);
    if (!(format->flags & AVFMT_NOFILE)) {
        if (const int error = avio_open(&out.muxer->pb, path.c_str(), AVIO_FLAG_WRITE); error < 0) {
            WriteLog("Could not open '%s': %s\n", path.c_str(), ErrorText(error).c_str());
            return false;
        }
        out.fileOpened = true;
    }
    if (const int error = avformat_write_header(out.muxer, nullptr); error < 0) {
        WriteLog("Error occurred when opening output file: %s\n", ErrorText(error).c_str());
        return false;
    }
    out.bytesHanded = avio_tell(out.muxer->pb);
    return true;
}

int WriteRecordedPacket(Mp4Output& out, AVRational encoderTimeBase, AVStream* stream, AVPacket* packet)
{
    const int64_t reserve = kTrailerReserveBytes + kTrailerReservePerPacket * (out.packetsWritten + 1);
    if (RoomLeft(out) < packet->size + reserve)
        return AVERROR(ENOSPC);
    out.bytesHanded += packet->size;
    const int result = WritePacket(out.muxer, encoderTimeBase, stream, packet);
    if (result < 0)
        return result;
    ++out.packetsWritten;
    // The interleaver reports a failed write only with a later packet.
    return out.muxer->pb && out.muxer->pb->error < 0 ? out.muxer->pb->error : 0;
}

bool FinishMp4Output(Mp4Output& out)
{
    bool written = true;
    if (const int error = av_write_trailer(out.muxer); error < 0) {
        WriteLog("Could not write the trailer: %s\n", ErrorText(error).c_str());
        written = false;
    }
    CloseStreams(out);
    if (!CloseFile(out)) {
        WriteLog("Could not write the end of '%s'\n", out.path.c_str());
        written = false;
    }
    return written;
}

void DiscardMp4Output(Mp4Output& out)
{
    CloseStreams(out);
    const bool opened = out.fileOpened;
    CloseFile(out);
    if (opened)
        unlink(out.path.c_str());
}

} // namespace encodra
