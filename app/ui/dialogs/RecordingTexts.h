#pragma once
// The texts of the recording dialog and the recording settings, with the
// messages they show, in the program's three languages (0 simplified Chinese,
// 1 traditional Chinese, 2 English; any other value as 0).
#include <QString>

struct RecordingTexts {
    // The recording dialog.
    QString caption;
    QString start;
    QString cancel;
    QString audioDevices;
    QString recordSettings;
    QString prompt;
    QString elapsedPrefix;  // followed by the seconds, "%.1f"
    QString stopCaption;

    // The recording settings.
    QString settingsCaption;
    QString frameRate;
    QString quality;
    QString audioInput;
    QString encoder;
    QString defaults;
    QString ok;

    // Message boxes. %1 in a text is the recording's file; %2 the file it
    // was kept under beside an older file of that name.
    QString errorCaption;
    QString noAudioInput;
    QString noEncoder;
    QString audioOpenFailed;    // the engine's start answered 1
    QString mp4StartFailed;     // -2: no sound came, or the file or encoder could not be made
    QString engineMissing;      // the engine library is not there
    QString audioLibraryMissing;  // -1: the audio library is not there
    QString startFailed;        // the camera's own recording did not start
    QString stoppedNoRoom;      // it ended by itself, the file holds what was written
    QString stoppedNothingKept; // it ended by itself before anything could be kept
    QString stoppedKeptBeside;  // it ended by itself; the older file stays, what was recorded is beside it
    QString keptBeside;         // finished, but it could not take the older file's name
    QString keptBesideAnother;  // finished, but another file took its name meanwhile
    // At the program's start: recordings a killed run left hidden, now
    // visible; %1 their files, one a line.
    QString recoveredAtStart;
};

const RecordingTexts& RecordingTextsFor(int language);
