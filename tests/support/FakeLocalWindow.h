#pragma once
// A window of another program as the local-message layer finds it: a
// listening socket named by the title that answers each request with a
// fixed result, or reads it and stays silent. Made in LocalMessageFolder()
// of the environment in force; removed with the object.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

namespace testsupport {

class FakeLocalWindow {
public:
    // answer: the result sent back; nothing: read the request, never answer.
    FakeLocalWindow(const std::wstring& title, std::optional<std::int64_t> answer);
    ~FakeLocalWindow();
    FakeLocalWindow(const FakeLocalWindow&) = delete;
    FakeLocalWindow& operator=(const FakeLocalWindow&) = delete;

    // The requests received so far, as their 24 raw bytes each.
    int Requests() const { return m_requests.load(); }
    std::string LastRequest() const;

    // Leaves the socket file behind with nobody listening (a stale window).
    static void MakeStale(const std::wstring& title);

private:
    void Serve();

    std::string m_path;
    std::optional<std::int64_t> m_answer;
    int m_listen = -1;
    int m_stopPipe[2] = {-1, -1};
    std::atomic<int> m_requests{0};
    std::string m_last;
    std::thread m_thread;
};

} // namespace testsupport
