/*
 * Sends message boxes to the installed notifier through an atomic pointer, or to one that prints
 * them and answers at once.
 */
#include "platform/Notifier.h"

#include <atomic>
#include <cstdio>

#include "platform/TextCodec.h"

namespace platform {
namespace {

class StderrNotifier : public Notifier {
public:
    int Show(const std::wstring& text, const std::wstring& caption, unsigned flags) override
    {
        std::fprintf(stderr, "%s%s%s\n", WideToUtf8(caption).c_str(), caption.empty() ? "" : ": ",
                     WideToUtf8(text).c_str());
        // The low four bits hold the button set; the mask drops the icon bits, so MB_YESNO with an
        // icon still gives IDNO.
        switch (flags & 0xF) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        default:
            return IDOK;
        }
    }
};

StderrNotifier g_default;
std::atomic<Notifier*> g_notifier{nullptr};

} // namespace

Notifier& GetNotifier()
{
    Notifier* n = g_notifier.load(std::memory_order_acquire);
    return n ? *n : g_default;
}

void SetNotifier(Notifier* notifier)
{
    // Pairs with the acquire load in GetNotifier: a thread that sees the pointer sees the object's
    // construction too.
    g_notifier.store(notifier, std::memory_order_release);
}

} // namespace platform
