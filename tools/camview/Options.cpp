/*
 * Turns the command line into Options and reports errors together with the usage text. Parse goes
 * through the arguments once, checking values as it reads them, and then checks which options may
 * stand together; the first problem ends it with false and a reason. On false, Options may be
 * partly filled in and should not be used.
 */
#include <cstdio>

#include "Camview.h"
#include "camera/display/ViewGeometry.h"

namespace camview {

// Returning the error exit code lets a caller print and leave in one statement, as in return
// Fail(error).
int Fail(const std::string& message)
{
    std::fprintf(stderr,
                 "camview: %s\nusage: camview IMAGE [--zoom N] [--rotate 90|180|270] [--screenshot OUT.png]\n"
                 "       camview --fake [--cameras N] | --device VID:PID | --kolt [--seconds S] [--report] "
                 "[--record OUT.asf] [--screenshot OUT.png]\n",
                 message.c_str());
    return 2;
}

bool Parse(const QStringList& args, Options& o, std::string& error)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // An option that needs a value but stands last matches no branch of its own and ends up as
        // an unexpected argument.
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (a == "--zoom" && hasValue) {
            o.zoom = args[++i].toFloat(&ok);
            if (!ok || !IsZoomStep(o.zoom)) {
                error = "--zoom takes a zoom step (0.125, 0.25, 0.5, 1 .. 8)";
                return false;
            }
        } else if (a == "--rotate" && hasValue) {
            // toInt gives 0 for text that is not a number, and the check below refuses 0, so no
            // separate flag is needed.
            o.rotate = args[++i].toInt();
            if (o.rotate != 90 && o.rotate != 180 && o.rotate != 270) {
                error = "--rotate takes 90, 180 or 270";
                return false;
            }
        } else if (a == "--screenshot" && hasValue) {
            o.screenshot = args[++i].toStdString();
        } else if (a == "--fake") {
            o.fake = true;
        } else if (a == "--cameras" && hasValue) {
            o.cameras = args[++i].toInt(&ok);
            if (!ok || o.cameras < 1 || o.cameras > 9) {
                error = "--cameras takes 1 to 9";
                return false;
            }
        } else if (a == "--device" && hasValue) {
            o.device = args[++i].toStdString();
            // Four digits, a colon and four digits make 9 characters; UsbTarget later cuts the
            // text at these positions.
            if (o.device.size() != 9 || o.device[4] != ':') {
                error = "--device takes VID:PID, four hexadecimal digits each";
                return false;
            }
        } else if (a == "--kolt") {
            o.kolt = true;
        } else if (a == "--record" && hasValue) {
            o.record = args[++i].toStdString();
        } else if (a == "--seconds" && hasValue) {
            o.seconds = args[++i].toDouble(&ok);
            if (!ok || o.seconds <= 0) {
                error = "--seconds takes a positive number";
                return false;
            }
        } else if (a == "--report") {
            o.report = true;
        } else if (!a.startsWith("--") && o.image.empty()) {
            // Only the first plain word is taken as the picture; a second one is refused as
            // unexpected.
            o.image = a.toStdString();
        } else {
            error = "unexpected argument " + a.toStdString();
            return false;
        }
    }
    // Each source counts as 0 or 1, so a sum above 1 means that at least two were given.
    if (int(o.fake) + int(!o.device.empty()) + int(o.kolt) > 1) {
        error = "--fake, --device and --kolt exclude each other";
        return false;
    }
    if (o.Live() && !o.image.empty()) {
        error = "a picture or cameras, not both";
        return false;
    }
    if (!o.Live() && o.image.empty()) {
        error = "no picture given";
        return false;
    }
    if (!o.record.empty() && !o.Live()) {
        error = "--record needs a camera";
        return false;
    }
    if (o.report && o.seconds <= 0) {
        error = "--report needs --seconds";
        return false;
    }
    return true;
}

} // namespace camview
