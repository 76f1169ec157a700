#pragma once
// Readers for the values that component XML carries: booleans and floats in element text,
// vectors, angles and colours in x/y/z or r/g/b attributes.
//
// The vector and colour readers are strict: an attribute they need that is missing, empty or
// not a number throws XmlValueError (what() = "invalid stof argument"); one out of float range
// throws XmlRangeError (what() = "stof argument out of range"). Both carry where the bad value
// was, so that a loader can tell the user which element of which file to fix.

#include <DirectXMath.h>
#include <pugixml.hpp>

#include <stdexcept>
#include <string>

// Where a bad value sits: the element's path in its document, the attribute and its text.
struct XmlValueLocation {
    std::string elementPath;
    std::string attribute;
    std::string text;
};

class XmlValueError : public std::invalid_argument {
public:
    explicit XmlValueError(XmlValueLocation location)
        : std::invalid_argument("invalid stof argument")
        , location(std::move(location))
    {}
    const XmlValueLocation location;
};

class XmlRangeError : public std::out_of_range {
public:
    explicit XmlRangeError(XmlValueLocation location)
        : std::out_of_range("stof argument out of range")
        , location(std::move(location))
    {}
    const XmlValueLocation location;
};

// Describes an error thrown by the strict readers: "element /Actor/TransformComponent/Position,
// attribute y="abc": invalid stof argument". Other exceptions give their what() text.
std::string DescribeXmlValueError(const std::exception& error);

// True when the element's text starts with '1', 'T', 't', 'Y' or 'y'; defaultValue when the
// element is missing or has no text.
bool ReadXmlBool(pugi::xml_node element, bool defaultValue);

// The leading decimal number of the element's text after optional white space (0 when the text
// does not start with one); defaultValue when the element is missing or has no text.
float ReadXmlFloat(pugi::xml_node element, float defaultValue);

// The element's x, y, z attributes, parsed strictly; value is left alone when the element is missing.
void ReadXmlVector(pugi::xml_node element, DirectX::XMFLOAT3& value);

// As ReadXmlVector, converting degrees to radians.
void ReadXmlAngles(pugi::xml_node element, DirectX::XMFLOAT3& value);

// The element's r, g, b attributes: each missing or empty one keeps its current value,
// present ones are parsed strictly.
void ReadXmlColor(pugi::xml_node element, DirectX::XMFLOAT3& value);

// Strict parse of one attribute (same rules and errors as the vector reader).
float ParseXmlAttributeFloat(pugi::xml_node element, const char* attribute);

constexpr float kDegreesToRadians = 0.017453292f;
