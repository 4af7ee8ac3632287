/*
 * Answers lookups of frame sizes and DPI from tables fixed in the code. The document lookups walk
 * their rows from top to bottom and stop at the first one RowMatches accepts, so row order is part
 * of the data. The portrait and additional lookups share one table keyed by product id and differ
 * only in the vendor id they require. Rows that hold vectors sit in function-local statics, built
 * on first use and not changed afterwards, so a returned span stays valid after the call.
 */
#include "camera/discovery/ResolutionTables.h"

#include <cwchar>
#include <vector>

namespace camdev {
namespace {

// A row applies to the types from..to. Null ids in a row match any pair: the
// fallback of its types, listed after their named pairs.
struct TypeRange {
    // Both ends belong to the range; Only(4) gives 4 to 4.
    int from;
    int to;
};

// Every row of this kind names its ids, so a pair that is not listed gets no sizes at all.
struct ModelRow {
    TypeRange types;
    const wchar_t* vid;
    const wchar_t* pid;
    std::vector<FrameSize> sizes;
};

// vid and pid are null together: RowMatches tests the row's vid alone, and a pid beside a null vid
// would be ignored.
struct DefaultRow {
    TypeRange types;
    const wchar_t* vid;
    const wchar_t* pid;
    DocumentDefault value;
};

// Holds neither vendor nor type; SizesByPid checks the vendor before it looks at these rows.
struct PidRow {
    const wchar_t* pid;
    std::vector<FrameSize> sizes;
};

constexpr TypeRange kTypes0To3{0, 3};
constexpr TypeRange Only(int type) { return {type, type}; }

constexpr FrameSize k1920x1080{1920, 1080};
constexpr FrameSize k2592x1944{2592, 1944};
constexpr FrameSize k3264x2448{3264, 2448};
constexpr FrameSize k3742x2806{3742, 2806};
constexpr FrameSize k3840x2880{3840, 2880};
constexpr FrameSize k4000x3000{4000, 3000};
constexpr FrameSize k4160x3120{4160, 3120};
constexpr FrameSize k4472x3354{4472, 3354};
constexpr FrameSize k4608x3456{4608, 3456};
constexpr FrameSize k4760x3570{4760, 3570};
constexpr FrameSize k4904x3678{4904, 3678};
constexpr FrameSize k5160x3870{5160, 3870};
constexpr FrameSize k5288x3966{5288, 3966};
constexpr FrameSize k5648x4236{5648, 4236};

const std::vector<ModelRow>& DocumentModelRows()
{
    // The type is part of the key: 3C4D:B640 gives one size under type 5 and three under type 6.
    static const std::vector<ModelRow> rows = {
        {kTypes0To3, L"3C4D", L"53E8", {k3264x2448, k3742x2806}},
        {Only(4), L"3C4D", L"A3E8", {k3742x2806}},
        {Only(4), L"05DA", L"F052", {k3742x2806}},
        {Only(4), L"3C4D", L"A4B0", {k3742x2806, k4000x3000}},
        {Only(4), L"3C4D", L"A514", {k3742x2806, k4160x3120}},
        {Only(4), L"3C4D", L"A5DC", {k3742x2806, k4000x3000, k4472x3354}},
        {Only(4), L"3C4D", L"A640", {k3742x2806, k4000x3000, k4608x3456}},
        {Only(4), L"3C4D", L"A708", {k3742x2806, k4000x3000, k4608x3456, k4904x3678}},
        {Only(4), L"31C9", L"0418", {k3742x2806, k4000x3000, k4608x3456, k4904x3678}},
        {Only(5), L"3C4D", L"B640", {k4608x3456}},
        {Only(5), L"3C4D", L"B708", {k4608x3456, k4904x3678}},
        {Only(6), L"3C4D", L"B3E8", {k3742x2806}},
        {Only(6), L"3C4D", L"B640", {k3742x2806, k4160x3120, k4608x3456}},
        {Only(10), L"3C4D", L"C640", {k4608x3456}},
        {Only(10), L"3C4D", L"C708", {k4904x3678, k4608x3456}},
        {Only(10), L"3C4D", L"C7D0", {k4608x3456, k4904x3678, k5160x3870}},
        {Only(10), L"3C4D", L"C834", {k4608x3456, k4904x3678, k5288x3966}},
        {Only(10), L"3C4D", L"C960", {k4608x3456, k4904x3678, k5288x3966, k5648x4236}},
        {Only(11), L"3C4D", L"D514", {k4160x3120}},
        {Only(11), L"3C4D", L"D640", {k4160x3120, k4608x3456}},
        {Only(11), L"3C4D", L"D6A4", {k4160x3120, k4760x3570}},
    };
    return rows;
}

// 4160x3120 is 348 DPI for 3C4D:A514 and 345 elsewhere, and 4904x3678 is 406
// under type 4 and 407 under types 5 and 10, as each model was measured.
const std::vector<DefaultRow>& DocumentDefaultRows()
{
    // A named row placed below the null row of its type would never be reached. Types 0 to 3, 4
    // and 5 have such a fallback; the other types answer nothing for an unnamed pair. A pair may
    // have a default here without a row of model sizes, as 3C4D:C514 under type 10 does.
    static const std::vector<DefaultRow> rows = {
        {kTypes0To3, L"3C4D", L"53E8", {k3742x2806, 310}},
        {kTypes0To3, nullptr, nullptr, {k2592x1944, 215}},
        {Only(4), L"3C4D", L"A3E8", {k3742x2806, 310}},
        {Only(4), L"05DA", L"F052", {k3742x2806, 310}},
        {Only(4), L"3C4D", L"A4B0", {k4000x3000, 332}},
        {Only(4), L"3C4D", L"A514", {k4160x3120, 348}},
        {Only(4), L"3C4D", L"A5DC", {k4472x3354, 370}},
        {Only(4), L"3C4D", L"A640", {k4608x3456, 382}},
        {Only(4), L"3C4D", L"A708", {k4904x3678, 406}},
        {Only(4), L"31C9", L"0418", {k4904x3678, 406}},
        {Only(4), nullptr, nullptr, {k3264x2448, 270}},
        {Only(5), L"3C4D", L"B640", {k4608x3456, 382}},
        {Only(5), L"3C4D", L"B708", {k4904x3678, 407}},
        {Only(5), nullptr, nullptr, {k4160x3120, 345}},
        {Only(6), L"3C4D", L"B3E8", {k3742x2806, 310}},
        {Only(6), L"3C4D", L"B640", {k4608x3456, 382}},
        {Only(9), L"3C4D", L"1A2B", {k2592x1944, 215}},
        {Only(9), L"3C4D", L"1B2C", {k2592x1944, 215}},
        {Only(10), L"3C4D", L"C514", {k4160x3120, 345}},
        {Only(10), L"3C4D", L"C640", {k4608x3456, 382}},
        {Only(10), L"3C4D", L"C708", {k4904x3678, 407}},
        {Only(10), L"3C4D", L"C7D0", {k5160x3870, 428}},
        {Only(10), L"3C4D", L"C834", {k5288x3966, 438}},
        {Only(10), L"3C4D", L"C960", {k5648x4236, 468}},
        {Only(11), L"3C4D", L"D44C", {k3840x2880, 320}},
        {Only(11), L"3C4D", L"D514", {k4160x3120, 345}},
        {Only(11), L"3C4D", L"D640", {k4608x3456, 382}},
        {Only(11), L"3C4D", L"D6A4", {k4760x3570, 400}},
        {Only(12), L"3C4D", L"E0C8", {k1920x1080, 130}},
        {Only(15), L"3C4D", L"E0C8", {k1920x1080, 130}},
    };
    return rows;
}

const std::vector<PidRow>& PortraitModelRows()
{
    // Both vendors read these rows, so a change for one slot also changes the other: 01F4 gives
    // 2048x1536 and 2592x1944 for 1E4E and 1E4F alike.
    static const std::vector<PidRow> rows = {
        {L"012C", {{2048, 1536}}},
        {L"012D", {{2304, 1296}, {1600, 1200}}},
        {L"01F4", {{2048, 1536}, {2592, 1944}}},
        {L"0320", {k3264x2448}},
    };
    return rows;
}

constexpr wchar_t kPortraitVid[] = L"1E4E";
constexpr wchar_t kAdditionalVid[] = L"1E4F";

struct CapRow {
    int type;
    FrameSize cap;
};

// Each type appears once, so the order of these rows has no effect; a type without a row is not
// capped.
constexpr CapRow kDocumentCaps[] = {
    {5, k4160x3120},
    {10, k4160x3120},
    {11, k3840x2880},
    {6, k3264x2448},
};

bool Same(const wchar_t* a, const wchar_t* b)
{
    // wcscmp needs real strings, so null is replaced by empty text first. The comparison is
    // case-sensitive: "3c4d" does not match "3C4D".
    return std::wcscmp(a ? a : L"", b ? b : L"") == 0;
}

// A row without ids matches any pair.
bool RowMatches(TypeRange types, const wchar_t* rowVid, const wchar_t* rowPid, int type, const wchar_t* vid,
                const wchar_t* pid)
{
    // Type 4 with an unlisted pair fails the named rows and takes the null row, 3264x2448 at 270
    // DPI. Type 2 with 3C4D:A3E8 fails the type 4 row and gets 2592x1944 at 215 DPI.
    return type >= types.from && type <= types.to && (!rowVid || (Same(rowVid, vid) && Same(rowPid, pid)));
}

std::span<const FrameSize> SizesByPid(const wchar_t* vid, const wchar_t* pid, const wchar_t* slotVid)
{
    if (!Same(vid, slotVid))
        return {};
    // The row is taken by reference because the returned span points into its vector; a copy would
    // be destroyed on return and leave the span dangling.
    for (const PidRow& row : PortraitModelRows())
        if (Same(row.pid, pid))
            return row.sizes;
    return {};
}

} // namespace

std::span<const FrameSize> DocumentModelSizes(int type, const wchar_t* vid, const wchar_t* pid)
{
    // Here too the span views the row in the static table, so the loop must not copy rows.
    for (const ModelRow& row : DocumentModelRows())
        if (RowMatches(row.types, row.vid, row.pid, type, vid, pid))
            return row.sizes;
    return {};
}

std::span<const FrameSize> PortraitModelSizes(const wchar_t* vid, const wchar_t* pid)
{
    return SizesByPid(vid, pid, kPortraitVid);
}

std::span<const FrameSize> AdditionalModelSizes(const wchar_t* vid, const wchar_t* pid)
{
    return SizesByPid(vid, pid, kAdditionalVid);
}

std::optional<DocumentDefault> DefaultDocumentResolution(int type, const wchar_t* vid, const wchar_t* pid)
{
    for (const DefaultRow& row : DocumentDefaultRows())
        if (RowMatches(row.types, row.vid, row.pid, type, vid, pid))
            return row.value;
    return std::nullopt;
}

FrameSize DefaultCameraSize(int type)
{
    switch (type) {
    case 2:
    case 8:
    case 14:
        return {640, 480};
    case 7:
        return {1280, 480};
    case 12:
    case 13:
    case 15:
        return {1280, 720};
    // The -1 pair marks a missing default and is no size to open a camera with.
    default:
        return {-1, -1};
    }
}

FrameSize CapDocumentCameraSize(int type, int width, int height)
{
    // Both comparisons are strict and both must hold. For type 5, 4608x3456 becomes 4160x3120,
    // while 4160x3120 itself and 5000x3000 pass unchanged, the latter because only its width
    // exceeds the cap.
    for (const CapRow& row : kDocumentCaps)
        if (row.type == type && width > row.cap.width && height > row.cap.height)
            return row.cap;
    return {width, height};
}

} // namespace camdev
