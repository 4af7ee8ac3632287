#include <gtest/gtest.h>

#include <thread>

#include "platform/MsvcRandom.h"

TEST(MsvcRandom, GivesTheMsvcSequence)
{
    // The first values after seeding with 1 and with 0, as the MSVC runtime gives them.
    platform::MsvcRandom one(1);
    for (int expected : {41, 18467, 6334, 26500, 19169})
        EXPECT_EQ(one.Next(), expected);
    platform::MsvcRandom zero(0);
    for (int expected : {38, 7719, 21238, 2437, 8855})
        EXPECT_EQ(zero.Next(), expected);
}

TEST(MsvcRandom, EachThreadHasItsOwnState)
{
    platform::MsvcSrand(1);
    EXPECT_EQ(platform::MsvcRand(), 41);
    int other = -1;
    std::thread([&] { other = platform::MsvcRand(); }).join();
    EXPECT_EQ(other, 41) << "a new thread starts as if seeded with 1";
    EXPECT_EQ(platform::MsvcRand(), 18467);
}
