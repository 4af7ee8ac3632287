/*
 * Whitens small dark blobs by flood fill. RemoveSpecks scans the image and passes dark, unmarked
 * pixels to CollectSpeck, which gathers the 8-connected component around the seed and paints it
 * white if it is too small. Both work on one mask of marks, which starts at zero and carries over
 * from flood to flood.
 */
#include "imaging/cleanup/SpeckRemoval.h"

#include <exception>
#include <vector>

#include "imaging/detection/EdgeStrength.h"

namespace {

constexpr uchar kDark = 125;  // values below count as ink

bool IsOneChannel8Bit(const cv::Mat& image)
{
    return image.type() == CV_8UC1 && image.dims <= 2;
}

} // namespace

bool CollectSpeck(cv::Point seed, cv::Mat& image, cv::Mat& visited, int limit)
{
    if (!HasPixels(image) || !HasPixels(visited) || !IsOneChannel8Bit(image) || !IsOneChannel8Bit(visited) ||
        image.size() != visited.size())
        return false;
    if (seed.x < 0 || seed.y < 0 || seed.x >= image.cols || seed.y >= image.rows)
        return false;

    try {
        visited.at<uchar>(seed) = 255;
        std::vector<cv::Point> stack{seed};
        std::vector<cv::Point> component{seed};
        while (!stack.empty()) {
            const cv::Point p = stack.back();
            stack.pop_back();
            for (int dy = -1; dy <= 1; ++dy) {
                const int y = p.y + dy;
                if (y < 0 || y >= image.rows)
                    continue;
                const uchar* row = image.ptr<uchar>(y);
                uchar* marks = visited.ptr<uchar>(y);
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = p.x + dx;
                    if (x < 0 || x >= image.cols || row[x] >= kDark || marks[x] >= kDark)
                        continue;
                    // Marking on push rather than on pop keeps a pixel with several dark
                    // neighbours from entering twice, so component.size() is an exact pixel count.
                    marks[x] = 255;
                    stack.emplace_back(x, y);
                    component.emplace_back(x, y);
                }
            }
        }
        // The size is known only once the flood ends, hence the separate list of pixels. With
        // limit 5, a component of 4 pixels turns white and one of 5 stays.
        if (limit > 0 && component.size() < static_cast<size_t>(limit)) {
            for (const cv::Point& p : component)
                image.at<uchar>(p) = 255;
        }
    } catch (const std::exception&) {  // out of memory on a huge component
        return false;
    }
    return true;
}

bool RemoveSpecks(cv::Mat& image, int limit)
{
    if (!IsOneChannel8Bit(image))
        return false;
    if (limit < 1 || !HasPixels(image))
        return true;
    cv::Mat visited;
    try {
        visited = cv::Mat::zeros(image.size(), CV_8U);
    } catch (const std::exception&) {
        return false;
    }
    // Each dark component is taken whole by one flood, so the order of the
    // scan does not change the outcome; rows first keeps it cache-friendly.
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            // A whitened speck fails the first test and a component that was kept fails the
            // second, so neither is flooded again.
            if (image.at<uchar>(y, x) < kDark && visited.at<uchar>(y, x) < kDark)
                CollectSpeck({x, y}, image, visited, limit);
        }
    }
    return true;
}
