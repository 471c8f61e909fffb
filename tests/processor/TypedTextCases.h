// What a musician types into a knob's value box and the value the knob holds after Enter, one
// table per kind of knob, shared by the editor's tests and the built bundle's host-side tests.
#pragma once

#include <processor/ParameterIds.h>

#include <vector>

// One row is one case. A row that expects refusal needs a start value different from the number in
// its text, or a wrongly accepted entry would pass: "-20 ms" on a threshold at -30 must leave -30,
// not -20.
struct TypedText
{
    // Rows of one table can name different parameters (attack and release are both under "times"),
    // so look the parameter up for each row. The pointer is not owned: the text must outlive the
    // table.
    const char* id;
    // Times are in milliseconds and mix is a fraction, so 0.8 stands for 80 %.
    float startValue;  // the knob's value before typing, in its own units
    const char* typed;
    // A number with a unit of another kind is refused like plain words: "6 Hz" leaves makeup at 5.
    // A number out of range is accepted and clamped: "-100" gives a threshold of -48 and "30" a
    // makeup of 24.
    float expected;  // after Enter: the start value where the text holds no number
};

struct TypedTextTable
{
    const char* kind;
    std::vector<TypedText> rows;
};

/** Values land on the 0.01 grid, computed in single precision through the skewed range. */
inline constexpr float typedValueTolerance = 1.0e-3f;

// The reference stays valid until the program's static objects are destroyed, so callers may keep
// pointers to rows. Being inline, the function can be included by several sources of one program,
// which then share a single set of tables.
inline const std::vector<TypedTextTable>& typedTextTables()
{
    using namespace ParameterIds;

    // Built at the first call, since vectors need run-time construction. The rows fix how text is
    // read: a comma serves as the decimal point, units ignore case, and exponents count ("1.5e1
    // db" is 15). A bare time is in milliseconds, while seconds are multiplied by 1000 before
    // clamping, so "5 s" becomes 5000 and then 2000. A bare mix is a fraction, while a percentage
    // is divided by 100, so "150%" becomes 1.5 and then 1.
    static const std::vector<TypedTextTable> tables {
        { "decibels", {
                          // clang-format off
            { threshold, -30.0f, "abc",          -30.0f },
            { threshold, -30.0f, "inf",          -30.0f },
            { threshold, -30.0f, "nan",          -30.0f },
            { threshold, -30.0f, " ",            -30.0f },
            { threshold, -30.0f, "",             -30.0f },
            { threshold, -30.0f, "-",            -30.0f },
            { threshold, -30.0f, "dB",           -30.0f },
            { threshold, -30.0f, "-20 ms",       -30.0f },
            { threshold, -30.0f, "-20 dBu",      -30.0f },
            { threshold, -30.0f, "-20%",         -30.0f },
            { threshold, -30.0f, "-24",          -24.0f },
            { threshold, -30.0f, "  -12.5 dB  ", -12.5f },
            { threshold, -30.0f, "-6DB",          -6.0f },
            { threshold, -30.0f, "-7,5",          -7.5f },
            { threshold, -30.0f, "-100",         -48.0f },
            { threshold, -30.0f, "+3",             0.0f },
            { makeup,      5.0f, "abc",            5.0f },
            { makeup,      5.0f, "+6 dB",          6.0f },
            { makeup,      5.0f, "1.5e1 db",      15.0f },
            { makeup,      5.0f, "30",            24.0f },
            { makeup,      5.0f, "6 Hz",           5.0f },
        } },
        // clang-format on
        { "ratio", {
                       // clang-format off
            { ratio, 4.0f, "abc",   4.0f },
            { ratio, 4.0f, "",      4.0f },
            { ratio, 4.0f, ":1",    4.0f },
            { ratio, 4.0f, "1,5",   1.5f },
            { ratio, 4.0f, "6:1",   6.0f },
            { ratio, 4.0f, "6 : 1", 6.0f },
            { ratio, 4.0f, "6:2",   4.0f },
            { ratio, 4.0f, "6 dB",  4.0f },
            { ratio, 4.0f, "6%",    4.0f },
            { ratio, 4.0f, " 2.5 ", 2.5f },
            { ratio, 4.0f, "+3",    3.0f },
            { ratio, 4.0f, "20",   12.0f },
            { ratio, 4.0f, "0.5",   1.0f },
        } },
        // clang-format on
        { "times", {
                       // clang-format off
            { release, 250.0f, "abc",     250.0f },
            { release, 250.0f, "s",       250.0f },
            { release, 250.0f, "ms",      250.0f },
            { release, 250.0f, "  ",      250.0f },
            { release, 250.0f, "1s",     1000.0f },
            { release, 250.0f, "1.2 s",  1200.0f },
            { release, 250.0f, "1,2 S",  1200.0f },
            { release, 250.0f, "0.3 s",   300.0f },
            { release, 250.0f, "300 ms",  300.0f },
            { release, 250.0f, "300MS",   300.0f },
            { release, 250.0f, "300",     300.0f },
            { release, 250.0f, "5 s",    2000.0f },
            { release, 250.0f, "10",       50.0f },
            { release, 250.0f, "2 min",   250.0f },
            { release, 250.0f, "300 msec", 250.0f },
            { release, 250.0f, "1 sms",   250.0f },
            { attack,   10.0f, "abc",      10.0f },
            { attack,   10.0f, "1 s",     100.0f },
            { attack,   10.0f, "0.02s",    20.0f },
            { attack,   10.0f, "+25ms",    25.0f },
            { attack,   10.0f, "0.5",       1.0f },
            { attack,   10.0f, "5 Hz",     10.0f },
            { attack,   10.0f, "3 dB",     10.0f },
            { attack,   10.0f, "20 %",     10.0f },
        } },
        // clang-format on
        { "mix", {
                     // clang-format off
            { mix, 0.8f, "abc",   0.8f },
            { mix, 0.8f, "",      0.8f },
            { mix, 0.8f, "%",     0.8f },
            { mix, 0.8f, "50%",   0.5f },
            { mix, 0.8f, " 25 %", 0.25f },
            { mix, 0.8f, "0.25",  0.25f },
            { mix, 0.8f, "0,25",  0.25f },
            { mix, 0.8f, "+100%", 1.0f },
            { mix, 0.8f, "150%",  1.0f },
            { mix, 0.8f, "-5%",   0.0f },
            { mix, 0.8f, "50 ms", 0.8f },
            { mix, 0.8f, "0.5 dB", 0.8f },
            { mix, 0.8f, "50%%",  0.8f },
        } },
        // clang-format on
    };

    return tables;
}
