/*
 * Checks how vendor id, product id and an optional tail are matched against a device path, using a
 * table of inputs and expected answers. A row with a null tail goes to DevicePathMatches, the
 * others to DevicePathMatchesTail.
 */
#include <gtest/gtest.h>

#include "camera/capture/VideoNodes.h"

using camdev::DevicePathMatches;
using camdev::DevicePathMatchesTail;

TEST(VideoNodes, DevicePathMatchingIsBoundedAndIgnoresCase)
{
    const wchar_t* path = L"\\\\?\\usb#vid_3c4d&pid_a514&mi_00#7&1-2.3#video0";
    struct Case {
        const wchar_t* vid;
        const wchar_t* pid;
        const wchar_t* tail;  // null: no tail test
        const wchar_t* path;
        bool match;
    };
    // Ids must match in full: A51 is refused although the path's a514 begins with it. A tail that
    // runs on past the end of the path, or a null id or path, gives false.
    const Case cases[] = {
        {L"3C4D", L"A514", nullptr, path, true},
        {L"3c4d", L"a514", nullptr, path, true},
        {L"3C4D", L"A515", nullptr, path, false},
        {L"3C4D", L"A51", nullptr, path, false},
        {L"3C4D", L"A514", L"1-2.3", path, true},
        {L"3C4D", L"A514", L"1-2.4", path, false},
        {L"3C4D", L"A514", L"1-2.3#video0-and-more", path, false},
        {L"3C4D", L"A514", nullptr, L"vid_3c", false},          // cut short after the marker
        {L"3C4D", L"A514", nullptr, L"pid_a514 vid_3c4", false},
        {L"3C4D", L"A514", L"", L"vid_3c4d&pid_a514", false},   // shorter than the tail's offset
        {nullptr, L"A514", nullptr, path, false},
        {L"3C4D", L"A514", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        const bool got = c.tail ? DevicePathMatchesTail(c.vid, c.pid, c.tail, c.path)
                                : DevicePathMatches(c.vid, c.pid, c.path);
        EXPECT_EQ(got, c.match) << (c.path ? c.path : L"(null)") << " " << (c.tail ? c.tail : L"");
    }
}
