// How text becomes a parameter value: what a musician types into a value box or a host's field,
// and what a stored state holds.
#include "ParameterText.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
    bool isDigit (char c) { return c >= '0' && c <= '9'; }

    // The framework's parser adds up an exponent's digits in an int, which overflows on a long run
    // of them and then reads "1e4294967297" as 10. Past four significant digits every exponent
    // means zero or infinity, so a longer run is read as 9999.
    std::string withShortExponents (const std::string& utf8)
    {
        std::string result;
        result.reserve (utf8.size());

        for (size_t i = 0; i < utf8.size();)
        {
            const auto c = utf8[i++];
            result += c;

            if (c != 'e' && c != 'E')
                continue;

            if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'))
                result += utf8[i++];

            const auto start = i;

            while (i < utf8.size() && utf8[i] == '0')
                ++i;

            const auto significant = i;

            while (i < utf8.size() && isDigit (utf8[i]))
                ++i;

            result += i - significant > 4 ? std::string ("9999") : utf8.substr (start, i - start);
        }

        return result;
    }

    double parseNumber (const std::string& utf8)
    {
        const auto text = withShortExponents (utf8);
        return juce::String::fromUTF8 (text.data(), (int) text.size()).getDoubleValue();
    }

    /** How far the number at the start of text reaches: a sign, digits with at most one decimal
        point, an exponent; 0 when the digits are missing.
    */
    size_t lengthOfLeadingNumber (const std::string& text)
    {
        size_t i = 0;

        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;

        auto digits = 0;

        for (; i < text.size() && isDigit (text[i]); ++i)
            ++digits;

        if (i < text.size() && text[i] == '.')
            for (++i; i < text.size() && isDigit (text[i]); ++i)
                ++digits;

        if (digits == 0)
            return 0;

        // An "e" without digits after it is not an exponent but the start of the unit.
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
        {
            auto end = i + 1;

            if (end < text.size() && (text[end] == '+' || text[end] == '-'))
                ++end;

            if (end < text.size() && isDigit (text[end]))
            {
                while (end < text.size() && isDigit (text[end]))
                    ++end;

                i = end;
            }
        }

        return i;
    }

    /** What the unit after a number multiplies it by to give the knob's own unit, or nothing for
        a unit that is not the knob's: "5 Hz" on a time, "2 min" or "3 dB" on a time, "ms" on a level.
    */
    std::optional<double> unitScale (const juce::String& unitText, ParameterText::Unit unit)
    {
        const auto typedUnit = unitText.trim().toLowerCase();

        if (typedUnit.isEmpty())
            return 1.0;

        switch (unit)
        {
            case ParameterText::Unit::milliseconds:
                if (typedUnit == "ms")
                    return 1.0;

                if (typedUnit == "s")
                    return 1000.0;

                break;

            case ParameterText::Unit::fraction:
                if (typedUnit == "%")
                    return 0.01;

                break;

            case ParameterText::Unit::decibels:
                if (typedUnit == "db")
                    return 1.0;

                break;

            case ParameterText::Unit::ratio:
                // "6:1", also with spaces around the colon.
                if (typedUnit.startsWithChar (':') && typedUnit.substring (1).trimStart() == "1")
                    return 1.0;

                break;
        }

        return std::nullopt;
    }
}

std::optional<float> ParameterText::readTyped (const juce::String& text, Unit unit)
{
    auto trimmed = text.trim();

    // Musicians in much of Europe write 1,5; in text that also has a point, a comma is not decimal.
    if (! trimmed.containsChar ('.'))
        trimmed = trimmed.replaceCharacter (',', '.');

    const auto utf8 = trimmed.toStdString();
    const auto numberLength = lengthOfLeadingNumber (utf8);

    // "abc", "inf", "nan", a lone sign and an emptied box hold no number: the caller keeps its value.
    if (numberLength == 0)
        return std::nullopt;

    const auto number = parseNumber (utf8.substr (0, numberLength));
    const auto rest = utf8.substr (numberLength);
    const auto scale = unitScale (juce::String::fromUTF8 (rest.data(), (int) rest.size()), unit);

    // A unit the knob does not measure in is a mistake, not a number to take as it stands.
    if (! scale.has_value())
        return std::nullopt;

    const auto value = number * *scale;

    // Beyond every range anyway; limited so that the conversion to float stays defined.
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, value);
}

float ParameterText::readStored (const juce::String& text)
{
    // The framework's parser also accepts "nan", which no clamp removes and which would then be
    // saved, shown and automated; it counts as 0, like any other text that is not a number.
    const auto value = (float) parseNumber (text.toStdString());
    return std::isnan (value) ? 0.0f : value;
}
