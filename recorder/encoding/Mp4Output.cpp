#include "recorder/encoding/Mp4Output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "recorder/log/EngineLog.h"

namespace encodra {
namespace {

constexpr const char* kMuxer = "mp4";
// Fragments that a cut-off file keeps: an index without samples, one fragment
// per key picture (and at least every kMostFragmentSeconds), each positioned
// from its own start so it stands alone. The index waits for the first
// fragment, so its edit list can start the sound after the encoder's priming,
// at time 0 with the pictures (which need none: no B-frames are made, so no
// picture is held back).
constexpr const char* kFragmentFlags = "frag_keyframe+empty_moov+default_base_moof+delay_moov";
// The muxer's output buffer in front of the recording's file.
constexpr int kOutputBufferBytes = 64 * 1024;

// The muxer's output context, through the recording's writer.
int WriteToFile(void* opaque, uint8_t* bytes, int size)
{
    return static_cast<platform::RecordingWriter*>(opaque)->Write(bytes, size);
}

int64_t SeekInFile(void* opaque, int64_t offset, int whence)
{
    auto* writer = static_cast<platform::RecordingWriter*>(opaque);
    if (whence == AVSEEK_SIZE)
        return writer->Size();
    return writer->Seek(offset, whence & ~AVSEEK_FORCE);
}

// Hands what the muxer wrote so far to the system; the muxer's error, if any.
int FlushFile(Mp4Output& out)
{
    AVIOContext* pb = out.muxer->pb;
    if (!pb)
        return 0;
    avio_flush(pb);
    if (pb->error < 0)
        return pb->error;
    out.wholeBytes = avio_tell(pb);
    return 0;
}

// The box of type at or after offset within [offset, end) of the bytes:
// its start and size; false when there is none.
bool FindBox(const std::vector<uint8_t>& bytes, size_t offset, size_t end, const char* type, size_t& at,
             size_t& size)
{
    while (offset + 8 <= end) {
        const uint64_t length = uint64_t{bytes[offset]} << 24 | uint64_t{bytes[offset + 1]} << 16 |
                                uint64_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
        if (length < 8 || offset + length > end)
            return false;
        if (std::memcmp(&bytes[offset + 4], type, 4) == 0) {
            at = offset;
            size = length;
            return true;
        }
        offset += length;
    }
    return false;
}

// A fragmented file's header says nothing of its length (its movie header
// states 0), and a player that does not walk every fragment shows an
// estimate; the movie header's duration field is written in place. Best
// effort: the file plays whatever happens here (a descriptor opened for
// writing only reads nothing, and nothing is written).
void WriteMovieDuration(int fd, int64_t micros)
{
    constexpr size_t kHeadBytes = 256 * 1024;  // ftyp and moov come first
    std::vector<uint8_t> head(kHeadBytes);
    const ssize_t got = pread(fd, head.data(), head.size(), 0);
    size_t moov = 0, moovSize = 0, mvhd = 0, mvhdSize = 0;
    if (got > 0 && FindBox(head, 0, static_cast<size_t>(got), "moov", moov, moovSize) &&
        FindBox(head, moov + 8, moov + moovSize, "mvhd", mvhd, mvhdSize)) {
        // Version 0: 32-bit times; 1: 64-bit. The duration follows the time scale.
        const bool wide = head[mvhd + 8] == 1;
        const size_t scaleAt = mvhd + 12 + (wide ? 16 : 8);
        const size_t durationAt = scaleAt + 4;
        if (durationAt + (wide ? 8 : 4) <= mvhd + mvhdSize) {
            const uint32_t scale = uint32_t{head[scaleAt]} << 24 | uint32_t{head[scaleAt + 1]} << 16 |
                                   uint32_t{head[scaleAt + 2]} << 8 | head[scaleAt + 3];
            const uint64_t duration = static_cast<uint64_t>(av_rescale(micros, scale, 1000000));
            uint8_t field[8];
            const int bytes = wide ? 8 : 4;
            for (int i = 0; i < bytes; ++i)
                field[i] = static_cast<uint8_t>(duration >> (8 * (bytes - 1 - i)));
            if (wide || duration <= UINT32_MAX)
                (void)!pwrite(fd, field, static_cast<size_t>(bytes), static_cast<off_t>(durationAt));
        }
    }
}

void CloseStreams(Mp4Output& out)
{
    if (out.hasVideo)
        CloseOutputStream(out.muxer, out.video);
    if (out.hasAudio)
        CloseOutputStream(out.muxer, out.audio);
}

// Makes the file the recording is written to: under its name when no file
// had it, else beside the older one (in place when the folder refuses that),
// and the muxer's output context on it. What a killed recording left there
// is given a name first. False with errno set.
bool CreateRecordingFile(Mp4Output& out)
{
    if (!platform::tempsibling::Resolve(out.path, out.target)) {
        errno = EINVAL;
        return false;
    }
    for (const auto& r : platform::tempsibling::RecoverRecordings(out.target.folder))
        WriteLog("An unfinished recording, '%s', is kept as '%s'\n", r.temporary.c_str(), r.kept.c_str());
    if (!platform::tempsibling::CreateInPlaceOrBeside(out.target, out.file))
        return false;
    out.fileOpened = true;
    if (out.file.overOlder)
        WriteLog("No file can be made beside '%s': it is written in place from the first picture on, and a "
                 "failure after that cuts it\n",
                 out.path.c_str());
    out.writer = std::make_unique<platform::RecordingWriter>(out.file.fd, out.file.overOlder);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kOutputBufferBytes));
    out.muxer->pb = buffer ? avio_alloc_context(buffer, kOutputBufferBytes, 1, out.writer.get(), nullptr,
                                                &WriteToFile, &SeekInFile)
                           : nullptr;
    if (!out.muxer->pb) {
        av_free(buffer);
        errno = ENOMEM;
        return false;
    }
    return true;
}

