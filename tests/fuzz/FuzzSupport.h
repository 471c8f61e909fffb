// What the fuzz targets share: JUCE started once for the whole process, and how a check fails.
#pragma once

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

// For a harness's loops over audio data: tracing their comparisons for the fuzzer would take most
// of its time and lead it nowhere. Not inlined, so that no instrumented caller takes them in.
#if defined(__clang__)
 #define FUZZ_UNTRACED __attribute__ ((no_sanitize ("coverage"), noinline))
#else
 #define FUZZ_UNTRACED
#endif

namespace FuzzSupport
{
    /** A broken promise ends the run as a crash, which is what the fuzzer reports and keeps; the
        promise, when named, is printed first so that the report says which one.
    */
    inline void require (bool condition, const char* promise = nullptr)
    {
        if (! condition)
        {
            if (promise != nullptr)
                std::fprintf (stderr, "broken: %s\n", promise);

            std::abort();
        }
    }

    inline juce::ScopedJuceInitialiser_GUI* volatile& juceForTheProcess()
    {
        static juce::ScopedJuceInitialiser_GUI* volatile kept = nullptr;
        return kept;
    }

    /** The value-tree state runs a timer, which needs the message manager. JUCE stays up until the
        run ends (stopJuce): shutting it down from a static destructor would race its own statics.
        The pointer is kept where the leak checker sees it.
    */
    inline void startJuce()
    {
        if (juceForTheProcess() == nullptr)
            juceForTheProcess() = new juce::ScopedJuceInitialiser_GUI();
    }

    /** Shuts JUCE down at the end of a replay, so that the framework's leak detector sees a clean
        exit. (A fuzzing run never ends this way.)
    */
    inline void stopJuce()
    {
        delete juceForTheProcess();
        juceForTheProcess() = nullptr;
    }
}
