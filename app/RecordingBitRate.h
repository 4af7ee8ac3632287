#pragma once
// What a quality step of the recording settings asks of an encoder. The steps
// ("57600", "115200", "172800", stored as the settings' BitRate) are bits per
// second for a picture of 640 x 480 at 15 frames a second; a larger picture
// or a faster rate needs as many more bits as it has more pixels a second, or
// a 1080p page is a smear at every step.

// The bits per second to hand to the engines for a step at width x height
// and fps frames a second (below 1: 20, the rate both engines then record
// at). A step of 0 or less (the encoder's own choice) is handed on as it is.
int RecordingBitRate(int qualityStep, int width, int height, int fps);
