// The framework's message loop on a thread of the plug-in's own, through the framework's public
// calls: the thread creates the message manager (so it is the message thread), runs the blocking
// dispatch loop that waits on the framework's queue and the X connection, and shuts the framework
// down on its way out.
#include "MessageThread.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <exception>
#include <future>
#include <mutex>
#include <thread>

namespace Lv2MessageThread
{
    namespace
    {
        std::mutex usersLock;
        int numUsers = 0;
        std::thread thread;
        std::promise<void> stopPosted;  // set once the call telling the loop to stop has returned

        /** The thread's name where the system shows it (at most 15 characters on Linux). */
        constexpr const char* threadName = "Tarsel messages";

        void runLoop (std::promise<void>& started, std::future<void> stopCallReturned)
        {
            juce::Thread::setCurrentThreadName (threadName);
            juce::initialiseJuce_GUI();
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            started.set_value();

            juce::MessageManager::getInstance()->runDispatchLoop();

            // The framework's queue takes its lock once more after it has woken this thread: the
            // thread that posted the stop may still be inside it, and the queue goes with the
            // framework.
            stopCallReturned.wait();

            // Windows, fonts and timers go with the thread they belong to.
            juce::shutdownJuce_GUI();
        }
    }

    Use::Use()
    {
        const std::lock_guard<std::mutex> lock (usersLock);

        if (numUsers > 0)
        {
            ++numUsers;
            return;
        }

        // Counted only once the thread runs: a thread that cannot start throws, and the next
        // instance tries again.
        std::promise<void> started;
        auto running = started.get_future();
        stopPosted = std::promise<void>();
        thread = std::thread ([&started, stopCallReturned = stopPosted.get_future()]() mutable { runLoop (started, std::move (stopCallReturned)); });
        running.wait();
        ++numUsers;
    }

    Use::~Use()
    {
        const std::lock_guard<std::mutex> lock (usersLock);

        if (--numUsers > 0)
            return;

        // Told on the message thread itself: told from here, the loop could end, shut the framework
        // down and delete the message manager before the call telling it had finished with it.
        jassert (thread.get_id() != std::this_thread::get_id());
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        stopPosted.set_value();
        thread.join();
    }

    void callAndWait (std::function<void()> function)
    {
        // What the function throws is thrown here, in the caller, and not on the message thread,
        // where nothing would catch it.
        struct Call
        {
            std::function<void()> function;
            std::exception_ptr thrown;
        } call { std::move (function), {} };

        juce::MessageManager::getInstance()->callFunctionOnMessageThread (
            [] (void* c) -> void* {
                auto& pending = *static_cast<Call*> (c);

                try
                {
                    pending.function();
                }
                catch (...)
                {
                    pending.thrown = std::current_exception();
                }

                return nullptr;
            },
            &call);

        if (call.thrown != nullptr)
            std::rethrow_exception (call.thrown);
    }
}
