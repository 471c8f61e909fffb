// The LV2 plug-in's X11 UI: the editor in the host's window, on the plug-in's own message thread,
// sized at the host's scale (or the desktop's), with every change the editor makes passed to the
// host's control ports from the host's own UI thread.
#include "DesktopScale.h"
#include "Lv2Features.h"
#include "Lv2Plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>

namespace
{
    /** The host's window holds this component; the editor inside it is drawn at the scale.

        The holder keeps the size it wants: the editor's at the scale, or what the host gave it.
        A host resizes the holder's window to its own window's size, and its resize can reach the
        holder after the holder has asked for another (a host embedding through XEmbed sizes the
        window it holds to its own, and may do so once more with the size it had before it took
        the holder's request). So a size the window takes that the holder did not set is checked
        against the server: if the host's window already has the size the holder wants, the
        holder's window is put back to it; otherwise the host has chosen, and the editor follows.
    */
    class ScaledHolder final : public juce::Component,
                               private juce::AsyncUpdater
    {
    public:
        ScaledHolder (Tarsel& processor, float scaleToUse, void* hostWindow)
            : editor (processor.createEditorIfNeeded()),
              parentWindow ((Window) hostWindow)
        {
            setOpaque (true);
            addAndMakeVisible (*editor);
            setScale (scaleToUse);
        }

        ~ScaledHolder() override
        {
            cancelPendingUpdate();

            // As the framework's own clients close an editor: a menu it opened goes first (a menu
            // outliving its editor calls back into it), and the processor forgets the editor
            // before it is deleted. A box the editor shows is its own child and goes with it.
            juce::PopupMenu::dismissAllActiveMenus();
            editor->processor.editorBeingDeleted (editor.get());
            editor.reset();

            if (serverView != nullptr)
                XCloseDisplay (serverView);
        }

        void setScale (float newScale)
        {
            scale = newScale;
            editor->setScaleFactor (scale);
            followEditor();
        }

        float getScale() const noexcept { return scale; }

        /** The host's own word on its window's size, through its resize interface. */
        void hostSized (int width, int height)
        {
            hostSaid = { width, height };
            wanted = { width, height };
            setOwnSize (wanted);
            fitEditor();
        }

        /** The size in the host's pixels that the holder wants, numbered each time it changes. */
        struct SizeRequest
        {
            int width = 0, height = 0, number = 0;
        };

        SizeRequest currentRequest() const
        {
            const std::lock_guard<std::mutex> lock (requestLock);
            return request;
        }

        /** Called on the host's UI thread once the host has been asked for a request's size. */
        void requestSent (int number) { sentRequest = number; }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

        /** Changes the window's size and back, for hosts that learn a client's size only from a
            change of it.
        */
        void sizeAgain()
        {
            setOwnSize (wanted.withY (wanted.y - 1));
            setOwnSize (wanted);
        }

        void childBoundsChanged (juce::Component* child) override
        {
            if (child == editor.get() && ! fittingEditor)
                followEditor();
        }

        void resized() override
        {
            if (! settingOwnSize && juce::Point<int> (getWidth(), getHeight()) != wanted)
                triggerAsyncUpdate();  // once the events queued with it are handled too
        }

    private:
        void handleAsyncUpdate() override
        {
            const juce::Point<int> current (getWidth(), getHeight());

            if (current == wanted)
                return;

            // The host has not been asked for the size the holder wants yet: whatever size it
            // gave the window before that is from before, and the request will follow.
            if (sentRequest.load() != currentRequest().number)
            {
                setOwnSize (wanted);
                return;
            }

            if (const auto window = serverSizeOf ((Window) getWindowHandle()); window.has_value() && *window == wanted)
                return;  // put back already: the event saying so is on its way

            // A host that sizes its window through its resize interface said so last; any other
            // host's window size is the server's. (A host's own requests may not have reached the
            // server yet when it has already said the size it is taking.)
            const auto host = hostSaid.has_value() ? hostSaid : serverSizeOf (parentWindow);

            if (host.has_value() && *host == wanted)
            {
                setOwnSize (wanted);
                return;
            }

            // The host has chosen: the editor gets that size, in its own units.
            wanted = current;
            fitEditor();
        }

        void followEditor()
        {
            const juce::ScopedValueSetter<bool> following (fittingEditor, true);
            editor->setTopLeftPosition (0, 0);
            const auto shown = editor->getBoundsInParent();
            wanted = { shown.getWidth(), shown.getHeight() };
            setOwnSize (wanted);
            publishSize();
        }

        void fitEditor()
        {
            const juce::ScopedValueSetter<bool> fitting (fittingEditor, true);
            editor->setSize (juce::roundToInt ((float) wanted.x / scale), juce::roundToInt ((float) wanted.y / scale));
            publishSize();
        }

        void setOwnSize (juce::Point<int> size)
        {
            const juce::ScopedValueSetter<bool> setting (settingOwnSize, true);
            setSize (size.x, size.y);
        }

        void publishSize()
        {
            const std::lock_guard<std::mutex> lock (requestLock);

            if (request.width != wanted.x || request.height != wanted.y)
                request = { wanted.x, wanted.y, request.number + 1 };
        }

        /** A window's size as the X server has it now, through a connection of the holder's own. */
        std::optional<juce::Point<int>> serverSizeOf (Window window)
        {
            if (serverView == nullptr && ! std::exchange (serverViewTried, true))
                serverView = XOpenDisplay (nullptr);

            Window root = 0;
            int x = 0, y = 0;
            unsigned int width = 0, height = 0, border = 0, depth = 0;

            if (serverView == nullptr || window == 0 || XGetGeometry (serverView, window, &root, &x, &y, &width, &height, &border, &depth) == 0)
                return {};

            return juce::Point<int> ((int) width, (int) height);
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
        const Window parentWindow;
        Display* serverView = nullptr;
        bool serverViewTried = false;
        float scale = 1.0f;
        juce::Point<int> wanted;
        std::optional<juce::Point<int>> hostSaid;  // the last size from the host's resize interface

        mutable std::mutex requestLock;  // the holder writes the request, the host's UI thread reads it
        SizeRequest request;
        std::atomic<int> sentRequest { 0 };
        bool settingOwnSize = false, fittingEditor = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledHolder)
    };

