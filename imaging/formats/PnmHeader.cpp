#include "imaging/formats/PnmHeader.h"

#include "imaging/formats/PictureCap.h"

namespace {

bool Blank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next decimal number after blanks and '#' comments; false when there
// is none within the bytes or it has more than 9 digits.
bool NextNumber(const unsigned char* head, std::size_t size, std::size_t& at, long long& value)
{
    for (;;) {
        while (at < size && Blank(head[at]))
            ++at;
        if (at < size && head[at] == '#') {
            while (at < size && head[at] != '\n' && head[at] != '\r')
                ++at;
            continue;
        }
        break;
    }
    value = 0;
    int digits = 0;
    for (; at < size && head[at] >= '0' && head[at] <= '9'; ++at) {
        if (++digits > 9)
            return false;
        value = value * 10 + (head[at] - '0');
    }
    return digits > 0 && at < size; // the number ends inside what was read
}

} // namespace

bool CheckPnmSize(const unsigned char* head, std::size_t headSize, std::int64_t fileSize, std::string& error)
{
    if (headSize < 3 || head[0] != 'P' || head[1] < '1' || head[1] > '6') {
        error = "PNM: no header";
        return false;
    }
    const int type = head[1] - '0';
    std::size_t at = 2;
    long long width = 0, height = 0, maxValue = 1;
    if (!NextNumber(head, headSize, at, width) || !NextNumber(head, headSize, at, height) ||
        (type != 1 && type != 4 && !NextNumber(head, headSize, at, maxValue))) {
        error = "PNM: the header is damaged or too long";
        return false;
    }
    if (width == 0 || height == 0 || maxValue == 0) {
        error = "PNM: no pixels";
        return false;
    }
    if (!FitsPictureCap("PNM", width, height, &error))
        return false;
    const long long channels = type == 3 || type == 6 ? 3 : 1;
    const long long samples = width * height * channels;
    // Binary files hold every sample; text files at least a character each.
    long long needed = samples;
    if (type == 4)
        needed = (width + 7) / 8 * height;
    else if (type >= 5)
        needed = samples * (maxValue > 255 ? 2 : 1);
    if (static_cast<long long>(at) + 1 + needed > fileSize) {
        error = "PNM: the file is cut short";
        return false;
    }
    return true;
}
