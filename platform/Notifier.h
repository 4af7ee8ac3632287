#pragma once
#include <string>

#include "platform/WinTypes.h"

namespace platform {

// Message boxes from code that has no window of its own go through this
// interface: the program shows a real box, tests record the texts and answer.
class Notifier {
public:
    virtual ~Notifier() = default;
    // flags: MB_* buttons and icon; returns IDOK, IDCANCEL, IDYES or IDNO.
    virtual int Show(const std::wstring& text, const std::wstring& caption, unsigned flags) = 0;
};

// The notifier in force. Without one installed, texts go to standard error and
// every question is answered with its cautious choice (Cancel, or No).
Notifier& GetNotifier();
// Installs a notifier (nullptr restores the default). The caller keeps it alive.
void SetNotifier(Notifier* notifier);

inline int ShowMessage(const std::wstring& text, const std::wstring& caption = L"", unsigned flags = MB_OK)
{
    return GetNotifier().Show(text, caption, flags);
}

} // namespace platform
