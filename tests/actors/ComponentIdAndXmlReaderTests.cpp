// Component ids and the XML value readers shared by every component parser.

#include "actors/ActorTypes.h"
#include "actors/XmlValueReaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Checks how component names become 32-bit ids and how XML elements become bools, floats, vectors,
// angles and colours. Parse loads a text into the caller's document and returns its first node,
// which a test passes to a reader, mostly in loops over tables of input and expected result. A
// node is only a handle into its document, so the document must stay alive while the node is used.
// The bool and float readers return a value or the given default; the other readers write into a
// variable of the caller and throw on text that is not a number.
pugi::xml_node Parse(pugi::xml_document& document, const char* text)
{
    // Loading discards what the document held before, so nodes from an earlier Parse of the same
    // document must not be used afterwards.
    EXPECT_TRUE(document.load_string(text));
    return document.first_child();
}

TEST(ComponentId, IsTheLow32BitsOfFnv1a64OfTheName)
{
    const struct {
        const char* name;
        ComponentId id;
    } cases[] = {
        {"TransformComponent", 0xF3786796u},
        {"MeshComponent", 0xF953AEDBu},
        {"", 0x84222325u},  // the offset basis alone
        {"a", 0x8601EC8Cu}, // (basis ^ 'a') * prime
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComponentIdFromName(c.name), c.id) << '"' << c.name << '"';
    // The hash runs over the exact characters, so names that differ only in case get different
    // ids.
    EXPECT_NE(ComponentIdFromName("transformComponent"), ComponentIdFromName("TransformComponent"));
}

TEST(XmlReaders, BooleanLooksAtTheFirstCharacterOnly)
{
    // The first character alone decides: "yep" is true for its y, "on" is false for its o, and "
    // 1" is false because the leading space is kept. Only empty content returns the default, so
    // rows expecting false pass true as the default.
    const struct {
        const char* xml;
        bool defaultValue;
        bool expected;
    } cases[] = {
        {"<v>1</v>", false, true},   {"<v>true</v>", false, true}, {"<v>Yes</v>", false, true},
        {"<v>yep</v>", false, true}, {"<v>T</v>", false, true},    {"<v>false</v>", true, false},
        {"<v>0</v>", true, false},   {"<v>on</v>", true, false},   {"<v> 1</v>", true, false},
        {"<v></v>", true, true},     {"<v/>", false, false},
    };
    for (const auto& c : cases) {
        pugi::xml_document document;
        EXPECT_EQ(ReadXmlBool(Parse(document, c.xml), c.defaultValue), c.expected) << c.xml;
    }
    EXPECT_TRUE(ReadXmlBool(pugi::xml_node(), true)) << "missing element keeps the default";
}

TEST(XmlReaders, FloatReadsTheLeadingDecimalNumber)
{
    // Reading stops where the decimal number ends: "7kg" gives 7, "1e" gives 1 without its
    // unfinished exponent, and "0x10" gives the 0 before the x. Text that does not start with a
    // number gives 0, not the default.
    const struct {
        const char* xml;
        float expected;
    } cases[] = {
        {"<v>2.5</v>", 2.5f}, {"<v>  -3e2</v>", -300.0f}, {"<v>7kg</v>", 7.0f},  {"<v>.5</v>", 0.5f},
        {"<v>1e</v>", 1.0f},  {"<v>abc</v>", 0.0f},       {"<v>0x10</v>", 0.0f}, {"<v>nan</v>", 0.0f},
        {"<v>inf</v>", 0.0f}, {"<v></v>", 42.0f},         {"<v/>", 42.0f},
    };
    for (const auto& c : cases) {
        pugi::xml_document document;
        // The default 42 equals none of the numbers in the table, so a row shows whether the text
        // or the default was used.
        EXPECT_EQ(ReadXmlFloat(Parse(document, c.xml), 42.0f), c.expected) << c.xml;
    }
    EXPECT_EQ(ReadXmlFloat(pugi::xml_node(), 3.0f), 3.0f);
}

TEST(XmlReaders, VectorAndAnglesParseAllThreeAttributes)
{
    pugi::xml_document document;
    DirectX::XMFLOAT3 value(9.0f, 9.0f, 9.0f);
    // Leading white space in an attribute is accepted: " 3e1" reads as 30.
    ReadXmlVector(Parse(document, R"(<Position x="1" y="-2.5" z=" 3e1"/>)"), value);
    EXPECT_EQ(value.x, 1.0f);
    EXPECT_EQ(value.y, -2.5f);
    EXPECT_EQ(value.z, 30.0f);

    // Attributes are in degrees and the result is in radians, in the same x, y, z order: 90
    // becomes about 1.5708.
    ReadXmlAngles(Parse(document, R"(<YawPitchRoll x="90" y="0" z="-180"/>)"), value);
    EXPECT_FLOAT_EQ(value.x, 90.0f * 0.017453292f);
    EXPECT_EQ(value.y, 0.0f);
    EXPECT_FLOAT_EQ(value.z, -3.1415926f);

    DirectX::XMFLOAT3 untouched(4.0f, 5.0f, 6.0f);
    // A missing element is no error and leaves the value as it was, unlike an element that is
    // present but lacks an attribute.
    ReadXmlVector(pugi::xml_node(), untouched);
    EXPECT_EQ(untouched.x, 4.0f);
    EXPECT_EQ(untouched.z, 6.0f);
}

