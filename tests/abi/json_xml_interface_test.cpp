// A client that links only orvel::utils can use the jsoncpp and tinyxml2 interfaces the library
// offers. One use of each facility; not a test of those libraries.
#include <gtest/gtest.h>
#include <json/json.h>
#include <tinyxml2.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace {

TEST(JsonInterface, ReaderSettings_SkipBomAndAllowTrailingCommas) {
    Json::CharReaderBuilder builder;
    builder["skipBom"] = true;
    builder["allowTrailingCommas"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());

    const std::string text = "\xEF\xBB\xBF{\"fps\": 30, \"cameras\": [0, 1,],}";
    Json::Value root;
    std::string errors;
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
    EXPECT_EQ(root["fps"].asInt(), 30);
    EXPECT_EQ(root["cameras"].size(), 2u);
}

TEST(JsonInterface, StreamWriterBuilder_WritesValue) {
    Json::Value value;
    value["window"] = "V";
    value["drops"] = 2;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    EXPECT_EQ(Json::writeString(builder, value), "{\"drops\":2,\"window\":\"V\"}");
}

TEST(XmlInterface, InsertNewChildElementAndUnsigned64Attribute_RoundTrip) {
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("stats");
    document.InsertEndChild(root);
    tinyxml2::XMLElement* window = root->InsertNewChildElement("window");
    const std::uint64_t big = 18446744073709551000ull;
    window->SetAttribute("beginNs", big);

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    tinyxml2::XMLDocument reread;
    ASSERT_EQ(reread.Parse(printer.CStr()), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(reread.FirstChildElement("stats")->FirstChildElement("window")->Unsigned64Attribute("beginNs"),
              big);
}

std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
}

// The parser refuses documents nested as deep as its limit (the document node counts as one
// level) instead of exhausting the stack.
TEST(XmlInterface, NestingLimit_RefusesDeeperDocuments) {
    const int limit = TINYXML2_MAX_ELEMENT_DEPTH;
    tinyxml2::XMLDocument within;
    EXPECT_EQ(within.Parse(Nested(limit - 2).c_str()), tinyxml2::XML_SUCCESS) << "limit " << limit;
    tinyxml2::XMLDocument beyond;
    EXPECT_EQ(beyond.Parse(Nested(limit).c_str()), tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED);
}

}  // namespace
