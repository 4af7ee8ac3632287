/*
 * Keeps one packed BGR picture in a buffer that is reused from frame to frame. Both setters check
 * their input, let Reserve find the memory and then record the new sizes; CopyRectToMat hands out
 * copies. ReserveFrame does the same reuse for a cv::Mat.
 */
#include "camera/frames/BGR24Data.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "camera/frames/FrameRotation.h"
#include "platform/MemoryTuning.h"

namespace qvcam {

CBGR24Data::~CBGR24Data()
{
    delete[] m_data;
}

// Keeps the buffer for the same pixel count in either orientation; a new
// buffer's size is stored at once. A failed allocation leaves the object empty.
bool CBGR24Data::Reserve(int width, int height)
{
    // A 640 x 480 buffer serves 480 x 640 too; the sizes stay unchanged here, so each caller must
    // set them.
    if (m_data && ((m_width == width && m_height == height) || (m_width == height && m_height == width)))
        return true;
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    auto* grown = new (std::nothrow) unsigned char[bytes];
    if (grown)
        platform::PreferHugePages(grown, bytes);
    delete[] m_data;
    m_data = grown;
    m_width = grown ? width : 0;
    m_height = grown ? height : 0;
    return grown != nullptr;
}

bool CBGR24Data::SetData(const unsigned char* source, int width, int height)
{
    // Reserve comes last because it may discard the old picture.
    if (!source || width < 1 || height < 1 || !Reserve(width, height))
        return false;
    std::memcpy(m_data, source, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    m_width = width;
    m_height = height;
    return true;
}

bool CBGR24Data::SetDataRotated(const unsigned char* source, int width, int height, int angle)
{
    const int turn = NormalizedTurn(angle);
    if (!source || width < 1 || height < 1 || turn < 0 || !Reserve(width, height))
        return false;
    const bool quarter = turn == 90 || turn == 270;
    // Must match the layout RotateBGR24 writes: a quarter turn of 640 x 480 gives 480 x 640.
    m_width = quarter ? height : width;
    m_height = quarter ? width : height;
    return RotateBGR24(m_data, source, width, height, turn);
}

cv::Mat CBGR24Data::CopyRectToMat(const RECT& rect) const
{
    if (!m_data || rect.left < 0 || rect.top < 0 || rect.right > m_width || rect.bottom > m_height ||
        rect.right <= rect.left || rect.bottom <= rect.top)
        return {};
    // A view on m_data; the clone below keeps the result valid once the buffer is overwritten or
    // freed.
    const cv::Mat whole(m_height, m_width, CV_8UC3, m_data);
    return whole(cv::Rect(static_cast<int>(rect.left), static_cast<int>(rect.top),
                          static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top)))
        .clone();
}

cv::Mat CBGR24Data::ToMat() const
{
    // An empty object yields a rectangle without area and so an empty Mat.
    return CopyRectToMat(RECT{0, 0, m_width, m_height});
}

void ReserveFrame(cv::Mat& picture, int rows, int cols)
{
    if (picture.rows == rows && picture.cols == cols && picture.type() == CV_8UC3)
        return;
    picture.create(rows, cols, CV_8UC3);
    platform::PreferHugePages(picture.data, picture.total() * 3);
}

} // namespace qvcam
