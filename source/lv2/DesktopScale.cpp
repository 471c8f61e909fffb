// Reads the desktop's font resolution from the X server, for UIs whose host names no scale.
#include "DesktopScale.h"

#include <X11/Xlib.h>

namespace DesktopScale
{
    float fromXftDpi()
    {
        auto* display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return 1.0f;

        const auto scale = fromResources (XResourceManagerString (display));
        XCloseDisplay (display);
        return scale;
    }
}
