// The LV2 plug-in's X11 UI: the editor in the host's window, on the plug-in's own message thread,
// sized at the host's scale (or the desktop's), with every change the editor makes passed to the
// host's control ports from the host's own UI thread.
#include "DesktopScale.h"
#include "EditorHolder.h"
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
                holder = std::make_unique<EditorHolder> (plugin.getProcessor(), scale, parent);
                holder->show();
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

                // A value the host's own port brought is not sent back to it; one it brought
                // back while newer ones were on their way is.
                if (value == plugin.lastValueFromHost (i) && plugin.portBroughtBackAllTheUiSent (i))
                    continue;

                const auto portValue = parameter.convertFrom0to1 (value);
                plugin.uiSends (i, value);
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

            auto request = holder->currentRequest();

            if (request.number == lastRequestSent)
                return;

            // Once the window's size hints state the size (hosts that embed it read them as they
            // take the request), or after a few of the host's idle calls whatever they say.
            if (request.width <= 0 && ++idlesWaitingForHints < maxIdlesWaitingForHints)
                return;

            idlesWaitingForHints = 0;
            request = holder->currentRequest();

            if (request.width <= 0 || request.height <= 0)
                return;

            lastRequestSent = request.number;
            const auto width = request.width, height = request.height;

            if (width == reportedWidth && height == reportedHeight)
            {
                holder->requestSent (request);  // the host has this size already
                return;
            }

            reportedWidth = width;
            reportedHeight = height;

            if (hostResize != nullptr)
                hostResize->ui_resize (hostResize->handle, width, height);

            holder->requestSent (request);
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

            // Each change of size repaints the whole editor: a host is given a few of its idle
            // calls to follow one before it is shown another.
            if (idlesBeforeNextNudge > 0)
            {
                --idlesBeforeNextNudge;
                return;
            }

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

            idlesBeforeNextNudge = idlesBetweenNudges;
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

        std::unique_ptr<EditorHolder> holder;                   // message thread
        juce::Component::SafePointer<EditorHolder> safeHolder;  // made there, copied on the host's thread
        void* window = nullptr;
        void* parentWindow = nullptr;

        // The host's UI thread's own connection to the X server, to look at the host's window.
        Display* display = XOpenDisplay (nullptr);
        int sizeChecksLeft = 60;  // two seconds of a host's idle calls
        int idlesBeforeNextNudge = 0;
        static constexpr int idlesBetweenNudges = 6;

        // The host's UI thread only.
        std::array<float, Lv2Ports::numParameters> sentToHost {};
        std::array<bool, Lv2Ports::numParameters> touched {};
        int reportedWidth = 0, reportedHeight = 0, lastRequestSent = 0;
        int idlesWaitingForHints = 0;
        static constexpr int maxIdlesWaitingForHints = 15;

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
