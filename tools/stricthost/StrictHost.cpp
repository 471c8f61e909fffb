// The strict host's session: the module loaded and its component and controller set up with the
// SDK's own host classes, the editor view attached to a platform window, and the steps that drive
// it. The frame answers the view exactly as iplugview.h documents and Steinberg's editor host
// does: on IPlugFrame::resizeView it asks the view's size, which must still be the old one, resizes
// its window only if the two differ and then tells the view the new size with onSize.
#include "StrictHost.h"

#include <juce_events/juce_events.h>

#include <base/source/fobject.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>

namespace stricthost
{
    using namespace Steinberg;

    namespace
    {
        constexpr int designWidth = 1100, designHeight = 480;
        constexpr int smallestWidth = 880, smallestHeight = 384;

        /** Room a host leaves around its editor on the screen for its window's frame at the sides
            and a title bar, menus and buttons above and below, in pixels.
        */
        constexpr int frameBesidePx = 16, frameAboveAndBelowPx = 48;
        constexpr double aspectRatio = (double) designWidth / (double) designHeight;

        /** How long a step waits for the window and the editor to agree before it fails. */
        constexpr double settleTimeoutMs = 15000.0;

        bool sameId (const void* a, const void* b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

        juce::String sizeText (int width, int height) { return juce::String (width) + "x" + juce::String (height); }
        juce::String sizeText (const ViewRect& r) { return sizeText (r.getWidth(), r.getHeight()); }

        template <typename Interface>
        Interface* queried (FUnknown* object, const TUID interfaceId)
        {
            void* found = nullptr;
            return object != nullptr && object->queryInterface (interfaceId, &found) == kResultOk ? static_cast<Interface*> (found) : nullptr;
        }

        /** Whether a picture of the window's client area shows the faceplate filling it: across
            it, between the subtitle and the readouts, only the two dark cheeks, the first from the
            first column and the second to the last; and along every edge no pixel of the host's
            background or the black behind the plug-in's editor. An editor drawn larger than its
            window has lost its right cheek; one drawn smaller, or off by a pixel, leaves a strip.
        */
        juce::String faceplateFault (const juce::Image& shot, juce::Colour background)
        {
            const auto width = shot.getWidth(), height = shot.getHeight();

            if (width < 100 || height < 50)
                return "no picture";

            const auto unitPx = (double) width / designWidth;
            std::vector<juce::Range<int>> runs;
            const auto y = juce::roundToInt (120.0 * height / designHeight);

            for (int x = 0; x < width; ++x)
            {
                if (shot.getPixelAt (x, y).getPerceivedBrightness() >= 0.3f)
                    continue;

                if (! runs.empty() && runs.back().getEnd() == x)
                    runs.back().setEnd (x + 1);
                else
                    runs.push_back ({ x, x + 1 });
            }

            constexpr double innerEdgeTolerancePx = 2.0;

            if (runs.size() != 2 || runs[0].getStart() != 0 || runs[1].getEnd() != width
                || std::abs (runs[0].getEnd() - 28.0 * unitPx) > innerEdgeTolerancePx
                || std::abs (runs[1].getStart() - (width - 28.0 * unitPx)) > innerEdgeTolerancePx)
            {
                juce::String found;

                for (size_t i = 0; i < std::min<size_t> (runs.size(), 4); ++i)
                    found << " [" << runs[i].getStart() << ", " << runs[i].getEnd() << ")";

                if (runs.size() > 4)
                    found << " and " << (int) (runs.size() - 4) << " more";

                return "the dark runs across the faceplate are" + found + " in a window " + juce::String (width) + " wide";
            }

            const auto foreign = [background] (juce::Colour c) {
                const auto near = [] (juce::Colour a, juce::Colour b) {
                    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) < 12;
                };
                return near (c, background) || near (c, juce::Colours::black);
            };

            for (int x = 0; x < width; ++x)
                for (const auto edgeY : { 0, height - 1 })
                    if (foreign (shot.getPixelAt (x, edgeY)))
                        return "a strip of another colour at row " + juce::String (edgeY) + ", column " + juce::String (x);

            for (int edgeY = 0; edgeY < height; ++edgeY)
                for (const auto x : { 0, width - 1 })
                    if (foreign (shot.getPixelAt (x, edgeY)))
                        return "a strip of another colour at column " + juce::String (x) + ", row " + juce::String (edgeY);

            return {};
        }

