#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "imaging/CaptureSaver.h"

namespace {

// The (type, data) pairs of a barcode text file, read with RapidJSON.
std::vector<std::pair<std::string, std::string>> ParseCodes(const std::string& json)
{
    rapidjson::Document doc;
    doc.Parse(json.data(), json.size());
    EXPECT_FALSE(doc.HasParseError()) << json;
    std::vector<std::pair<std::string, std::string>> out;
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("Code") || !doc["Code"].IsArray())
        return out;
    for (const auto& entry : doc["Code"].GetArray()) {
        EXPECT_EQ(entry.MemberCount(), 1u);
        for (const auto& m : entry.GetObject())
            out.emplace_back(std::string(m.name.GetString(), m.name.GetStringLength()),
                             std::string(m.value.GetString(), m.value.GetStringLength()));
    }
    return out;
}

} // namespace

TEST(BarcodeJson, PlainCodesGiveTheBareForm)
{
    std::string text;
    ASSERT_TRUE(BuildBarcodeJson(text, {"QR-Code", "abc"}));
    EXPECT_EQ(text, R"({"Code":[{"QR-Code":"abc"}]})");

    const BarcodeList two{"QR-Code", "INV-2041", "EAN-13", "4006381333931"};
    ASSERT_TRUE(BuildBarcodeJson(text, two));
    EXPECT_EQ(text, R"({"Code":[{"QR-Code":"INV-2041"},{"EAN-13":"4006381333931"}]})");
    EXPECT_EQ(text.size(), 10u + (7 + 8 + 8) + (6 + 13 + 8));
}

TEST(BarcodeJson, AnyDataReadsBackAsItWas)
{
    const std::vector<std::string> data = {
        "say \"hi\"", "C:\\scans\\x", "line1\nline2\ttab", "a/b", "\xE5\x8F\x91\xE7\xA5\xA8", "\x01\x1f", "}]},{",
    };
    for (const std::string& d : data) {
        std::string text;
        ASSERT_TRUE(BuildBarcodeJson(text, {"QR-Code", d}));
        EXPECT_EQ(ParseCodes(text), (std::vector<std::pair<std::string, std::string>>{{"QR-Code", d}})) << text;
    }
}

TEST(BarcodeJson, NoCompletePairGivesFalse)
{
    std::string text = "kept";
    EXPECT_FALSE(BuildBarcodeJson(text, {}));
    EXPECT_FALSE(BuildBarcodeJson(text, {"QR-Code"}));
    EXPECT_EQ(text, "kept");
}
