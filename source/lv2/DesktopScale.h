// The scale a plug-in window is drawn at on an X desktop when the host names none: the desktop's
// font resolution (Xft.dpi) over the 96 dots per inch of a scale of one.
#pragma once

namespace DesktopScale
{
    /** Xft.dpi / 96 as the X server's resource database holds it, or 1 when it holds none. */
    float fromXftDpi();

    /** The scale read from an X resource database's text, or 1 when it names no Xft.dpi. */
    float fromResources (const char* resourceText);

    /** A scale a window can be drawn at: within 1 to 4, and 1 for nonsense. */
    float usable (float scale);
}
