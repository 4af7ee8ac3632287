#pragma once
// camview: the preview surface on a picture file, or cameras shown live
// through their controllers.
#include <string>

#include <QStringList>

namespace camview {

struct Options {
    // A picture file.
    std::string image;
    float zoom = 0;  // 0: fitted
    int rotate = 0;
    // Live: fake cameras, one system camera by its ids, or the network
    // camera through the camera module.
    bool fake = false;
    int cameras = 1;
    std::string device;  // "VID:PID"
    bool kolt = false;
    std::string record;  // an ASF file the first camera records into
    double seconds = 0;  // 0: until the window closes (or, with a screenshot, until frames came)
    bool report = false;

    std::string screenshot;

    bool Live() const { return fake || !device.empty() || kolt; }
};

// False with the reason in error.
bool Parse(const QStringList& args, Options& options, std::string& error);

// Exit codes: 0, or 2 on an error (the message already printed).
int RunPicture(const Options& options);
int RunLive(const Options& options);
int Fail(const std::string& message);

} // namespace camview
