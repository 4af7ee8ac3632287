#pragma once
// Ruling lines of a prepared page: a table's borders, dashed
// rules, the rule under a letterhead or over a footnote. They are no text,
// and read as text they become runs of yi and dashes, or swallow the cells
// they surround into one region that reads as nothing. So they are found
// on the text mask and taken out of the masks before regions are found; a
// table's cells then become regions like any other.
//
// A rule that carries on a line of text, beside its characters in the
// line's own rows (a form's blank after its label, typed underscores, a
// long dash between words), belongs to the line and stays, unless
// characters stand on it or are struck through by it (a value typed on a
// blank): then it goes like any rule, their strokes kept.
#include <vector>

#include <opencv2/core.hpp>

// One ruling line: across the page (horizontal) or down it (vertical), its
// box on the page and, for each column of the box (each row, when
// vertical), the first and last row (column) of its ink there; -1, -1
// where a dashed rule has a gap.
struct RulingLine {
    bool vertical = false;
    bool dashed = false;
    cv::Rect box;
    std::vector<cv::Vec2i> extent;
    // A form's blank: a rule on a text line that characters stand on or
    // are struck through by, no border of a table's cell.
    bool blank = false;
};

// The ruling lines of a mask (ink 0 on 255) whose characters are about
// textHeight pixels high (the page's lines as measured; 0: not known, a
// prepared page's height is assumed): runs of ink no thicker than a
// quarter of that and several characters long, solid or dashed, level or
// turned a few degrees; rules that carry on a text line with nothing
// standing on them left out.
std::vector<RulingLine> FindRulingLines(const cv::Mat& textMask, int textHeight);

// Takes the lines out of a mask of the same page (ink 0 on 255), in place:
// each line's own pixels become paper, but where a character's stroke
// crosses it or lies along it (making it thicker there); so do a pixel or
// two either side that blur or the threshold spread it over, unless they
// are of ink that runs on beyond them (a digit's foot on a blank). Lines
// crossing each other do not keep each other.
void RemoveRulingLines(cv::Mat& mask, const std::vector<RulingLine>& lines, int textHeight);
