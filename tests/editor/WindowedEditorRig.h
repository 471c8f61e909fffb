// The editor rig in a host's window on a private X display, for what needs a window on the screen:
// a value box opened for typing takes the keyboard, and a control is seen by a screen reader, only
// on a shown window. GoogleTest comes before this header, which brings the X headers.
#pragma once

#include "EditorRig.h"

#include <windowrig/WindowRig.h>

// The X headers name an event KeyPress; the framework's class of that name is meant here.
#undef KeyPress

struct WindowedEditorRig : private windowrig::VirtualDisplayInUse,
                           EditorRig
{
    using windowrig::VirtualDisplayInUse::displayStarted;
    windowrig::HostWindow window { editor() };
};
