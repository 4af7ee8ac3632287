#pragma once
// The set-up of the tests that read pages printed in Song, one of the
// template's training faces, through a template: skipped where that
// template was not built.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GlyphRender.h"
#include "ocr/frontend/DocOCR.h"

namespace ocrtest {

// Opens Song and loads the template into the reader; skips the calling
// test's body (called from SetUp) when the template, which `what` names,
// was not built.
inline void OpenSongAndTemplate(glyphs::Font& song, CDocOCR& ocr, const char* templatePath, const char* what)
{
    if (!std::filesystem::exists(templatePath))
        GTEST_SKIP() << what << " was not built";
    std::string error;
    ASSERT_TRUE(song.Open(LUMICOR_FONT_SONG, 0, error)) << error;
    ASSERT_TRUE(ocr.Initialize(templatePath));
}

} // namespace ocrtest
