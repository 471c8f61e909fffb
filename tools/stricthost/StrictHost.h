// The strict host's parts: what a run is asked to do, the platform's own window the view is attached
// to, and the session that loads the module and drives the view in the SDK's documented order.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <vector>

namespace stricthost
{
    struct Options
    {
        juce::File plugin, screenshots;
        std::vector<float> scales { 1.25f, 1.5f, 2.0f };
        float handleScale = 0.0f;  // the content scale of the corner handle's steps; 0: the display's
        bool refuse = false;
    };

    /** A top-level window of the platform's own kind (Xlib, Win32), with no framework between it
        and the view, as Steinberg's editor host has. Sizes are the client area's, in pixels.
    */
    class PlatformWindow
    {
    public:
        virtual ~PlatformWindow() = default;

        /** Called when the window's client area took a new size (a configure or WM_SIZE). */
        std::function<void (int width, int height)> onResized;

        virtual void* nativeHandle() const = 0;
        virtual const char* platformType() const = 0;

        /** The display's scale for the window (Windows: its DPI / 96; elsewhere 1). */
        virtual float displayScale() const = 0;

        virtual void show() = 0;
        virtual void resizeClient (int width, int height) = 0;
        virtual juce::Rectangle<int> clientArea() const = 0;  // on the screen, in pixels

        /** The part of the screen that windows may take (less a taskbar), in pixels. */
        virtual juce::Rectangle<int> workArea() const = 0;

        /** The size of the window the plug-in put inside the client area, or empty if none. */
        virtual juce::Rectangle<int> pluginWindowArea() const = 0;

        /** What the screen shows in the client area. */
        virtual juce::Image grabClientArea() const = 0;

        /** Drags the mouse with its button held, in client coordinates, as a user does. */
        virtual void drag (juce::Point<int> from, juce::Point<int> to) = 0;

        /** The host's IPlugFrame may need to offer interfaces of the window (Linux: the run loop). */
        virtual void* runLoop() = 0;

        /** What the platform needs before any plug-in is loaded. */
        static void prepare();

        static std::unique_ptr<PlatformWindow> create (int width, int height, bool resizable);
    };

    /** Loads a VST3 module, opens its editor in a PlatformWindow and runs the checks. */
    class Session
    {
    public:
        Session (const Options&, std::function<void (bool allHeld)> finished);
        ~Session();

        bool open (const juce::File& moduleBinary, juce::String& error);

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
}
