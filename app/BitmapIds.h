#pragma once
// The program's own pictures by resource id. tools/make_app_bitmaps draws
// every id named here and the build compiles them into app_ui as the
// resource "app_bitmaps": picture N is ":/app/N.png". The tool and the code
// that shows the pictures share this header, so neither names a picture the
// other lacks. Plain data: the build-time tool includes it on its own.
#include <array>

// The skinned buttons' face, 0xRRGGBB: every picture is drawn on it, and
// its pixels are left out of a button's picture like the black key colour.
constexpr unsigned kButtonFaceRgb = 0xF0F0F0;

// The program's icon.
constexpr int IDR_MAINFRAME = 128;

struct StatePictures {
    int normal;
    int pressed;
    int hover;
};

// The ten large buttons whose captions are drawn into their pictures, one
// set per language (0 simplified Chinese, 1 traditional Chinese, 2 English).
struct CaptionedButtonPictures {
    int control;
    std::array<StatePictures, 3> language;
};

inline constexpr std::array<CaptionedButtonPictures, 10> kCaptionedButtonPictures = {{
    {1041, {{{151, 179, 166}, {280, 278, 282}, {281, 279, 283}}}},  // system settings
    {1003, {{{152, 180, 167}, {256, 254, 258}, {257, 255, 259}}}},  // video parameters
    {1005, {{{153, 181, 168}, {250, 248, 252}, {251, 249, 253}}}},  // exit
    {1033, {{{158, 186, 173}, {226, 224, 228}, {227, 225, 229}}}},  // browse images
    {1034, {{{160, 188, 175}, {262, 260, 264}, {263, 261, 265}}}},  // text recognition
    {1023, {{{161, 189, 176}, {268, 266, 270}, {269, 267, 271}}}},  // copy
    {1024, {{{162, 190, 177}, {274, 272, 276}, {275, 273, 277}}}},  // capture to PDF
    {1018, {{{164, 191, 178}, {232, 230, 234}, {233, 231, 235}}}},  // capture
    {1083, {{{207, 206, 208}, {238, 236, 240}, {239, 237, 241}}}},  // record
    {1085, {{{220, 221, 222}, {244, 242, 246}, {245, 243, 247}}}},  // continuous shooting
}};

// The five small buttons that show a symbol, the same in every language.
struct SymbolButtonPictures {
    int control;
    StatePictures pictures;
};

inline constexpr std::array<SymbolButtonPictures, 5> kSymbolButtonPictures = {{
    {1011, {154, 182, 169}},  // turn left
    {1008, {155, 183, 170}},  // turn upside down
    {1010, {156, 184, 171}},  // turn right
    {1032, {157, 185, 172}},  // switch camera
    {1081, {202, 201, 203}},  // focus
}};