    //==============================================================================================
    class Lv2Ui final : private juce::AudioProcessorParameter::Listener
    {
    public:
        Lv2Ui (Lv2Plugin& p, LV2UI_Write_Function write, LV2UI_Controller c, void* parent,
               const LV2UI_Resize* resize, const LV2UI_Touch* touchFeature, float initialScale)
            : plugin (p), writeFunction (write), controller (c), hostResize (resize), touch (touchFeature), scale (initialScale), parentWindow (parent)
        {
            for (std::size_t i = 0; i < sentToHost.size(); ++i)
                sentToHost[i] = plugin.lastValueFromHost (i);

            Lv2MessageThread::callAndWait ([&] {
                holder = std::make_unique<ScaledHolder> (plugin.getProcessor(), scale, parent);
                holder->addToDesktop (0, parent);
                holder->setVisible (true);
                window = holder->getWindowHandle();
                safeHolder = holder.get();

                for (std::size_t i = 0; i < sentToHost.size(); ++i)
                    plugin.parameter (i).addListener (this);
            });

            tellHostTheSize();
        }

        ~Lv2Ui() override
        {
            Lv2MessageThread::callAndWait ([&] {
                for (std::size_t i = 0; i < sentToHost.size(); ++i)
                    plugin.parameter (i).removeListener (this);

                holder.reset();
            });

            if (display != nullptr)
                XCloseDisplay (display);
        }

        LV2UI_Widget widget() const noexcept { return window; }

        /** On the host's UI thread: what the editor changed goes to the host's ports. */
        int idle()
        {
            // A gesture that began since the last look is told to the host before the values,
            // even one that has ended meanwhile (a click on a switch begins and ends at once).
            std::array<int, Lv2Ports::numParameters> ended {};

            for (std::size_t i = 0; i < sentToHost.size(); ++i)
            {
                ended[i] = gesturesEnded[i].load();
                const auto begun = gesturesBegun[i].load();

                if (begun != gesturesTold[i] && ! touched[i])
                    setTouched (i, true);

                gesturesTold[i] = begun;
            }

            for (std::size_t i = 0; i < sentToHost.size(); ++i)
            {
                auto& parameter = plugin.parameter (i);
                const auto value = parameter.getValue();

                if (value == sentToHost[i])
                    continue;

                sentToHost[i] = value;

                // A value the host's own port brought is not sent back to it.
                if (value == plugin.lastValueFromHost (i))
                    continue;

                const auto portValue = parameter.convertFrom0to1 (value);
                writeFunction (controller, Lv2Ports::parameterPort (i), sizeof (float), 0, &portValue);
            }

            for (std::size_t i = 0; i < sentToHost.size(); ++i)
                if (touched[i] && ended[i] == gesturesTold[i])
                    setTouched (i, false);

            tellHostTheSize();
            checkTheHostsWindowSize();
            return 0;
        }

