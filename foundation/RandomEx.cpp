/*
 * Draws integers from a re-seeded generator and builds decimals, characters and strings on top of
 * them. Requests with more than one possible result end in Draw, which picks a seed formula by the
 * call counter, draws once and stores the result as input for later seeds. The counter and last
 * result are shared by the whole process, so a draw anywhere shifts the ones that follow. The
 * order of the formulas and of the candidate characters is part of the sequence and must stay as
 * it is.
 */
#include "foundation/RandomEx.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/RandomExState.h"
#include "platform/Clock.h"
#include "platform/MsvcRandom.h"

int nRandomEx = 0;

int fnRandomEx()
{
    return 42;
}

namespace randomex {
namespace {

std::mutex g_mutex;
State g_state;

// Low 32 bits of a value truncated toward zero.
std::uint32_t Low32(double v)
{
    // Goes through 64 bits because converting a double beyond the 32-bit range straight to an
    // unsigned 32-bit type is undefined.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
}

std::uint32_t SquareRootSeed(std::uint32_t x)
{
    return Low32(std::sqrt(static_cast<float>(x)));
}

std::uint32_t LogSeed(std::uint32_t x)
{
    if (x == 0)
        return 0;  // the logarithm of 0 is minus infinity
    return Low32(static_cast<float>(std::log(static_cast<double>(x))));
}

std::uint32_t Ratio(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t hi = a > b ? a : b;
    std::uint32_t lo = a > b ? b : a;
    // The added 1 keeps a zero from dividing: 500 and 4 give 500 / 5 = 100, and two zeros give 0.
    return hi / (lo + 1u);
}

// Products and sums wrap modulo 2^32; every input is non-negative here.
std::uint32_t Seed(int k, std::uint32_t m, std::uint32_t c, std::uint32_t r)
{
    // k is the call counter modulo 19, so the formulas take turns. With m = 500 and c = 22, k is 3
    // and the seed is 522.
    switch (k) {
    case 0: return m;
    case 1: return c;
    case 2: return r;
    case 3: return c + m;
    case 4: return r + m;
    case 5: return r + c;
    case 6: return r + c + m;
    case 7: return c * m;
    case 8: return r * m;
    case 9: return r * c;
    case 10: return Ratio(m, c);
    case 11: return Ratio(m, r);
    case 12: return Ratio(c, r);
    case 13: return SquareRootSeed(m);
    case 14: return SquareRootSeed(c);
    case 15: return SquareRootSeed(r);
    case 16: return LogSeed(m);
    case 17: return LogSeed(c);
    default: return LogSeed(r);
    }
}

// One draw in [min, max], min < max, min >= 0.
int Draw(int min, int max)
{
    // Held from the clock reading to the stored result, so that no other draw can slip in between
    // seeding and drawing or use the same counter value.
    std::lock_guard<std::mutex> lock(g_mutex);
    const int m = platform::GetClock().Now().millisecond;
    g_state.millis = m;
    const int c = g_state.counter;
    const int k = c % 19;
    // Once the counter has wrapped negative the generator just runs on.
    if (k >= 0)
        platform::MsvcSrand(Seed(k, static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(c),
                                 static_cast<std::uint32_t>(g_state.last)));
    // Added as unsigned because signed overflow is undefined; after 2147483647 the counter goes on
    // from -2147483648.
    g_state.counter = static_cast<int>(static_cast<std::uint32_t>(c) + 1u);
    const int r = platform::MsvcRand();
    g_state.last = r;

    const std::uint32_t d = static_cast<std::uint32_t>(max) - static_cast<std::uint32_t>(min);
    // One result of 0..32767 covers a span this small by remainder: for 5..10, d is 5 and r = 17
    // gives 5 + 17 % 6 = 10. Wider spans are stretched instead, which leaves gaps: with d = 65534
    // only every second value can come up.
    if (d <= 32767u)
        return min + static_cast<int>(static_cast<std::uint32_t>(r) % (d + 1u));
    return min + static_cast<int>(d / 32767.0 * r);
}

// The candidates of the chosen classes, in class order.
std::string Candidates(int type)
{
    std::string out;
    if (type & CRandomEx::RANDOM_UPPER)
        for (char ch = 'A'; ch <= 'Z'; ++ch)
            out.push_back(ch);
    if (type & CRandomEx::RANDOM_LOWER)
        for (char ch = 'a'; ch <= 'z'; ++ch)
            out.push_back(ch);
    if (type & CRandomEx::RANDOM_DIGIT)
        for (char ch = '0'; ch <= '9'; ++ch)
            out.push_back(ch);
    if (type & CRandomEx::RANDOM_PUNCT)
        for (int ch = 33; ch <= 126; ++ch)
            if (!(ch >= '0' && ch <= '9') && !(ch >= 'A' && ch <= 'Z') && !(ch >= 'a' && ch <= 'z'))
                out.push_back(static_cast<char>(ch));
    return out;
}

template <class Ch>
int MakeString(int length, int type, Ch* text, bool allowRepeat)
{
    // A length of zero or less succeeds before the other arguments are looked at, so even a null
    // text passes.
    if (length <= 0)
        return 0;
    std::string candidates = Candidates(type);
    // An empty choice fails only when repeats are allowed; otherwise it counts as candidates that
    // have run out, and nothing is written.
    if (allowRepeat && candidates.empty())
        return 1;
    if (!text)
        return 1;
    for (int i = 0; i < length && !candidates.empty(); ++i) {
        int index = 0;
        if (int rc = CRandomEx::MakeRandomIntNumber(0, static_cast<int>(candidates.size()) - 1, index))
            return rc;
        text[i] = static_cast<Ch>(static_cast<unsigned char>(candidates[static_cast<size_t>(index)]));
        // Removing a used candidate moves the later ones down: from the digits, index 3 gives "3",
        // and index 3 again then gives "4". The last candidate left is taken without a draw.
        if (!allowRepeat)
            candidates.erase(static_cast<size_t>(index), 1);
    }
    return 0;
}

} // namespace

State GetState()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_state;
}

