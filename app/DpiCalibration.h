#pragma once
// The DPI calibration's measure: an ID-1 card (3.37 x 2.125984 inches) cut
// out of a document-camera picture gives the resolution at the desk.

// The card's resolution in dots per inch from its cut-out size in pixels
// (either orientation): sqrt(a * b) with a = long side / 3.37 and b = short
// side / 2.125984. -1 when a or b is not positive or they differ by more
// than kCardSquareTolerance of the smaller (the card was not seen square on).
float DpiFromCard(int width, int height);

constexpr double kCardLongInches = 3.37;
constexpr double kCardShortInches = 2.125984;
constexpr double kCardSquareTolerance = 0.03;

// How the card is found in the picture (CropDetectedDocument's arguments):
// the largest document, straightened, with kCardMargin pixels cut off each side.
constexpr int kCardMedianAperture = 9;
constexpr int kCardSobelAperture = 3;
constexpr float kCardScale = 0.2f;
constexpr float kCardMinAreaRatio = 0.03f;
constexpr double kCardThresholdFactor = 8.0;
constexpr int kCardMargin = 10;
