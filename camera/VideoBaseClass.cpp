/*
 * Fallback answers for a source that overrides little: no device is touched, lookups find nothing
 * and operations with a result report failure. Apart from GetCurrentResolution, these defaults
 * leave their out-parameters as the caller had them, so the result must be checked before they are
 * read. The one state used here is m_rotation; SizeAt is a helper for subclasses that keep a size
 * list.
 */
#include "camera/VideoBaseClass.h"

// Negative rather than 0, so a source without such a list differs from one that found no camera.
int CVideoBaseClass::GetDeviceIdList(wchar_t*, int) { return -1; }
int CVideoBaseClass::FillDeviceComboBox(QWidget*) { return 0; }
void CVideoBaseClass::ShowPinPropertyPage(QWidget*) {}
void CVideoBaseClass::ShowFilterPropertyPage(QWidget*) {}
bool CVideoBaseClass::HasFilterPropertyPage() { return false; }
HRESULT CVideoBaseClass::SetVideoProcAmp(long, long*) { return E_FAIL; }
HRESULT CVideoBaseClass::GetVideoProcAmp(long, long*, long*) { return E_FAIL; }
HRESULT CVideoBaseClass::GetVideoProcAmpRange(long, long*, long*, long*, long*, long*) { return E_FAIL; }
HRESULT CVideoBaseClass::SetCameraControl(long, long) { return E_FAIL; }
HRESULT CVideoBaseClass::GetCameraControl(long, long*, long*) { return E_FAIL; }
HRESULT CVideoBaseClass::GetCameraControlRange(long, long*, long*, long*, long*, long*) { return E_FAIL; }
HRESULT CVideoBaseClass::SetupVideo(const wchar_t*, const wchar_t*, const wchar_t*, QObject*, bool, int)
{
    return E_FAIL;
}
void CVideoBaseClass::SetFrameSink(CFrameBuffer*) {}
bool CVideoBaseClass::Run() { return false; }
bool CVideoBaseClass::Stop() { return false; }
int CVideoBaseClass::GetResolutionCount() { return 0; }
int CVideoBaseClass::GetDeviceResolutionCount(const wchar_t*, const wchar_t*, int) { return 0; }
bool CVideoBaseClass::GetFormatList(std::vector<int>&) { return false; }
bool CVideoBaseClass::GetDeviceFormatList(const wchar_t*, const wchar_t*, int, std::vector<int>&) { return false; }
int CVideoBaseClass::GetResolutionAt(int, int*, int*) { return -1; }
int CVideoBaseClass::GetDeviceResolutionAt(const wchar_t*, const wchar_t*, int, int, int*, int*) { return -1; }
int CVideoBaseClass::FindDeviceByPath(const wchar_t*, const wchar_t*, const wchar_t*) { return 0; }
int CVideoBaseClass::FindDeviceByVidPid(const wchar_t*, const wchar_t*) { return 0; }
int CVideoBaseClass::FindDeviceByName(const wchar_t*) { return 0; }
bool CVideoBaseClass::GetDeviceNameByVidPid(const wchar_t*, const wchar_t*, int, wchar_t*, int) { return false; }
cv::Mat CVideoBaseClass::GrabStillImage() { return {}; }
cv::Mat CVideoBaseClass::GrabImage() { return {}; }
HRESULT CVideoBaseClass::SetResolution(int, int) { return E_FAIL; }
// There is no result to signal failure, so the zeros do it; each pointer is tested alone, and a
// caller may ask for one dimension.
void CVideoBaseClass::GetCurrentResolution(int* width, int* height)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
}
HRESULT CVideoBaseClass::SetFormatIndex(int) { return E_FAIL; }
bool CVideoBaseClass::PollGraphEvent(int*, long*) { return false; }
void CVideoBaseClass::SetMJPGMode(int) {}
int CVideoBaseClass::GetState() { return SOURCE_NOT_SET_UP; }
// The angle is stored unchecked; an override that doesn't call this one leaves m_rotation at its
// old value.
void CVideoBaseClass::SetRotation(int angle) { m_rotation = angle; }
bool CVideoBaseClass::HasStillPin(const wchar_t*, const wchar_t*, int) { return false; }
void CVideoBaseClass::SetFrameRate(int) {}

int CVideoBaseClass::SizeAt(const std::vector<std::pair<int, int>>& sizes, int index, int* width, int* height)
{
    // The cast is reached only by non-negative indexes. With three sizes, 0 to 2 pass, while -1
    // and 3 return before either output is written; an empty list refuses every index.
    if (index < 0 || static_cast<size_t>(index) >= sizes.size())
        return -1;
    if (width)
        *width = sizes[static_cast<size_t>(index)].first;
    if (height)
        *height = sizes[static_cast<size_t>(index)].second;
    return 0;
}