        /** On the host's UI thread: a control port's value as the host has it now. */
        void portEvent (uint32_t port, uint32_t bufferSize, uint32_t format, const void* buffer)
        {
            if (! Lv2Ports::isParameterPort (port) || format != 0 || bufferSize != sizeof (float))
                return;

            const auto index = port - Lv2Ports::firstParameter;
            auto& parameter = plugin.parameter (index);
            const auto value = *static_cast<const float*> (buffer);

            if (std::isfinite (value))
                sentToHost[index] = Lv2Plugin::normalisedFromPort (parameter, value);
        }

        /** On the host's UI thread: the host has sized its window. */
        int hostResized (int width, int height)
        {
            reportedWidth = width;
            reportedHeight = height;

            juce::MessageManager::callAsync ([safe = safeHolder, width, height] {
                if (auto* h = safe.getComponent())
                    h->hostSized (width, height);
            });

            return 0;
        }

        float getScale() const { return scale; }

        void setScale (float newScale)
        {
            scale = newScale;

            juce::MessageManager::callAsync ([safe = safeHolder, newScale] {
                if (auto* h = safe.getComponent())
                    h->setScale (newScale);
            });
        }

    private:
        void parameterValueChanged (int, float) override {}

        void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override
        {
            for (std::size_t i = 0; i < sentToHost.size(); ++i)
                if (plugin.parameter (i).getParameterIndex() == parameterIndex)
                    ++(gestureIsStarting ? gesturesBegun[i] : gesturesEnded[i]);
        }

        void setTouched (std::size_t index, bool grabbed)
        {
            touched[index] = grabbed;

            if (touch != nullptr)
                touch->touch (touch->handle, Lv2Ports::parameterPort (index), grabbed);
        }

        void tellHostTheSize()
        {
            if (holder == nullptr)
                return;

            const auto request = holder->currentRequest();

            if (request.width <= 0 || request.height <= 0 || request.number == lastRequestSent)
                return;

            lastRequestSent = request.number;
            const auto width = request.width, height = request.height;

            if (width == reportedWidth && height == reportedHeight)
            {
                holder->requestSent (request.number);  // the host has this size already
                return;
            }

            reportedWidth = width;
            reportedHeight = height;

            if (hostResize != nullptr)
                hostResize->ui_resize (hostResize->handle, width, height);

            holder->requestSent (request.number);
        }

        /** Some hosts embed a UI's window through XEmbed, starting their own at one pixel and
            following the size the client's window changes to; a window created at its size never
            changes it. While the host's window is still that small, the window sizes itself again.
        */
        void checkTheHostsWindowSize()
        {
            if (display == nullptr || sizeChecksLeft <= 0)
                return;

            --sizeChecksLeft;
            Window root = 0;
            int x = 0, y = 0;
            unsigned int width = 0, height = 0, border = 0, depth = 0;

            if (XGetGeometry (display, (Window) parentWindow, &root, &x, &y, &width, &height, &border, &depth) == 0)
                return;

            if (width > 1 && height > 1)
            {
                sizeChecksLeft = 0;
                return;
            }

            juce::MessageManager::callAsync ([safe = safeHolder] {
                if (auto* h = safe.getComponent())
                    h->sizeAgain();
            });
        }

        Lv2Plugin& plugin;
        LV2UI_Write_Function writeFunction;
        LV2UI_Controller controller;
        const LV2UI_Resize* hostResize;
        const LV2UI_Touch* touch;
        float scale = 1.0f;

        std::unique_ptr<ScaledHolder> holder;                   // message thread
        juce::Component::SafePointer<ScaledHolder> safeHolder;  // made there, copied on the host's thread
        void* window = nullptr;
        void* parentWindow = nullptr;

        // The host's UI thread's own connection to the X server, to look at the host's window.
        Display* display = XOpenDisplay (nullptr);
        int sizeChecksLeft = 60;  // two seconds of a host's idle calls

        // The host's UI thread only.
        std::array<float, Lv2Ports::numParameters> sentToHost {};
        std::array<bool, Lv2Ports::numParameters> touched {};
        int reportedWidth = 0, reportedHeight = 0, lastRequestSent = 0;

