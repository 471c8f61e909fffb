// What the fuzz targets share: JUCE started once for the whole process, and how a check fails.
#pragma once

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace FuzzSupport
{
    /** A broken promise ends the run as a crash, which is what the fuzzer reports and keeps. */
    inline void require (bool condition)
    {
        if (! condition)
            std::abort();
    }

    /** The value-tree state runs a timer, which needs the message manager. JUCE stays up until the
        process ends: shutting it down from a static destructor would race its own statics. The
        pointer is kept where the leak checker sees it.
    */
    inline void startJuce()
    {
        static juce::ScopedJuceInitialiser_GUI* volatile keptForTheProcess = nullptr;

        if (keptForTheProcess == nullptr)
            keptForTheProcess = new juce::ScopedJuceInitialiser_GUI();
    }
}
