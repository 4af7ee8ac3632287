#pragma once
// The fixture of the tests that read printed pages with the tests' template:
// skipped where the template was not built, with Micro Hei open, a face the
// template never saw.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GlyphRender.h"

class MicroHeiPrint : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(LUMICOR_OCR_TEST_TEMPLATE))
            GTEST_SKIP() << "the tests' template was not built";
        std::string error;
        ASSERT_TRUE(microHei.Open(LUMICOR_FONT_MICROHEI, 0, error)) << error;
    }
    glyphs::Font microHei;
};
