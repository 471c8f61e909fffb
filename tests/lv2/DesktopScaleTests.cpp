// The scale the LV2 editor takes from the desktop when its host names none: Xft.dpi over 96.
#include <lv2/DesktopScale.h>

#include <gtest/gtest.h>

TEST (DesktopScale, FromTheResourceDatabasesXftDpi)
{
    struct Case
    {
        const char* resources;
        float scale;
    };

    const Case cases[] = {
        { "Xft.dpi:\t144\n", 1.5f },
        { "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2.0f },
        { "Xft.dpi: 120", 1.25f },
        { "Xft.dpi:\t96\n", 1.0f },
        { "Xft.antialias:\t1\n", 1.0f },
        { "Xft.dpi:\tmany\n", 1.0f },
        { "", 1.0f },
        { nullptr, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.resources != nullptr ? c.resources : "(no database)");
        EXPECT_FLOAT_EQ (DesktopScale::fromResources (c.resources), c.scale);
    }
}

TEST (DesktopScale, OnlyScalesAWindowCanBeDrawnAt)
{
    const std::pair<float, float> cases[] = {
        { 1.5f, 1.5f },
        { 2.0f, 2.0f },
        { 0.75f, 1.0f },
        { 9.0f, 4.0f },
        { 0.0f, 1.0f },
        { -2.0f, 1.0f },
        { std::nanf (""), 1.0f },
    };

    for (const auto& [asked, drawn] : cases)
        EXPECT_FLOAT_EQ (DesktopScale::usable (asked), drawn) << asked;
}
