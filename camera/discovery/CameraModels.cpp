/*
 * Holds the id tables of the camera slots and turns a Sharpness default, sometimes with its
 * maximum, into a type code. The id tables are handed out as spans and searched by the caller.
 * CameraTypeFromSharpness walks its own rows from the top and stops at the first fit, with one
 * result column for each role. Order carries meaning in both kinds of table, so sorting or
 * inserting rows can change the outcome.
 */
#include "camera/discovery/CameraModels.h"

#include <climits>

namespace camdev {
namespace {

constexpr CameraIds kDocumentCameras[] = {
    {L"3C4D", L"1A2B"}, {L"3C4D", L"B3E8"}, {L"3C4D", L"B320"}, {L"1C4D", L"1A2B"}, {L"3C4D", L"A1F4"},
    {L"3C4D", L"B1F4"}, {L"1A3C", L"0805"}, {L"3C4D", L"A3E8"}, {L"3C4F", L"A3E8"}, {L"3C4D", L"A4B0"},
    {L"3C4D", L"A514"}, {L"3C4D", L"53E8"}, {L"3C4D", L"A320"}, {L"3C4D", L"A5DC"}, {L"3C4D", L"A640"},
    {L"3C4D", L"A708"}, {L"31C9", L"0418"}, {L"3C4D", L"2B1A"}, {L"3C4D", L"1B2C"}, {L"1772", L"1012"},
    {L"05DA", L"F052"}, {L"3C4D", L"B514"}, {L"3C4D", L"B640"}, {L"3C4D", L"B708"}, {L"3C4E", L"B1F4"},
    {L"3C4D", L"C514"}, {L"3C4D", L"C640"}, {L"3C4D", L"C708"}, {L"3C4D", L"C7D0"}, {L"3C4D", L"C834"},
    {L"3C4D", L"C960"}, {L"3C4D", L"D44C"}, {L"3C4D", L"D514"}, {L"3C4D", L"D640"}, {L"3C4D", L"D6A4"},
};

// Product ids repeat across vendors, A0C8 under both 1E4E and 3C4D for instance, so a row is
// matched by both ids together.
constexpr CameraIds kPortraitCameras[] = {
    {L"1E4E", L"A0C8"}, {L"1E4E", L"0109"}, {L"1E4E", L"012C"}, {L"1E4E", L"012D"}, {L"1E4E", L"01F4"},
    {L"1E4E", L"B0C8"}, {L"1E4E", L"0320"}, {L"1E4E", L"E0C8"}, {L"3C4D", L"E0C8"}, {L"3C4D", L"B0C8"},
    {L"3C4D", L"A0C8"}, {L"0AC8", L"3421"}, {L"31C9", L"0505"},
};

constexpr CameraIds kAdditionalCameras[] = {
    {L"1E4E", L"010A"}, {L"1E4F", L"A0C8"}, {L"1E4F", L"012C"}, {L"1E4F", L"012D"},
    {L"1E4F", L"01F4"}, {L"1E4F", L"B0C8"}, {L"1E4F", L"0320"}, {L"1E4F", L"E0C8"},
};

// Marks that no row uses as a real maximum or type code, so they can share the columns with real
// values.
constexpr long kAnyMaximum = LONG_MIN;
constexpr int kTypeByGain = INT_MIN;  // 12 when the Gain range answers, else 6

// A -1 in a type column equals kNoCamera: the default is listed, but not for that role.
struct SharpnessRow {
    long defaultValue;
    long maximum;  // kAnyMaximum: whatever the maximum
    int documentType;
    int otherType;  // portrait or additional camera
};

// The first row with the default and a matching maximum applies.
constexpr SharpnessRow kSharpnessTypes[] = {
    {2, kAnyMaximum, 16, -1},
    {3, kAnyMaximum, 1, 2},
    {4, 15, 10, 13},
    {4, 6, 4, 13},
    {4, kAnyMaximum, -1, 13},
    {5, kAnyMaximum, 11, -1},
    {6, kAnyMaximum, 18, -1},
    {7, kAnyMaximum, 9, -1},
    {10, kAnyMaximum, 5, -1},
    {20, kAnyMaximum, -1, 15},
    {22, kAnyMaximum, 14, 14},
    {28, 100, 7, 7},
    {28, 6, 8, 8},
    {32, kAnyMaximum, -1, 15},
    {40, kAnyMaximum, 0, -1},
    {50, kAnyMaximum, kTypeByGain, 12},
    {68, kAnyMaximum, -1, 12},
    {97, kAnyMaximum, -1, 12},
    {98, kAnyMaximum, 12, 12},
};

} // namespace

std::span<const CameraIds> DocumentCameraTable() { return kDocumentCameras; }
std::span<const CameraIds> PortraitCameraTable() { return kPortraitCameras; }
std::span<const CameraIds> AdditionalCameraTable() { return kAdditionalCameras; }

int CameraTypeFromSharpness(CameraRole role, long defaultValue, long maximum, const std::function<bool()>& gainAnswers)
{
    // Default 4 shows the order at work for a document camera: maximum 15 gives 10, maximum 6
    // gives 4, and others fall to the third row, -1. Default 28 has no open row, so a maximum of
    // 50 ends in kNoCamera.
    for (const SharpnessRow& row : kSharpnessTypes) {
        if (row.defaultValue != defaultValue || (row.maximum != kAnyMaximum && row.maximum != maximum))
            continue;
        // Decided before the Gain question, so default 50 gives 12 for this role without a call to
        // gainAnswers.
        if (role == CameraRole::PortraitOrAdditional)
            return row.otherType;
        if (row.documentType == kTypeByGain)
            return gainAnswers && gainAnswers() ? 12 : 6;
        return row.documentType;
    }
    return kNoCamera;
}

} // namespace camdev
