/*
 * Turns XML text and attributes into values under two policies. The element text readers are
 * lenient and fall back to a default or to zero, while the attribute readers go through
 * ParseXmlAttributeFloat, which throws with the location of the bad value. The vector, angle and
 * colour readers parse everything before they assign, so the caller's value is unchanged after an
 * exception. DescribeXmlValueError turns such an exception into a message.
 */
#include "actors/XmlValueReaders.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

XmlValueLocation LocationOf(pugi::xml_node element, const char* attribute, const char* text)
{
    return XmlValueLocation{element.path(), attribute, text};
}

// Length of the decimal number (sign, digits, optional fraction, optional exponent) that
// starts text, or 0 when text does not start with one.
size_t DecimalNumberLength(const char* text)
{
    const char* p = text;
    if (*p == '+' || *p == '-')
        ++p;
    const char* digitsStart = p;
    // The cast matters because isdigit is undefined for negative char values.
    while (std::isdigit(static_cast<unsigned char>(*p)))
        ++p;
    size_t digits = static_cast<size_t>(p - digitsStart);
    if (*p == '.') {
        ++p;
        const char* fractionStart = p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        // Digits on either side of the point count, so ".5" and "5." are numbers but "." is not.
        digits += static_cast<size_t>(p - fractionStart);
    }
    if (digits == 0)
        return 0;
    if (*p == 'e' || *p == 'E') {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        // An exponent without digits is left out: "2e+" has length 1, "2e+3x" has length 4.
        if (std::isdigit(static_cast<unsigned char>(*exponent))) {
            p = exponent;
            while (std::isdigit(static_cast<unsigned char>(*p)))
                ++p;
        }
    }
    return static_cast<size_t>(p - text);
}

} // namespace

std::string DescribeXmlValueError(const std::exception& error)
{
    const XmlValueLocation* location = nullptr;
    // The two error classes derive from different standard exceptions and each has its own
    // location, so each needs its own cast.
    if (auto* valueError = dynamic_cast<const XmlValueError*>(&error))
        location = &valueError->location;
    else if (auto* rangeError = dynamic_cast<const XmlRangeError*>(&error))
        location = &rangeError->location;
    if (!location)
        return error.what();
    return "element " + location->elementPath + ", attribute " + location->attribute + "=\"" + location->text +
           "\": " + error.what();
}

bool ReadXmlBool(pugi::xml_node element, bool defaultValue)
{
    const char* text = element.text().get();
    // Only the first character counts and white space is not skipped, so " true" reads as false.
    switch (text[0]) {
    case '\0':
        return defaultValue;
    case '1':
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return true;
    default:
        return false;
    }
}

float ReadXmlFloat(pugi::xml_node element, float defaultValue)
{
    const char* text = element.text().get();
    if (text[0] == '\0')
        return defaultValue;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    const size_t length = DecimalNumberLength(text);
    // Text that is present but not numeric gives 0, not the default.
    if (length == 0)
        return 0.0f;
    // Copying just the accepted part keeps strtof from reading forms it would otherwise take:
    // "0x10" gives 0 here, not 16.
    const std::string number(text, length);
    return std::strtof(number.c_str(), nullptr);
}

float ParseXmlAttributeFloat(pugi::xml_node element, const char* attribute)
{
    const char* text = element.attribute(attribute).value();
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // look like a failure.
    errno = 0;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    // Nothing was consumed, which covers a missing or empty attribute as well as text like "abc".
    // Trailing text is accepted: "1.5m" gives 1.5.
    if (end == text)
        throw XmlValueError(LocationOf(element, attribute, text));
    if (errno == ERANGE)
        throw XmlRangeError(LocationOf(element, attribute, text));
    return value;
}

void ReadXmlVector(pugi::xml_node element, DirectX::XMFLOAT3& value)
{
    if (!element)
        return;
    // Parsed into locals so that a bad z does not leave x and y half updated.
    const float x = ParseXmlAttributeFloat(element, "x");
    const float y = ParseXmlAttributeFloat(element, "y");
    const float z = ParseXmlAttributeFloat(element, "z");
    value = DirectX::XMFLOAT3(x, y, z);
}

void ReadXmlAngles(pugi::xml_node element, DirectX::XMFLOAT3& value)
{
    // Needed here although ReadXmlVector tests it too: the current value is already in radians and
    // would be converted a second time.
    if (!element)
        return;
    DirectX::XMFLOAT3 degrees = value;
    ReadXmlVector(element, degrees);
    value =
        DirectX::XMFLOAT3(degrees.x * kDegreesToRadians, degrees.y * kDegreesToRadians, degrees.z * kDegreesToRadians);
}

void ReadXmlColor(pugi::xml_node element, DirectX::XMFLOAT3& value)
{
    if (!element)
        return;
    // Parse into a copy so that a bad channel leaves the whole colour unchanged.
    DirectX::XMFLOAT3 color = value;
    // Both arrays run in step, so r goes to x, g to y and b to z. With r="0.5" alone, only x
    // changes.
    float* channels[] = {&color.x, &color.y, &color.z};
    const char* names[] = {"r", "g", "b"};
    for (int i = 0; i < 3; ++i) {
        if (element.attribute(names[i]).value()[0] != '\0')
            *channels[i] = ParseXmlAttributeFloat(element, names[i]);
    }
    value = color;
}