TEST(XmlReaders, StrictReadersThrowWithExactTextsAndSayWhere)
{
    // A missing attribute is reported like an empty one, with an empty text. 1e39 is a well-formed
    // number but exceeds the largest float, about 3.4e38, so it is a range error and not an
    // invalid argument.
    const struct {
        const char* xml;
        bool rangeError;
        const char* badAttribute;
        const char* badText;
    } cases[] = {
        {R"(<A><Position x="1" y="2"/></A>)", false, "z", ""},
        {R"(<A><Position x="1" y="" z="3"/></A>)", false, "y", ""},
        {R"(<A><Position x="one" y="2" z="3"/></A>)", false, "x", "one"},
        {R"(<A><Position x="1" y="2" z="1e39"/></A>)", true, "z", "1e39"},
        {R"(<A><Position x="-1e40" y="2" z="3"/></A>)", true, "x", "-1e40"},
    };
    for (const auto& c : cases) {
        pugi::xml_document document;
        const pugi::xml_node position = Parse(document, c.xml).child("Position");
        DirectX::XMFLOAT3 value(7.0f, 7.0f, 7.0f);
        try {
            ReadXmlVector(position, value);
            ADD_FAILURE() << "no error for " << c.xml;
        } catch (const XmlRangeError& error) {
            EXPECT_TRUE(c.rangeError) << c.xml;
            EXPECT_STREQ(error.what(), "stof argument out of range");
            EXPECT_EQ(error.location.attribute, c.badAttribute);
            EXPECT_EQ(error.location.text, c.badText);
        } catch (const XmlValueError& error) {
            EXPECT_FALSE(c.rangeError) << c.xml;
            EXPECT_STREQ(error.what(), "invalid stof argument");
            EXPECT_EQ(error.location.elementPath, "/A/Position");
            EXPECT_EQ(error.location.attribute, c.badAttribute);
            EXPECT_EQ(error.location.text, c.badText);
        }
        // In the row with z="1e39", x and y are good numbers and only z fails. That x is still 7
        // shows that nothing is stored before all three attributes have been read.
        EXPECT_EQ(value.x, 7.0f) << "a failed read leaves the value alone: " << c.xml;
    }
}

TEST(XmlReaders, ErrorsAreCatchableAsTheStandardKindsAndDescribeTheirPlace)
{
    pugi::xml_document document;
    const pugi::xml_node scale = Parse(document, R"(<Actor><Scale x="2" y="big" z="2"/></Actor>)").child("Scale");
    DirectX::XMFLOAT3 value;
    try {
        ReadXmlVector(scale, value);
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(DescribeXmlValueError(error), R"(element /Actor/Scale, attribute y="big": invalid stof argument)");
    }
    // The parse replaces the document that scale pointed into, which is fine because scale is no
    // longer used.
    EXPECT_THROW(ReadXmlAngles(Parse(document, R"(<R x="1" y="2" z="3e99"/>)"), value), std::out_of_range);
}

TEST(XmlReaders, ColourKeepsEachMissingChannel)
{
    // Unlike a vector, a colour may lack channels: a missing or empty one keeps the caller's
    // value, here 1.
    const struct {
        const char* xml;
        DirectX::XMFLOAT3 expected;
    } cases[] = {
        {R"(<C r="0.2"/>)", {0.2f, 1.0f, 1.0f}},
        {R"(<C r="0.1" g="" b="0.3"/>)", {0.1f, 1.0f, 0.3f}},
        {R"(<C/>)", {1.0f, 1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        pugi::xml_document document;
        DirectX::XMFLOAT3 color(1.0f, 1.0f, 1.0f);
        ReadXmlColor(Parse(document, c.xml), color);
        EXPECT_EQ(color.x, c.expected.x) << c.xml;
        EXPECT_EQ(color.y, c.expected.y) << c.xml;
        EXPECT_EQ(color.z, c.expected.z) << c.xml;
    }

    pugi::xml_document document;
    DirectX::XMFLOAT3 color(1.0f, 1.0f, 1.0f);
    EXPECT_THROW(ReadXmlColor(Parse(document, R"(<C r="0.5" g="x"/>)"), color), std::invalid_argument);
    // Red parses as 0.5 before green fails, yet the old 1 remains, so the channels are stored
    // together at the end.
    EXPECT_EQ(color.x, 1.0f) << "a bad channel leaves the whole colour unchanged";
}

} // namespace
