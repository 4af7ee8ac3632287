#pragma once
// The DrawText format codes the skinned button and the label keep their
// text layout in, and the Qt text flags that lay text out the same way.
constexpr unsigned DT_LEFT = 0x0;
constexpr unsigned DT_CENTER = 0x1;
constexpr unsigned DT_RIGHT = 0x2;
constexpr unsigned DT_VCENTER = 0x4;
constexpr unsigned DT_BOTTOM = 0x8;
constexpr unsigned DT_WORDBREAK = 0x10;
constexpr unsigned DT_SINGLELINE = 0x20;
constexpr unsigned DT_EXPANDTABS = 0x40;

// Qt alignment and text flags for QPainter::drawText. As with DrawText,
// vertical centring and bottom alignment need DT_SINGLELINE; without it the
// text starts at the top.
int QtTextFlags(unsigned format);
