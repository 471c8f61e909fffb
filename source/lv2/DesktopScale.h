// The scale a plug-in window is drawn at on an X desktop when the host names none: the desktop's
// font resolution (Xft.dpi) over the 96 dots per inch of a scale of one.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace DesktopScale
{
    inline constexpr float standardDpi = 96.0f;
    inline constexpr float largestScale = 4.0f;

    /** Xft.dpi / 96 as the X server's resource database holds it, or 1 when it holds none. */
    float fromXftDpi();

    /** The scale an X resource database's text gives, or 1 when it names no usable Xft.dpi. */
    inline float fromResources (const char* resourceText)
    {
        constexpr const char key[] = "Xft.dpi:";

        // One resource per line, "name:<blanks>value".
        for (auto* line = resourceText; line != nullptr && *line != '\0';)
        {
            if (std::strncmp (line, key, sizeof (key) - 1) == 0)
            {
                const auto dpi = std::strtof (line + sizeof (key) - 1, nullptr);
                return dpi > 0.0f ? dpi / standardDpi : 1.0f;
            }

            line = std::strchr (line, '\n');
            line = line != nullptr ? line + 1 : nullptr;
        }

        return 1.0f;
    }

    /** A scale a window can be drawn at: within 1 to 4, and 1 for nonsense. */
    inline float usable (float scale)
    {
        if (! std::isfinite (scale) || scale <= 0.0f)
            return 1.0f;

        return std::fmin (std::fmax (scale, 1.0f), largestScale);
    }
}