void SetState(const State& state)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Does not seed the generator itself; the next draw does so from counter and last. The millis
    // given here has no influence, as that draw replaces it with the clock's value.
    g_state = state;
}

} // namespace randomex

CRandomEx::CRandomEx() = default;

CRandomEx& CRandomEx::operator=(const CRandomEx&)
{
    // Objects hold no data of their own, so there is nothing to copy.
    return *this;
}

int CRandomEx::MakeRandomIntNumber(int min, int max, int& value)
{
    if (min > max || min < 0)
        return 1;
    value = min == max ? min : randomex::Draw(min, max);
    return 0;
}

int CRandomEx::MakeRandomDoubleNumber(int digits, double& value, double min, double max)
{
    // 10^10 does not fit the 32-bit scale, so nine places is the most.
    if (!(max >= min) || digits < 0 || digits > 9 || max > 2147483647.0)
        return 1;
    int scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    // Bounds become whole numbers for the integer draw: two digits with 0.5 and 1.25 draw from
    // 50..125, and 73 gives 0.73. A bound that does not fit becomes INT_MIN, which
    // MakeRandomIntNumber then refuses as negative.
    auto scaled = [scale](double v) {
        double s = std::trunc(v * scale);
        return (s >= INT_MIN && s <= INT_MAX) ? static_cast<int>(s) : INT_MIN;
    };
    int v = 0;
    if (MakeRandomIntNumber(scaled(min), scaled(max), v) != 0)
        return 1;
    value = static_cast<double>(v) / scale;
    return 0;
}

int CRandomEx::MakeRandomChar(RANDOM_STRING_TYPE type, char& c)
{
    const std::string candidates = randomex::Candidates(type);
    if (candidates.empty())
        return 1;
    int index = 0;
    if (int rc = MakeRandomIntNumber(0, static_cast<int>(candidates.size()) - 1, index))
        return rc;
    c = candidates[static_cast<size_t>(index)];
    return 0;
}

int CRandomEx::MakeRandomString(int length, RANDOM_STRING_TYPE type, char* text, bool allowRepeat)
{
    return randomex::MakeString(length, type, text, allowRepeat);
}

int CRandomEx::MakeRandomString(int length, RANDOM_STRING_TYPE type, wchar_t* text, bool allowRepeat)
{
    return randomex::MakeString(length, type, text, allowRepeat);
}
