// The framework's message loop for hosts that are not built on it: a thread of the plug-in's own
// runs it for as long as any LV2 instance or UI of the plug-in lives.
#pragma once

#include <functional>

namespace Lv2MessageThread
{
    /** Keeps the message thread running while any Use lives; the first starts it, the last stops
        it and lets the framework shut down. Never created or destroyed on the message thread.
    */
    class Use final
    {
    public:
        Use();
        ~Use();

        Use (const Use&) = delete;
        Use& operator= (const Use&) = delete;
    };

    /** Runs a function on the message thread and returns once it has run (at once when called
        there), throwing what the function threw. Never from the audio thread.
    */
    void callAndWait (std::function<void()> function);
}