        //==========================================================================================
        /** The host's side of the controller: counts what the plug-in reports. */
        class ComponentHandler final : public Vst::IComponentHandler
        {
        public:
            tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
            tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
            tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
            tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

            tresult PLUGIN_API queryInterface (const TUID queriedId, void** obj) override
            {
                if (sameId (queriedId, Vst::IComponentHandler_iid) || sameId (queriedId, FUnknown_iid))
                {
                    *obj = this;
                    return kResultOk;
                }

                *obj = nullptr;
                return kNoInterface;
            }

            // Lives as long as the session.
            uint32 PLUGIN_API addRef() override { return 1000; }
            uint32 PLUGIN_API release() override { return 1000; }
        };
    }

    //==============================================================================================
    struct Session::Impl final : public IPlugFrame,
                                 private juce::Timer
    {
        Impl (const Options& o, std::function<void (bool)> f) : options (o), finished (std::move (f)) {}

        ~Impl() override
        {
            stopTimer();
            closeView();

            if (controller != nullptr)
            {
                controller->setComponentHandler (nullptr);
                controller->terminate();
            }

            if (component != nullptr)
                component->terminate();

            disconnect();

            for (auto** object : { reinterpret_cast<FUnknown**> (&controller), reinterpret_cast<FUnknown**> (&component),
                                   reinterpret_cast<FUnknown**> (&factory) })
                if (*object != nullptr)
                    (*object)->release();

            window = nullptr;

            if (exitModule != nullptr)
                exitModule();
        }

        //==========================================================================================
        bool open (const juce::File& binary, juce::String& error)
        {
            PlatformWindow::prepare();

            if (! module.open (binary.getFullPathName()))
                return fail (error, "cannot load " + binary.getFullPathName());

#if JUCE_WINDOWS
            using Entry = bool (*)();
            if (auto* entry = reinterpret_cast<Entry> (module.getFunction ("InitDll")); entry != nullptr && ! entry())
                return fail (error, "InitDll failed");
            exitModule = reinterpret_cast<Exit> (module.getFunction ("ExitDll"));
#else
            using Entry = bool (*) (void*);
            if (auto* entry = reinterpret_cast<Entry> (module.getFunction ("ModuleEntry")); entry != nullptr && ! entry (module.getNativeHandle()))
                return fail (error, "ModuleEntry failed");
            exitModule = reinterpret_cast<Exit> (module.getFunction ("ModuleExit"));
#endif

            using GetFactory = IPluginFactory*(PLUGIN_API*) ();
            auto* getFactory = reinterpret_cast<GetFactory> (module.getFunction ("GetPluginFactory"));
            factory = getFactory != nullptr ? getFactory() : nullptr;

            if (factory == nullptr)
                return fail (error, "the module has no factory");

            for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
            {
                PClassInfo info {};

                if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                    factory->createInstance (info.cid, Vst::IComponent_iid, reinterpret_cast<void**> (&component));
            }

            if (component == nullptr || component->initialize (&hostApplication) != kResultOk)
                return fail (error, "no audio component");

            TUID controllerId {};

            if (component->getControllerClassId (controllerId) != kResultOk
                || factory->createInstance (controllerId, Vst::IEditController_iid, reinterpret_cast<void**> (&controller)) != kResultOk
                || controller == nullptr || controller->initialize (&hostApplication) != kResultOk)
                return fail (error, "no edit controller");

            connect();

            // The component's state for the controller, as a host restoring a project hands it.
            MemoryStream state;

            if (component->getState (&state) == kResultOk)
            {
                state.seek (0, IBStream::kIBSeekSet, nullptr);
                controller->setComponentState (&state);
            }

            controller->setComponentHandler (&componentHandler);
            view = controller->createView (Vst::ViewType::kEditor);

            if (view == nullptr)
                return fail (error, "the controller gives no editor view");

            return openWindow (error);
        }

        //==========================================================================================
        // IPlugFrame, as iplugview.h documents the calling sequence.
        tresult PLUGIN_API resizeView (IPlugView* asking, ViewRect* newSize) override
        {
            if (newSize == nullptr || asking == nullptr || asking != view)
            {
                note ("resizeView named a view that is not the one the host made");
                return kInvalidArgument;
            }

            if (window == nullptr)
                return kInternalError;

            ++resizeRequests;

            if (options.refuse || inResize)
                return kResultFalse;

            ViewRect current {};

            if (view->getSize (&current) != kResultTrue)
                return kInternalError;

            // The view must still report the size this host last gave it.
            if (current.getWidth() != windowWidth || current.getHeight() != windowHeight)
                note ("during resizeView the view reported " + sizeText (current) + " for a window of " + sizeText (windowWidth, windowHeight));

            if (current.getWidth() == newSize->getWidth() && current.getHeight() == newSize->getHeight())
                return kResultTrue;

            {
                const juce::ScopedValueSetter<bool> guard (inResize, true);
                window->resizeClient (newSize->getWidth(), newSize->getHeight());
                windowResized (newSize->getWidth(), newSize->getHeight());
            }

            if (view->getSize (&current) != kResultTrue)
                return kInternalError;

            if (current.getWidth() != newSize->getWidth() || current.getHeight() != newSize->getHeight())
                view->onSize (newSize);

            return kResultTrue;
        }

        tresult PLUGIN_API queryInterface (const TUID queriedId, void** obj) override
        {
            if (sameId (queriedId, IPlugFrame_iid) || sameId (queriedId, FUnknown_iid))
            {
                *obj = static_cast<IPlugFrame*> (this);
                return kResultOk;
            }

#if JUCE_LINUX || JUCE_BSD
            if (sameId (queriedId, Linux::IRunLoop_iid) && window != nullptr)
            {
                *obj = window->runLoop();
                return kResultOk;
            }
#endif

            *obj = nullptr;
            return kNoInterface;
        }

        // The frame lives as long as the session.
        uint32 PLUGIN_API addRef() override { return 1000; }
        uint32 PLUGIN_API release() override { return 1000; }

    private:
        using Exit = bool (*)();

        static bool fail (juce::String& error, const juce::String& reason)
        {
            error = reason;
            return false;
        }

        void note (const juce::String& fault)
        {
            std::cout << "  fault: " << fault << "\n";
            faults.add (fault);
        }

        void connect()
        {
            componentConnection = queried<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
            controllerConnection = queried<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);

            if (componentConnection != nullptr && controllerConnection != nullptr)
            {
                componentConnection->connect (controllerConnection);
                controllerConnection->connect (componentConnection);
            }
        }

