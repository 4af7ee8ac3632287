#pragma once
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Notifier.h"

namespace testsupport {

// Records every message box and answers from a queue (IDOK when empty).
// Installs itself for its lifetime.
class RecordingNotifier : public platform::Notifier {
public:
    struct Shown {
        std::wstring text;
        std::wstring caption;
        unsigned flags;
    };

    RecordingNotifier() { platform::SetNotifier(this); }
    ~RecordingNotifier() override { platform::SetNotifier(nullptr); }

    int Show(const std::wstring& text, const std::wstring& caption, unsigned flags) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        shown.push_back({text, caption, flags});
        if (answers.empty())
            return IDOK;
        int a = answers.front();
        answers.pop_front();
        return a;
    }

    std::vector<Shown> shown;
    std::deque<int> answers;

private:
    std::mutex m_mutex;
};

} // namespace testsupport
