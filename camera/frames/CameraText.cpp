/*
 * Converts between wide text and UTF-8 through c_str(), so an embedded zero ends it.
 */
#include "camera/frames/CameraText.h"

#include "platform/TextCodec.h"

std::string WideToNarrowChs(const std::wstring& text)
{
    return platform::WideToUtf8(text.c_str());
}

std::wstring NarrowToWideChs(const std::string& text)
{
    return platform::Utf8ToWide(text.c_str());
}