        void disconnect()
        {
            if (componentConnection != nullptr && controllerConnection != nullptr)
            {
                componentConnection->disconnect (controllerConnection);
                controllerConnection->disconnect (componentConnection);
            }

            for (auto** connection : { &componentConnection, &controllerConnection })
                if (*connection != nullptr)
                    std::exchange (*connection, nullptr)->release();
        }

        //==========================================================================================
        bool openWindow (juce::String& error)
        {
            ViewRect size {};

            if (view->getSize (&size) != kResultTrue)
                return fail (error, "the view reports no size");

            window = PlatformWindow::create (size.getWidth(), size.getHeight(), view->canResize() == kResultTrue);

            if (window == nullptr)
                return fail (error, "no window");

            windowWidth = size.getWidth();
            windowHeight = size.getHeight();
            window->onResized = [this] (int width, int height) { windowResized (width, height); };

            if (view->isPlatformTypeSupported (window->platformType()) != kResultTrue)
                return fail (error, juce::String ("the view does not support ") + window->platformType());

            // As Steinberg's editor host shows a window: the display's scale first, then the frame
            // and the parent.
            displayScale = window->displayScale();
            setScale (displayScale);
            view->setFrame (this);

            if (view->attached (window->nativeHandle(), window->platformType()) != kResultTrue)
                return fail (error, "attaching the view failed");

            window->show();
            std::cout << "display scale " << displayScale << ", window opened at " << sizeText (windowWidth, windowHeight) << "\n";

            planSteps();
            startTimer (tickMs);
            return true;
        }

