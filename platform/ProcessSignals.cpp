/*
 * Catches SIGXFSZ with an empty handler, with SA_RESTART so that a slow system call it interrupts
 * is resumed.
 */
#include "platform/ProcessSignals.h"

#include <csignal>

namespace platform {
namespace {

void OnFileSizeSignal(int) {}

} // namespace

void CatchFileSizeSignal()
{
    struct sigaction action {};
    action.sa_handler = OnFileSizeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGXFSZ, &action, nullptr);
}

} // namespace platform