// Whether the file may be removed: one made for the recording, not an older
// one it has not begun to write, nor another's that took its name.
bool Removable(const Mp4Output& out)
{
    if (out.file.overOlder && out.writer && out.writer->Waiting())
        return false;
    return !out.file.inPlace || platform::tempsibling::NameAsFound(out.target, out.file);
}

bool WrittenInPlace(const Mp4Output& out)
{
    return out.file.inPlace;
}

// Closes the descriptor that holds the temporary file's lock.
void ReleaseFile(Mp4Output& out)
{
    if (out.file.fd >= 0)
        close(out.file.fd);
    out.file.fd = -1;
}

// Hands the muxer's last bytes to the file, frees the muxer and its output
// context; false when the last bytes failed. The descriptor stays open.
bool CloseFile(Mp4Output& out)
{
    bool written = true;
    if (out.muxer && out.muxer->pb) {
        avio_flush(out.muxer->pb);
        written = out.muxer->pb->error >= 0;
        av_freep(&out.muxer->pb->buffer);
        avio_context_free(&out.muxer->pb);
    }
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
    if (!(format->flags & AVFMT_NOFILE) && !CreateRecordingFile(out)) {
        WriteLog("Could not open '%s': %s\n", path.c_str(), ErrorText(AVERROR(errno)).c_str());
        return false;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", kFragmentFlags, 0);
    av_dict_set_int(&options, "frag_duration", int64_t{kMostFragmentSeconds} * 1000000, 0);
    const int error = avformat_write_header(out.muxer, &options);
    av_dict_free(&options);
    if (error < 0) {
        WriteLog("Error occurred when opening output file: %s\n", ErrorText(error).c_str());
        return false;
    }
    if (const int flushed = FlushFile(out); flushed < 0) {
        WriteLog("Error occurred when opening output file: %s\n", ErrorText(flushed).c_str());
        return false;
    }
    out.headerBytes = out.wholeBytes;
    return true;
}

int WriteRecordedPacket(Mp4Output& out, AVRational encoderTimeBase, AVStream* stream, AVPacket* packet)
{
    if (packet->pts != AV_NOPTS_VALUE)
        out.endMicros = std::max(out.endMicros, av_rescale_q(packet->pts + packet->duration, encoderTimeBase,
                                                             AVRational{1, 1000000}));
    // An older file written in place is cut only now that media comes.
    if (out.writer && out.writer->Waiting()) {
        if (const int error = out.writer->Cut(); error < 0) {
            WriteLog("Could not write over '%s': %s\n", out.path.c_str(), ErrorText(error).c_str());
            return error;
        }
    }
    if (const int result = WritePacket(out.muxer, encoderTimeBase, stream, packet); result < 0)
        return result;
    // The muxer holds a fragment's samples until the fragment is complete, so
    // after each packet the file ends at a fragment's end.
    return FlushFile(out);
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
    if (!out.fileOpened)
        return written;
    const std::string& file = out.file.path;
    if (out.writer && out.writer->Waiting()) {
        ReleaseFile(out);
        WriteLog("Nothing was recorded into '%s': the older file stays as it was\n", out.path.c_str());
        return written;
    }
    if (written) {
        WriteMovieDuration(out.file.fd, out.endMicros);
    } else if (out.wholeBytes <= out.headerBytes || ftruncate(out.file.fd, out.wholeBytes) != 0) {
        // What is past the last whole fragment is a fragment cut short.
        const bool removed = Removable(out) && unlink(file.c_str()) == 0;
        ReleaseFile(out);
        WriteLog(!WrittenInPlace(out) ? "Not one fragment of '%s' could be written: the older file stays\n"
                 : removed            ? "Not one fragment of '%s' could be written: removed\n"
                                      : "Not one fragment of '%s' could be written\n",
                 out.path.c_str());
        return false;
    }
    if (WrittenInPlace(out)) {
        if (!written)
            WriteLog("'%s' ends at its last whole fragment, %lld bytes\n", out.path.c_str(),
                     static_cast<long long>(out.wholeBytes));
        // Another file took the name meanwhile: the recording is not lost with it.
        if (const int kept = platform::tempsibling::KeepIfDisplaced(out.file, out.target, out.keptPath); kept != 0) {
            out.nameTaken = true;
            out.keptPart = std::max(kept, 0);
            if (kept > 0)
                WriteLog("Another file took the name '%s' meanwhile: it stays, the recording is kept as '%s'\n",
                         out.path.c_str(), out.keptPath.c_str());
            else
                WriteLog("Another file took the name '%s' meanwhile, and the recording could not be kept beside "
                         "it: %s\n",
                         out.path.c_str(), std::strerror(errno));
        }
    } else if (!written) {
        // A recording that failed never takes the older file's place.
        out.keptPart = platform::tempsibling::KeepBeside(file, out.target, out.keptPath);
        if (out.keptPart > 0)
            WriteLog("'%s' could not be written whole: the older file stays, what was recorded (up to its last "
                     "whole fragment, %lld bytes) is kept as '%s'\n",
                     out.path.c_str(), static_cast<long long>(out.wholeBytes), out.keptPath.c_str());
        else
            WriteLog("'%s' could not be written whole: the older file stays, what was recorded stays as '%s': %s\n",
                     out.path.c_str(), file.c_str(), std::strerror(errno));
    } else if (const int kept =
                   platform::tempsibling::CommitRecording(out.file, out.target, out.keptPath, &out.nameTaken);
               kept != 0) {
        out.keptPart = std::max(kept, 0);
        if (kept > 0)
            WriteLog(out.nameTaken ? "Another file took the name '%s' meanwhile: it stays, the recording is kept as "
                                     "'%s'\n"
                                   : "Could not give '%s' its name: the older file stays, the recording is kept as "
                                     "'%s'\n",
                     out.path.c_str(), out.keptPath.c_str());
        else
            WriteLog(out.nameTaken ? "Another file took the name '%s' meanwhile: it stays, the recording stays as "
                                     "'%s'\n"
                                   : "Could not give '%s' its name: the older file stays, the recording stays as "
                                     "'%s'\n",
                     out.path.c_str(), file.c_str());
    }
    ReleaseFile(out);
    return written;
}

void DiscardMp4Output(Mp4Output& out)
{
    CloseStreams(out);
    CloseFile(out);
    if (out.fileOpened && Removable(out))
        unlink(out.file.path.c_str());
    ReleaseFile(out);
}

} // namespace encodra
