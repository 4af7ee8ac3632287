#include "imaging/CaptureSaver.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

bool BuildBarcodeJson(std::string& text, const BarcodeList& codes)
{
    if (codes.size() < 2)
        return false;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("Code");
    writer.StartArray();
    for (size_t i = 0; i + 1 < codes.size(); i += 2) {
        writer.StartObject();
        writer.Key(codes[i].data(), static_cast<rapidjson::SizeType>(codes[i].size()));
        writer.String(codes[i + 1].data(), static_cast<rapidjson::SizeType>(codes[i + 1].size()));
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    text.assign(buffer.GetString(), buffer.GetSize());
    return true;
}
