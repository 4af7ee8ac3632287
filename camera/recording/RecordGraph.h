#pragma once
// Recording what a display shows into an ASF file (libavformat's "asf"
// muxer, whatever the file's extension): "wmv2" video at the given frame size
// and bit rate, and "wmav2" sound from an ALSA capture device when there is
// one. A pacing thread asks the frame callback for a picture once per frame
// period (steady clock), letterboxes it into the frame size and stamps it by
// its frame number; a sound thread reads the device no faster than the clock
// and stamps by sample count.
//
// The controller's thread calls BuildRecordGraph and StopRecordGraph; the
// frame callback runs on the pacing thread until StopRecordGraph returns, so
// whatever it reads (the display) must outlive that call. A file of a new
// name is written under that name from the start, so a recording cut off by
// a crash plays up to where it was. Over an existing file the recording is
// written beside it under a hidden temporary name, locked while it is
// written, and renamed over it by the stop; one that fails never replaces
// the older file: what it recorded is kept beside it under a name of its own
// (KeptName in platform/TempSiblingFile.h), as is a finished one whose
// rename fails, and one whose name meanwhile came to hold another file than
// the one it found at its start (another recording into the name): nothing
// is written over. One whose process is killed is given such a name by the
// next recording started in that folder or by the program's start. Where
// the folder refuses a file beside the older one, the older file is written
// in place (said on standard error): untouched until the first picture or
// sound is written, so a start that fails leaves it as it was; a failure
// after that cuts it.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <opencv2/core/mat.hpp>

#include "platform/WinTypes.h"

// Called on the pacing thread once per frame: the picture to record (8-bit
// BGR, BGRA or grey, any size); empty repeats the last one (black at first).
using RecordFrameSource = std::function<cv::Mat()>;

// A frame rate below 1 records at this rate.
inline constexpr int kRecordFallbackFps = 20;
// The sound's format.
inline constexpr int kRecordAudioRate = 44100;
inline constexpr int kRecordAudioChannels = 2;
inline constexpr int kRecordAudioBitRate = 64000;

// One recording from BuildRecordGraph to StopRecordGraph; empty otherwise.
// Owned by the camera controller.
struct RecordGraph {
    RecordGraph();
    ~RecordGraph();  // stops a running recording (as StopRecordGraph)
    RecordGraph(const RecordGraph&) = delete;
    RecordGraph& operator=(const RecordGraph&) = delete;

    bool Running() const { return recording != nullptr; }

    class Recording;  // muxer, encoders, sound device and threads
    std::unique_ptr<Recording> recording;
};

// The name of the first ALSA capture device ("plughw:CARD,DEVICE"), empty
// when the machine has none.
std::string FindAudioInputFilter();

// Starts recording into path (UTF-8 from wide text). A running recording of
// the graph is stopped first. width x height is the frame size (cut to even
// numbers); fps below 1 records at kRecordFallbackFps; bitRate in bits per
// second (0 or less: the encoder's default). audioDevice: an ALSA capture
// device name, empty for no sound; nullopt asks FindAudioInputFilter. A
// device that cannot be opened records without sound.
// S_OK and the threads run; E_INVALIDARG for no frame callback or a size
// below 2 x 2; E_FAIL when the file or an encoder cannot be made (nothing is
// left running and no file is left behind; an older file of the name is as
// it was).
HRESULT BuildRecordGraph(RecordGraph& graph, RecordFrameSource frames, const std::wstring& path, int width,
                         int height, int fps, int bitRate,
                         const std::optional<std::string>& audioDevice = std::nullopt);

// Empty while the recording goes on (or none runs); else why it stopped
// writing (a full disk, the file-size limit): its threads end, and
// StopRecordGraph keeps what was written. Any thread.
std::string RecordGraphFailure(const RecordGraph& graph);

// Ends the recording: joins both threads (the frame callback is not called
// after return), finishes the file and gives it its name. S_FALSE (1) when
// nothing records; E_FAIL when writing failed (a full disk): the file is then
// cut back to where its last picture written whole ends, and plays, or is
// removed when not one picture was. Beside an older file of the name, that
// file stays whenever the recording fails or cannot take the name, and what
// was recorded is kept beside it: keptPath receives that file's path (empty
// when it took its name or nothing was kept; E_FAIL when it could not be
// kept either, and stays hidden). A recording whose name came to hold
// another file meanwhile is kept beside it too (S_OK, keptPath). Else S_OK.
// The graph is empty afterwards.
HRESULT StopRecordGraph(RecordGraph& graph, std::string* keptPath = nullptr);
