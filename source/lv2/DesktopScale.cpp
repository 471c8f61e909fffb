// Reads the desktop's font resolution from the X server, for UIs whose host names no scale.
#include "DesktopScale.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace DesktopScale
{
    namespace
    {
        constexpr float standardDpi = 96.0f;
        constexpr float largestScale = 4.0f;
    }

    float fromResources (const char* resourceText)
    {
        if (resourceText == nullptr)
            return 1.0f;

        // One resource per line, "name:<blanks>value".
        for (auto* line = resourceText; *line != '\0';)
        {
            const auto* end = std::strchr (line, '\n');
            constexpr const char key[] = "Xft.dpi:";

            if (std::strncmp (line, key, sizeof (key) - 1) == 0)
            {
                const auto dpi = std::strtof (line + sizeof (key) - 1, nullptr);
                return dpi > 0.0f ? dpi / standardDpi : 1.0f;
            }

            if (end == nullptr)
                break;

            line = end + 1;
        }

        return 1.0f;
    }

    float fromXftDpi()
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return 1.0f;

        const auto scale = fromResources (XResourceManagerString (display));
        XCloseDisplay (display);
        return scale;
    }

    float usable (float scale)
    {
        if (! std::isfinite (scale) || scale <= 0.0f)
            return 1.0f;

        return std::fmin (std::fmax (scale, 1.0f), largestScale);
    }
}
