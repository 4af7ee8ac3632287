#pragma once
// Recognition's log lines, from any thread, while an instance lives; the
// sink it replaced is put back at its end.
#include <mutex>
#include <string>
#include <vector>

#include "ocr/frontend/RecognitionLog.h"

namespace ocrtest {

class RecognitionLogLines {
public:
    RecognitionLogLines()
    {
        m_previous = SetRecognitionLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_lines.push_back(line);
        });
    }
    ~RecognitionLogLines() { SetRecognitionLogSink(m_previous); }
    RecognitionLogLines(const RecognitionLogLines&) = delete;
    RecognitionLogLines& operator=(const RecognitionLogLines&) = delete;

    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_lines;
    }
    // Every line, each ended by a newline.
    std::string All()
    {
        std::string all;
        for (const std::string& line : Lines())
            all += line + "\n";
        return all;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
    RecognitionLogSink m_previous;
};

} // namespace ocrtest
