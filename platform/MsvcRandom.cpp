/*
 * Seeds and draws share one thread_local generator, so neither needs a lock.
 */
#include "platform/MsvcRandom.h"

namespace platform {
namespace {

thread_local MsvcRandom t_generator;

} // namespace

void MsvcSrand(std::uint32_t seed)
{
    t_generator.Seed(seed);
}

int MsvcRand()
{
    return t_generator.Next();
}

} // namespace platform
