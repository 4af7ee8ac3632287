#pragma once
// Text set on paper as the benchmark prints it: a face from a font file,
// lines wrapped at a width of ems, black on white.
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <string>

#include <opencv2/core.hpp>

namespace ocrpages {

// The line holds this many ems of text between margins of two ems.
constexpr int kLineEms = 30;
constexpr int kMarginEms = 2;
// Baseline to baseline, in ems of the line's own size.
constexpr double kLinePitch = 1.6;

struct Face {
    QString family;
    QString style; // empty: the family's regular face at weight
    int weight = QFont::Normal;
    QString name;
};

// The whole file as UTF-8; throws std::runtime_error naming it when it
// cannot be read.
QString ReadText(const std::string& path);

// The face of a font file: its simplified-Chinese family where the file
// holds several, and the file's own style, so that a bold or light file is
// drawn as such and not as the family's regular face installed beside it.
// Throws std::runtime_error when Qt cannot load it.
Face LoadFace(const std::string& path);

// The face at pixels an em, unhinted.
QFont FontOf(const Face& face, int pixels);

// The text's paragraphs (its lines) broken into lines no wider than width
// pixels: Latin words, numbers and ASCII marks only at spaces, and a mark
// that never begins a line kept at the end of the one before.
QStringList Wrap(const QString& text, const QFontMetrics& metrics, int width);

// The text wrapped at the line width and drawn black on white paper: 8-bit
// grey, paper 255.
cv::Mat Print(const QString& text, const Face& face, int pixels);

} // namespace ocrpages