        void closeView()
        {
            if (view == nullptr)
                return;

            view->setFrame (nullptr);
            view->removed();
            std::exchange (view, nullptr)->release();
        }

        /** The window took a new size (the host's own resize, or the system's): the view hears it
            with onSize when its size differs, as Steinberg's editor host does.
        */
        void windowResized (int width, int height)
        {
            windowWidth = width;
            windowHeight = height;

            if (view == nullptr || options.refuse)
                return;

            ViewRect current {};

            if (view->getSize (&current) == kResultTrue && (current.getWidth() != width || current.getHeight() != height))
            {
                ViewRect newSize { 0, 0, width, height };
                view->onSize (&newSize);
            }
        }

        void setScale (float scale)
        {
            if (auto* scaling = queried<IPlugViewContentScaleSupport> (view, IPlugViewContentScaleSupport_iid))
            {
                scaling->setContentScaleFactor (scale);
                scaling->release();
            }

            currentScale = scale;
        }

        /** A drag of the window's bottom edge by the user: the window asks the view's size check
            and takes what it answers, then tells the view.
        */
        void dragBottomEdge (int byPx)
        {
            ViewRect requested { 0, 0, windowWidth, windowHeight + byPx };

            if (view->checkSizeConstraint (&requested) != kResultTrue)
                view->getSize (&requested);

            window->resizeClient (requested.getWidth(), requested.getHeight());
            windowResized (requested.getWidth(), requested.getHeight());
        }

        //==========================================================================================
        struct Step
        {
            juce::String name;
            std::function<void()> act;
            std::function<juce::String()> check;  // what is wrong, or empty once it holds
        };

        /** The window's size, the view's answer, the plug-in's own window and the picture agree. */
        juce::String windowAndEditorAgree()
        {
            ViewRect reported {};
            view->getSize (&reported);
            const auto area = window->clientArea();

            if (area.getWidth() != windowWidth || area.getHeight() != windowHeight)
                return "the window is " + sizeText (area.getWidth(), area.getHeight()) + ", not the " + sizeText (windowWidth, windowHeight) + " it was given";

            if (reported.getWidth() != windowWidth || reported.getHeight() != windowHeight)
                return "the view reports " + sizeText (reported) + " in a window of " + sizeText (windowWidth, windowHeight);

            const auto plugin = window->pluginWindowArea();

            if (! plugin.isEmpty() && (plugin.getWidth() != windowWidth || plugin.getHeight() != windowHeight))
                return "the plug-in's window is " + sizeText (plugin.getWidth(), plugin.getHeight()) + " in a window of " + sizeText (windowWidth, windowHeight);

            // A window larger than the screen (where even the editor's smallest size does not fit)
            // cannot be photographed whole.
            if (! window->workArea().contains (area))
                return {};

            lastShot = window->grabClientArea();
            return faceplateFault (lastShot, juce::Colours::white);
        }

        juce::String hasSize (int width, int height)
        {
            if (windowWidth != width || windowHeight != height)
                return "the window is " + sizeText (windowWidth, windowHeight) + ", expected " + sizeText (width, height);

            return windowAndEditorAgree();
        }

        static int scaled (int units, float scale) { return juce::roundToInt ((float) units * scale); }

        juce::Rectangle<int> room() const { return window->workArea().reduced (frameBesidePx, frameAboveAndBelowPx); }

        bool fitsTheRoom (int width, int height) const { return width <= room().getWidth() && height <= room().getHeight(); }

        /** Where the editor's smallest size at the scale fits, the window must fit too. */
        juce::String withinTheRoom()
        {
            if (fitsTheRoom (windowWidth, windowHeight) || ! fitsTheRoom (scaled (smallestWidth, currentScale), scaled (smallestHeight, currentScale)))
                return {};

            return "the window " + sizeText (windowWidth, windowHeight) + " is larger than the screen allows, " + sizeText (room().getWidth(), room().getHeight());
        }

        juce::String keepsProportions()
        {
            if (std::abs (windowWidth - windowHeight * aspectRatio) > 2.0)
                return "the window " + sizeText (windowWidth, windowHeight) + " is not at the editor's proportions";

            if (const auto fault = withinTheRoom(); fault.isNotEmpty())
                return fault;

            return windowAndEditorAgree();
        }

