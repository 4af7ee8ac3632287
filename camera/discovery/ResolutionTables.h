#pragma once
// The frame sizes and picture resolutions that camera models are known for,
// by type code (CameraModels.h) and USB ids: the sizes a slot's resolution
// list adds to those the camera reports, the default size (and DPI) when the
// settings hold none, and the size the main window caps the document camera
// at. Plain tables: no state, any thread.
//
// Ids are four upper-case hexadecimal digits compared exactly; null counts as
// empty.
#include <optional>
#include <span>

namespace camdev {

struct FrameSize {
    int width;
    int height;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// Model sizes of the document list, in the order they are added; empty for a
// combination the table does not list. Types 0 to 3 are treated alike.
std::span<const FrameSize> DocumentModelSizes(int type, const wchar_t* vid, const wchar_t* pid);
// Model sizes of the portrait list (portrait cameras of VID 1E4E) and of the
// additional list (VID 1E4F), by product id whatever the type code.
std::span<const FrameSize> PortraitModelSizes(const wchar_t* vid, const wchar_t* pid);
std::span<const FrameSize> AdditionalModelSizes(const wchar_t* vid, const wchar_t* pid);

struct DocumentDefault {
    FrameSize size;
    int dpi;  // horizontal and vertical alike
};

// The document camera's default size and DPI; nothing for a type and pair
// the table does not name (the caller keeps its values).
std::optional<DocumentDefault> DefaultDocumentResolution(int type, const wchar_t* vid, const wchar_t* pid);

// The portrait or additional camera's default size by type; -1 x -1 for a
// type without one.
FrameSize DefaultCameraSize(int type);

// The size the main window opens the document camera at for a configured
// size: the cap of the type when both dimensions exceed it, else the
// configured size.
FrameSize CapDocumentCameraSize(int type, int width, int height);

} // namespace camdev
