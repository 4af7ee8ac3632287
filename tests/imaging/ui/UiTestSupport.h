#pragma once
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QObject>
#include <QWidget>

#include "platform/Messages.h"

namespace uitest {

// Writes a picture of one colour (any format Qt writes: .png, .jpg, .bmp).
void WriteSolidPicture(const std::string& path, int width, int height, QColor colour);

// Lets queued events (posted messages, deferred deletes) run.
void ProcessEvents();

// A window that records the messages posted to it.
class MessageSink : public QWidget {
public:
    struct Received {
        unsigned message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Received> received;

protected:
    bool event(QEvent* e) override;
};

// Counts pixels of about the given colour inside a rectangle of the image.
int CountColour(const QImage& image, const QRect& area, QColor colour, int tolerance = 40);

} // namespace uitest
