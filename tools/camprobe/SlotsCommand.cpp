// camprobe slots: what discovery finds for the three camera slots, with each
// slot's resolution list ("(camera)" marks a size only the camera reports).
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Camprobe.h"
#include "camera/discovery/VideoDevice.h"
#include "platform/TextCodec.h"

namespace camprobe {
namespace {

// The list may be null as well as empty, and both print "none"; the loop has its own check so that
// a null pointer is not dereferenced.
void PrintList(const std::vector<ResolutionItem>* list)
{
    std::printf("  sizes:");
    if (!list || list->empty())
        std::printf(" none");
    if (list)
        for (const ResolutionItem& item : *list)
            std::printf(" %dx%d%s", item.Width, item.Height, item.CameraOnly ? "(camera)" : "");
    std::printf("\n");
}

int Slots(const Args& args)
{
    if (!args.empty())
        throw std::invalid_argument("no arguments expected");
    CVideoDevice device;
    int found = 0;
    for (int slot = 0; slot < 3; ++slot) {
        int type = -1;
        // The buffers are zeroed anew for each slot, so ids found for one slot cannot show up
        // under the next, and an empty first character means nothing was filled in.
        wchar_t vid[CVideoDevice::IdBufferLength] = {}, pid[CVideoDevice::IdBufferLength] = {};
        wchar_t name[CVideoDevice::NameBufferLength] = {};
        const char* what = slot == 0 ? "document" : slot == 1 ? "portrait" : "additional";
        if (slot == 0)
            device.FindDOCDevice(type, vid, pid, name);
        else if (slot == 1)
            device.FindPORDevice(type, vid, pid);
        else
            device.FindADVDevice(type, vid, pid);
        std::printf("%-10s type %d", what, type);
        if (vid[0])
            std::printf("  %s", IdsText(vid, pid).c_str());
        // Just the document search is given the name buffer, so the other two slots leave it empty
        // and print no name.
        if (name[0])
            std::printf("  \"%s\"", platform::WideToUtf8(name).c_str());
        std::printf("\n");
        // A type still at -1 marks the slot as empty: its line is printed, but it is not counted
        // and no sizes are asked for.
        if (type == -1)
            continue;
        ++found;
        const bool mjpg = device.CameraSupportsMjpg(vid, pid);
        std::printf("  MJPG %s%s\n", mjpg ? "yes" : "no",
                    device.HasVid0AC8Pid3421(vid, pid) ? ", the 0AC8:3421 model" : "");
        if (slot == 0) {
            // The sizes arrive in the device's DocumentList, so this call has to come before
            // PrintList reads it.
            device.GetDOCResolutionList(type, vid, pid, mjpg);
            PrintList(device.DocumentList.get());
            int w = 0, h = 0, dx = 0, dy = 0;
            device.GetDefaultDOCResolution(type, vid, pid, w, h, dx, dy);
            if (w > 0)
                std::printf("  default %dx%d at %d dpi\n", w, h, dx);
        } else {
            if (slot == 1)
                device.GetPORResolutionList(type, vid, pid, mjpg);
            else
                device.GetADVResolutionList(type, vid, pid, mjpg);
            PrintList(slot == 1 ? device.PortraitList.get() : device.AdditionalList.get());
            int w = 0, h = 0;
            device.GetDefaultResolution(type, vid, pid, w, h);
            if (w > 0)
                std::printf("  default %dx%d\n", w, h);
        }
    }
    // Exit code 0 means at least one slot has a camera, 1 that all three are empty.
    return found ? 0 : 1;
}

const Register reg("slots", "[--fake]", Slots);

} // namespace
} // namespace camprobe
