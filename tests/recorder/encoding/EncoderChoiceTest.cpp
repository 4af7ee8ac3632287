// Which encoders open, asked through the export as a host asks it.
#include <gtest/gtest.h>

#include "recorder/Encodra.h"
#include "recorder/RecorderTestSupport.h"

TEST(CheckHWSupport, AnswersWhetherTheNamedEncoderOpens)
{
    recordertest::Library engine(ENCODRA_FAKE_AUDIO_LIBRARY);
    ASSERT_TRUE(engine.Loaded()) << engine.Error();
    const auto check = engine.Get<decltype(&CheckHWSupport)>("CheckHWSupport");
    ASSERT_NE(check, nullptr);
    struct Case { const char* name; bool opens; };
    const Case cases[] = {
        {"libx264", true},
        {"libx264rgb", true},
        {"nonesuch", false},
        {nullptr, false},
        {"h264_amf", false},  // not on Linux
        {"h263", false},      // no 640 x 480 pictures
    };
    for (const Case& c : cases)
        EXPECT_EQ(check(c.name), c.opens) << (c.name ? c.name : "null");
}
