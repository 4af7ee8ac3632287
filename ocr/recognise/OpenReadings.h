#pragma once
// The readings a box leaves open beside its best one, from the classifier's
// answers for it: what the lattice's best path hands the choices
// (ocr/choose/) to pick among by the box's neighbours.
#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/recognise/BoxTests.h"

// Answers within kChoiceMargin of a box's best calibrated distance, or
// within kChoiceShare of it when the best is far, are ones the classifier
// cannot tell from it.
inline constexpr double kChoiceMargin = 0.03;
inline constexpr double kChoiceShare = 0.4;
// Answers within kTieMargin of a best nearer than kTieDistance are a tie:
// both fit the shape closely, as where a face draws them alike (l and 1 in
// some Song faces), so only the word can tell.
inline constexpr double kTieMargin = 0.02;
inline constexpr double kTieDistance = 0.1;

// The readings a box leaves open beside its best one (labels as the template
// holds them, picked for the box): the best answer itself when the box's
// shape picked another member of its look-alike group, the answers it can
// hold that the classifier cannot tell from the best (kChoiceMargin), nearest
// first, and, of a class whose members only the box tells apart (c and C,
// o and O), the other member when the box's height lies near the border
// between a lower-case letter's and a capital's. Nothing else: what the
// classifier tells apart by its margin stays told.
// answers: the box's answers (ReadBox), nearest first, the ones it cannot
// hold last.
std::vector<std::string> AlikeReadings(const std::vector<OcrAnswer>& answers, const cv::Rect& box,
                                       const LineMetrics& line);
// The answers the box can hold tied with its best (kTieMargin), picked for
// the box, the best's own pick left out.
std::vector<std::string> TiedReadings(const std::vector<OcrAnswer>& answers, const cv::Rect& box,
                                      const LineMetrics& line);

// Whether the box, read as the capital O, holds the zero a little beyond
// the margin AlikeReadings leaves open: a face may draw the two as ovals of
// one size, which the classifier scores a few hundredths apart. Only a
// number round it tells them then (choose/).
bool ZeroDrawnAsO(const std::vector<OcrAnswer>& answers, const cv::Rect& box, const LineMetrics& line);

// The nearest Chinese character the box can hold where its best answer is
// a letter whose distance was shortened (CalibratedDistance) and the
// character lies within kChoiceMargin of the letter's own distance: the
// classifier cannot tell them apart (a bold character of two uprights and a
// bar against H), only the letter's scale put it first. Empty otherwise.
std::string ChineseOfALetter(const std::vector<OcrAnswer>& answers, const cv::Rect& box, const LineMetrics& line);

// The nearest answer of the other script (a Chinese character for a
// letter, a letter for a character) the box can hold that the classifier
// cannot tell from its best (AlikeReadings' reach): the line's script then
// chooses between them. A photographed brush-face character whose strokes
// part reads as a letter by a hair; among Chinese its whole box must still
// stand against its pieces read as letters. Its index, 0 where there is
// none.
size_t OtherScriptAnswer(const std::vector<OcrAnswer>& answers);
