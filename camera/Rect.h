#pragma once
// A rectangle in pixels as the Windows design passes it: right and bottom
// are exclusive, so the width is right - left and the height bottom - top.
struct RECT {
    long left;
    long top;
    long right;
    long bottom;
};