        // The editor's gestures on each parameter, counted on the message thread; how many the
        // host's UI thread has told the host of.
        std::array<std::atomic<int>, Lv2Ports::numParameters> gesturesBegun {}, gesturesEnded {};
        std::array<int, Lv2Ports::numParameters> gesturesTold {};

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lv2Ui)
    };

    //==============================================================================================
    /** URIs the UI reads options under, mapped once per UI. */
    struct OptionKeys
    {
        LV2_URID scaleFactor = 0, atomFloat = 0;
    };

    struct UiInstance
    {
        std::unique_ptr<Lv2Ui> ui;
        OptionKeys keys;
        float scaleAnswered = 1.0f;  // what the host's last question about the scale points at
    };

    /** The host's scale option, if it gives one. */
    std::optional<float> scaleOption (const LV2_Options_Option* options, const OptionKeys& keys)
    {
        for (auto* o = options; o != nullptr && o->key != 0; ++o)
            if (o->key == keys.scaleFactor && o->type == keys.atomFloat && o->size == sizeof (float))
                if (const auto value = *static_cast<const float*> (o->value); value > 0.0f && std::isfinite (value))
                    return value;

        return {};
    }

    LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                              LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
    {
        auto* plugin = lv2PluginOfHandle (Lv2Features::find<void> (features, LV2_INSTANCE_ACCESS_URI));
        auto* parent = Lv2Features::find<void> (features, LV2_UI__parent);

        if (plugin == nullptr || parent == nullptr || write == nullptr)
            return nullptr;

        // Nothing may throw into a host written in C: a UI that cannot be made is no UI.
        try
        {
            auto instance = std::make_unique<UiInstance>();

            if (auto* map = Lv2Features::find<LV2_URID_Map> (features, LV2_URID__map))
            {
                instance->keys.scaleFactor = map->map (map->handle, LV2_UI__scaleFactor);
                instance->keys.atomFloat = map->map (map->handle, LV2_ATOM__Float);
            }

            const auto scale = scaleOption (Lv2Features::find<const LV2_Options_Option> (features, LV2_OPTIONS__options), instance->keys)
                                   .value_or (DesktopScale::fromXftDpi());

            instance->ui = std::make_unique<Lv2Ui> (*plugin, write, controller, parent,
                                                    Lv2Features::find<const LV2UI_Resize> (features, LV2_UI__resize),
                                                    Lv2Features::find<const LV2UI_Touch> (features, LV2_UI__touch),
                                                    DesktopScale::usable (scale));
            *widget = instance->ui->widget();
            return instance.release();
        }
        catch (...)
        {
            return nullptr;
        }
    }

    Lv2Ui& uiOf (LV2UI_Handle handle) { return *static_cast<UiInstance*> (handle)->ui; }

    const LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle h) { return uiOf (h).idle(); } };
    const LV2UI_Resize resizeInterface { nullptr, [] (LV2UI_Feature_Handle h, int width, int height) { return uiOf (h).hostResized (width, height); } };

    uint32_t getOptions (LV2_Handle h, LV2_Options_Option* options)
    {
        auto& instance = *static_cast<UiInstance*> (h);

        for (auto* o = options; o != nullptr && o->key != 0; ++o)
        {
            if (o->key == instance.keys.scaleFactor && instance.keys.scaleFactor != 0)
            {
                instance.scaleAnswered = instance.ui->getScale();
                o->type = instance.keys.atomFloat;
                o->size = sizeof (float);
                o->value = &instance.scaleAnswered;
            }
        }

        return LV2_OPTIONS_SUCCESS;
    }

    uint32_t setOptions (LV2_Handle h, const LV2_Options_Option* options)
    {
        auto& instance = *static_cast<UiInstance*> (h);

        if (const auto scale = scaleOption (options, instance.keys))
            instance.ui->setScale (DesktopScale::usable (*scale));

        return LV2_OPTIONS_SUCCESS;
    }

    const LV2_Options_Interface optionsInterface { getOptions, setOptions };

    const void* extensionData (const char* uri)
    {
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;

        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resizeInterface;

        if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
            return &optionsInterface;

        return nullptr;
    }

    const LV2UI_Descriptor descriptor {
        TARSEL_LV2_URI ":UI",
        instantiate,
        [] (LV2UI_Handle h) { delete static_cast<UiInstance*> (h); },
        [] (LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) { uiOf (h).portEvent (port, size, format, buffer); },
        extensionData
    };
}

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
