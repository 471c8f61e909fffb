// What the editor-in-a-window tests and the editor benchmark share besides the display
// (VirtualDisplay.h): the host's window, its message loop for the tests, and a host's audio thread
// at real-time pace.
#pragma once

#include "VirtualDisplay.h"

#include <xwake/XEventWake.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace windowrig
{
    /** The host's event loop for a while: everything the plug-in's window and timer post is
        handled. When nothing is waiting, JUCE's loop looks again after a millisecond's sleep rather
        than sleeping until something arrives: no matter to a test, but the editor benchmark, which
        measures the message thread, runs JUCE's blocking loop instead.

        The host's own windows are woken as the plug-in's editor wakes its own, so that no X event
        waits in the host's queue for something else to arrive (see XEventWake).
    */
    inline void pumpMessages (int milliseconds)
    {
        static XEventWake wake;
        constexpr int wakeEveryMs = 30;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);

        for (auto now = juce::Time::getMillisecondCounter();; now = juce::Time::getMillisecondCounter())
        {
            for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
                wake.wake ((unsigned long) (juce::pointer_sized_uint) juce::ComponentPeer::getPeer (i)->getNativeHandle());

            if (now >= end)
                break;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmin (wakeEveryMs, (int) (end - now)));
        }
    }

    /** Pumps the message loop until the condition holds; false if it still does not after the
        timeout, which only a fault reaches (generous, for a loaded machine).
    */
    inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            pumpMessages (25);
        }

        return true;
    }

    /** Handles what is waiting now: the host's windows are woken, so that the X events the server
        has for them are read, and a message posted behind the callbacks those events post has run.
        Done twice, for the events that handling the first ones causes.
    */
    inline void handleWaitingEvents()
    {
        for (int round = 0; round < 2; ++round)
        {
            auto handled = std::make_shared<std::atomic<bool>> (false);
            pumpMessages (0);
            juce::MessageManager::callAsync ([handled] { *handled = true; });
            waitFor ([&] { return handled->load(); });
        }
    }

    /** Closes a hosted editor the way a careful host must. The framework's X embedding queues
        callbacks that hold a raw pointer to the embedding component when the plug-in's window
        moves, so the X events of the window's removal and their callbacks are handled before the
        editor is deleted.
    */
    inline void closeEditor (juce::DocumentWindow& window, std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        window.clearContentComponent();
        handleWaitingEvents();
        editor.reset();
        handleWaitingEvents();
    }

    /** Whether the faceplate is on screen: light panel beside the first knob, a warm meter face. */
    inline bool showsFaceplate (const juce::Image& shot, float scale)
    {
        const auto panel = shot.getPixelAt ((int) (45 * scale), (int) (140 * scale));
        const auto meter = shot.getPixelAt ((int) (550 * scale), (int) (150 * scale));
        return panel.getPerceivedBrightness() > 0.6f && meter.getPerceivedBrightness() > 0.7f
            && meter.getRed() > meter.getBlue() + 25;
    }

    /** Pumps the message loop until the faceplate shows in the editor's area (and whatever else
        the caller asks of the picture), and returns the last picture.
    */
    inline juce::Image waitForFaceplate (juce::Component& editor, float scale,
                                         const std::function<bool (const juce::Image&)>& alsoShows = {})
    {
        juce::Image shot;
        waitFor ([&] {
            shot = grabScreen (editor.getScreenBounds());
            return showsFaceplate (shot, scale) && (alsoShows == nullptr || alsoShows (shot));
        });
        return shot;
    }

    /** The host's window around a plug-in editor, as a DAW shows it. */
    struct HostWindow final : juce::DocumentWindow
    {
        explicit HostWindow (juce::AudioProcessorEditor& editor)
            : juce::DocumentWindow ("Vorn Tarsel Opto", juce::Colours::black, 0)
        {
            setContentNonOwned (&editor, true);
            setTopLeftPosition (20, 20);
            setVisible (true);
        }
    };

    /** A host's audio thread at real-time pace: half a second loud, half a second quiet, so the
        meters swing while the editor is open.
    */
    struct PacedAudio
    {
        explicit PacedAudio (juce::AudioPluginInstance& p) : plugin (p)
        {
            plugin.prepareToPlay (48000.0, blockSize);
            thread = std::thread ([this] { run(); });
        }

        ~PacedAudio()
        {
            running = false;
            thread.join();
            plugin.releaseResources();
        }

        void run()
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (2);

            for (int b = 0; running; ++b)
            {
                const auto level = (b * blockSize / 24000) % 2 == 0 ? 1.0f : 0.01f;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        block.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));

                plugin.processBlock (block, midi);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        if (! std::isfinite (block.getSample (ch, i)))
                            badSamples++;

                std::this_thread::sleep_for (std::chrono::microseconds (blockSize * 1000000 / 48000));
            }
        }

        static constexpr int blockSize = 480;
        juce::AudioPluginInstance& plugin;
        std::atomic<bool> running { true };
        std::atomic<int> badSamples { 0 };
        std::thread thread;
    };
}