        /** Whether the window is the largest of the editor's sizes that fits the room: one unit
            more would not.
        */
        bool isTheLargestThatFits() const
        {
            const auto oneUnitPx = (int) std::ceil (currentScale);
            return fitsTheRoom (windowWidth, windowHeight)
                && (room().getWidth() - windowWidth <= 2 * oneUnitPx || room().getHeight() - windowHeight <= 2 * oneUnitPx);
        }

        /** At a content scale the editor keeps its size in units (at first the design's) where that
            fits the screen, and otherwise takes the largest of its sizes that fits, but never below
            its smallest.
        */
        juce::String hasSizeAtScale (float scale)
        {
            const auto width = juce::roundToInt (keptUnits.x * scale), height = juce::roundToInt (keptUnits.y * scale);

            if (fitsTheRoom (width, height))
            {
                constexpr int roundingPx = 1;

                if (std::abs (windowWidth - width) > roundingPx || std::abs (windowHeight - height) > roundingPx)
                    return "the window is " + sizeText (windowWidth, windowHeight) + ", expected " + sizeText (width, height);

                return windowAndEditorAgree();
            }

            if (! fitsTheRoom (scaled (smallestWidth, scale), scaled (smallestHeight, scale)))
                return hasSize (scaled (smallestWidth, scale), scaled (smallestHeight, scale));

            if (! isTheLargestThatFits())
                return "the window " + sizeText (windowWidth, windowHeight) + " is not the largest that fits " + sizeText (room().getWidth(), room().getHeight());

            return keepsProportions();
        }

        void planSteps()
        {
            if (options.refuse)
            {
                // The host keeps its window at the size the view first reported, before any scale:
                // the editor must stay whole inside it, at the display's scale and at every other.
                const juce::Point<int> kept { windowWidth, windowHeight };
                const auto keptSize = [this, kept] { return hasSize (kept.x, kept.y); };
                steps.push_back ({ "opened, window kept", [] {}, keptSize });

                for (const auto scale : options.scales)
                    steps.push_back ({ "content scale " + juce::String (scale) + ", window kept", [this, scale] { setScale (scale); }, keptSize });

                return;
            }

            steps.push_back ({ "opened", [] {}, [this] { return hasSizeAtScale (displayScale); } });

            for (const auto scale : options.scales)
                steps.push_back ({ "content scale " + juce::String (scale), [this, scale] { setScale (scale); },
                                   [this, scale] { return hasSizeAtScale (scale); } });

            steps.push_back ({ "content scale " + juce::String (displayScale) + " again", [this] { setScale (displayScale); },
                               [this] { return hasSizeAtScale (displayScale); } });

            if (options.handleScale > 0.0f)
            {
                const auto scale = options.handleScale;
                steps.push_back ({ "content scale " + juce::String (scale) + " for the handle", [this, scale] { setScale (scale); },
                                   [this, scale] { return hasSizeAtScale (scale); } });
            }

            // The corner handle, 18 units square at the editor's bottom right, dragged by a user.
            const auto handleDrag = [this] (double byUnits) {
                const auto from = juce::Point<int> (windowWidth - scaled (6, currentScale), windowHeight - scaled (6, currentScale));
                const auto by = juce::roundToInt (byUnits * currentScale);
                sizeBefore = { windowWidth, windowHeight };
                window->drag (from, from + juce::Point<int> (by, juce::roundToInt (by / aspectRatio)));
            };

            // Larger where the screen leaves room; at the largest that fits, no larger.
            steps.push_back ({ "corner handle dragged larger", [handleDrag] { handleDrag (220.0); },
                               [this] { return windowWidth > sizeBefore.x || isTheLargestThatFits() ? keepsProportions() : "the window did not grow: " + sizeText (windowWidth, windowHeight); } });
            steps.push_back ({ "corner handle dragged smaller", [handleDrag] { handleDrag (-330.0); },
                               [this] { return windowWidth < sizeBefore.x ? keepsProportions() : "the window did not shrink: " + sizeText (windowWidth, windowHeight); } });
            steps.push_back ({ "corner handle dragged past the smallest size", [handleDrag] { handleDrag (-600.0); },
                               [this] { return hasSize (scaled (smallestWidth, currentScale), scaled (smallestHeight, currentScale)); } });

            steps.push_back ({ "bottom edge dragged down", [this] { sizeBefore = { windowWidth, windowHeight }; dragBottomEdge (scaled (60, currentScale)); },
                               [this] { return windowHeight > sizeBefore.y ? keepsProportions() : "the height did not grow: " + sizeText (windowWidth, windowHeight); } });
            steps.push_back ({ "bottom edge dragged up", [this] { sizeBefore = { windowWidth, windowHeight }; dragBottomEdge (-scaled (90, currentScale)); },
                               [this] { return windowHeight < sizeBefore.y ? keepsProportions() : "the height did not shrink: " + sizeText (windowWidth, windowHeight); } });
        }

