#pragma once
// A classifier whose answers the test decides, for the front end's tests:
// answer(image) gives the labels (two bytes each) and distances, or nothing
// to refuse; every image it is handed is kept.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/OCREngine.h"

struct FakeAnswer {
    std::string labels;
    std::vector<double> distances;
};

class FakeClassifier : public COCRInterface {
public:
    using Answer = std::function<bool(const cv::Mat& image, FakeAnswer& answer)>;
    explicit FakeClassifier(Answer answer, std::vector<cv::Mat>* seen = nullptr)
        : m_answer(std::move(answer)), m_seen(seen) {}

    bool Load(const char*) override { return true; }
    void Release() override {}
    bool Recognize(const uint8_t* image, int width, int height, char* text, int candidates,
                   double* distances) override
    {
        const cv::Mat m = cv::Mat(height, width, CV_8UC1, const_cast<uint8_t*>(image)).clone();
        if (m_seen)
            m_seen->push_back(m);
        FakeAnswer a;
        if (!m_answer(m, a))
            return false;
        const int n = std::max(candidates, 1);
        for (int k = 0; k < n && size_t(k) < a.distances.size(); ++k) {
            text[2 * k] = a.labels[size_t(2 * k)];
            text[2 * k + 1] = a.labels[size_t(2 * k + 1)];
            text[2 * k + 2] = 0;
            if (distances)
                distances[k] = a.distances[size_t(k)];
        }
        text[2 * n] = 0;
        return true;
    }

private:
    Answer m_answer;
    std::vector<cv::Mat>* m_seen;
};

// A new engine around the fake; the owner (detector or CDocOCR) deletes it.
inline COCREngine* FakeEngine(FakeClassifier::Answer answer, std::vector<cv::Mat>* seen = nullptr)
{
    return new COCREngine(std::make_unique<FakeClassifier>(std::move(answer), seen));
}

// Answers one label at one distance to every image.
inline COCREngine* ConstantEngine(const std::string& label, double distance, std::vector<cv::Mat>* seen = nullptr)
{
    return FakeEngine(
        [=](const cv::Mat&, FakeAnswer& a) {
            a = {label, {distance}};
            return true;
        },
        seen);
}