        void timerCallback() override
        {
            if (acting)
                return;

            if (! stepStarted)
            {
                if (nextStep >= steps.size())
                {
                    stopTimer();
                    std::cout << (faults.isEmpty() ? "all checks held" : juce::String (faults.size()) + " checks failed") << "\n";
                    finished (faults.isEmpty());
                    return;
                }

                // An act may handle the system's messages meanwhile (input on Windows), this
                // timer's among them: the step counts as started before it acts.
                const auto& step = steps[nextStep];
                requestsBefore = resizeRequests;
                stepStarted = true;
                stepStartMs = juce::Time::getMillisecondCounterHiRes();
                const juce::ScopedValueSetter<bool> guard (acting, true);
                step.act();
                return;
            }

            // Waits on the condition, never on a guessed time: each tick looks again, until a limit.
            const auto& step = steps[nextStep];
            const auto fault = step.check();
            const auto timedOut = juce::Time::getMillisecondCounterHiRes() - stepStartMs > settleTimeoutMs;

            if (fault.isNotEmpty() && ! timedOut)
                return;

            std::cout << "step " << step.name << ": window " << sizeText (windowWidth, windowHeight)
                      << ", resize requests " << (resizeRequests - requestsBefore) << (fault.isEmpty() ? ": ok" : "") << "\n";

            if (fault.isNotEmpty())
                note (step.name + ": " + fault);

            if (options.screenshots != juce::File() && lastShot.isValid())
            {
                options.screenshots.createDirectory();
                const auto file = options.screenshots.getChildFile ("strict-host-" + juce::String ((int) nextStep) + "-" + step.name.replaceCharacters (" .,", "---") + ".png");
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat().writeImageToStream (lastShot, out);
            }

            // The editor's size in units, which it keeps at the next scale where that fits.
            keptUnits = { windowWidth / (double) currentScale, windowHeight / (double) currentScale };
            ++nextStep;
            stepStarted = false;
        }

        static constexpr int tickMs = 50;

        const Options options;
        std::function<void (bool)> finished;

        juce::DynamicLibrary module;
        Exit exitModule = nullptr;
        Vst::HostApplication hostApplication;
        ComponentHandler componentHandler;
        IPluginFactory* factory = nullptr;
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentConnection = nullptr;
        Vst::IConnectionPoint* controllerConnection = nullptr;
        IPlugView* view = nullptr;

        std::unique_ptr<PlatformWindow> window;
        int windowWidth = 0, windowHeight = 0;
        float displayScale = 1.0f, currentScale = 1.0f;
        bool inResize = false;
        int resizeRequests = 0, requestsBefore = 0;

        std::vector<Step> steps;
        size_t nextStep = 0;
        bool stepStarted = false, acting = false;
        double stepStartMs = 0.0;
        juce::Point<int> sizeBefore;
        juce::Point<double> keptUnits { designWidth, designHeight };
        juce::Image lastShot;
        juce::StringArray faults;
    };

    //==============================================================================================
    Session::Session (const Options& options, std::function<void (bool)> finished)
        : impl (std::make_unique<Impl> (options, std::move (finished)))
    {
    }

    Session::~Session() = default;

    bool Session::open (const juce::File& moduleBinary, juce::String& error)
    {
        return impl->open (moduleBinary, error);
    }
}
