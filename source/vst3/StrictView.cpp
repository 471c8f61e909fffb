// The module's edit controller as a host meets it: the framework's, behind a proxy whose editor view
// keeps the SDK's order for sizing. When a view asks for a new size (IPlugFrame::resizeView), a host
// may ask its size and must get the current one, and tells it the new one (onSize) only if the two
// differ. The framework's view already reports the new size while it asks, so such a host saw
// nothing to change and left its window as it was, around an editor drawn larger. The proxy answers
// with the size the host last gave, takes the new one when the host gives it, and when the host keeps
// its window puts the framework's editor back to the window's size.
#include "StrictView.h"
#include "References.h"

#include "../editor/Editor.h"
#include "../editor/EditorLayout.h"

#include <juce_events/juce_events.h>

// The SDK's headers shadow members and convert signs, which this project's warnings report.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wconversion"
#include <pluginterfaces/base/iupdatehandler.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstplugview.h>
#include <pluginterfaces/vst/ivstunits.h>
#if __has_include(<pluginterfaces/vst/ivstremapparamid.h>)
 #include <pluginterfaces/vst/ivstremapparamid.h>
 #define TARSEL_SDK_HAS_REMAP_PARAM_ID 1
#endif
#pragma GCC diagnostic pop

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace Vst3Module
{
    using namespace Steinberg;

    namespace
    {
        bool sameId (const void* a, const void* b)
        {
            return a != nullptr && b != nullptr && std::memcmp (a, b, sizeof (TUID)) == 0;
        }

        /** The framework's object behind one of its interfaces, or null where it has none. Each
            holds one reference.
        */
        template <typename Interface>
        Interface* frameworkInterface (FUnknown* object, const TUID iid)
        {
            void* found = nullptr;

            if (object->queryInterface (iid, &found) != kResultOk)
                return nullptr;

            return static_cast<Interface*> (found);
        }

        template <typename Interface>
        void releaseInterface (Interface*& pointer)
        {
            if (pointer != nullptr)
                pointer->release();

            pointer = nullptr;
        }

        /** Another reference to one of the proxy's own interfaces, for queryInterface. */
        template <typename Interface, typename Object>
        tresult answerWith (Object* object, void** result)
        {
            object->addRef();
            *result = static_cast<Interface*> (object);
            return kResultOk;
        }

        //==========================================================================================
        /** The editor view a host sees. Its size is the one the host's window has as far as the
            view was told: the first it reported, then each the host gave with onSize.
        */
        class View final : public IPlugView,
                           public IPlugViewContentScaleSupport,
                           public Vst::IParameterFinder
        {
        public:
            /** Takes over the one reference to the framework's view that the caller holds. */
            explicit View (IPlugView* frameworkView)
                : framework (frameworkView),
                  frameworkScale (frameworkInterface<IPlugViewContentScaleSupport> (frameworkView, IPlugViewContentScaleSupport_iid)),
                  frameworkFinder (frameworkInterface<Vst::IParameterFinder> (frameworkView, Vst::IParameterFinder_iid))
            {
                settler.emplace (*this);
            }

            friend class Vst3Module::References;  // deletes it with its last reference

            ~View()
            {
                settler.reset();  // no settling once the framework's view is let go
                releaseInterface (frameworkFinder);
                releaseInterface (frameworkScale);
                releaseInterface (framework);
            }

            tresult PLUGIN_API queryInterface (const TUID queried, void** result) override
            {
                if (result == nullptr)
                    return kInvalidArgument;

                if (sameId (queried, IPlugView_iid) || sameId (queried, FUnknown_iid))
                    return answerWith<IPlugView> (this, result);

                if (sameId (queried, IPlugViewContentScaleSupport_iid) && frameworkScale != nullptr)
                    return answerWith<IPlugViewContentScaleSupport> (this, result);

                if (sameId (queried, Vst::IParameterFinder_iid) && frameworkFinder != nullptr)
                    return answerWith<Vst::IParameterFinder> (this, result);

                *result = nullptr;
                return kNoInterface;
            }

            uint32 PLUGIN_API addRef() override { return references.add(); }
            uint32 PLUGIN_API release() override { return references.release (this); }

            //==========================================================================================
            tresult PLUGIN_API isPlatformTypeSupported (FIDString type) override { return framework->isPlatformTypeSupported (type); }

            tresult PLUGIN_API attached (void* parent, FIDString type) override
            {
                const Call call (*this);
                const auto status = framework->attached (parent, type);
                isAttached = status == kResultTrue;
                return status;
            }

            tresult PLUGIN_API removed() override
            {
                settler->cancelPendingUpdate();
                const Call call (*this);
                const auto status = framework->removed();
                isAttached = false;

                // A frame the host took away while the view was attached is taken from the
                // framework's view now, after it has let go of the host's run loop.
                if (hostFrame == nullptr)
                    framework->setFrame (nullptr);

#if SMTG_OS_LINUX
                hostRunLoop = nullptr;
#endif
                return status;
            }

            tresult PLUGIN_API onWheel (float distance) override { return framework->onWheel (distance); }
            tresult PLUGIN_API onKeyDown (char16 key, int16 keyCode, int16 modifiers) override { return framework->onKeyDown (key, keyCode, modifiers); }
            tresult PLUGIN_API onKeyUp (char16 key, int16 keyCode, int16 modifiers) override { return framework->onKeyUp (key, keyCode, modifiers); }
            tresult PLUGIN_API onFocus (TBool state) override { return framework->onFocus (state); }
            tresult PLUGIN_API canResize() override
            {
                if (! Editor::hostMaySizeTheWindow (juce::AudioProcessor::wrapperType_VST3, juce::PluginHostType().type))
                    return kResultFalse;

                return framework->canResize();
            }

            /** The size the host last gave, until the host gives another: also while the view asks
                for a new one.
            */
            tresult PLUGIN_API getSize (ViewRect* size) override
            {
                if (size == nullptr)
                    return kInvalidArgument;

                if (! windowSize.has_value())
                {
                    const auto status = framework->getSize (size);

                    if (status == kResultTrue)
                        windowSize = *size;

                    return status;
                }

                *size = *windowSize;
                return kResultTrue;
            }

            tresult PLUGIN_API onSize (ViewRect* newSize) override
            {
                if (newSize == nullptr)
                    return kInvalidArgument;

                windowSize = *newSize;
                toldSize = true;
                unanswered = false;
                fittingScale = scale;
                const Call call (*this);
                return framework->onSize (newSize);
            }

            /** Hosts that follow the SDK's sample take the frame away before they call removed().
                The framework's view lets go of the host's run loop in removed(), through its frame
                (JUCE 7.0.5 asserts, and keeps the run loop, without one), so it keeps the frame until
                then, and the frame still knows the host's run loop.
            */
            tresult PLUGIN_API setFrame (IPlugFrame* frame) override
            {
                hostFrame = frame;

#if SMTG_OS_LINUX
                if (frame != nullptr)
                {
                    // As the framework's view asks for it; it keeps no reference either.
                    void* loop = nullptr;
                    hostRunLoop = frame->queryInterface (Linux::IRunLoop_iid, &loop) == kResultOk ? static_cast<Linux::IRunLoop*> (loop) : nullptr;
                }
#endif

                if (frame == nullptr && isAttached)
                    return kResultTrue;

                return framework->setFrame (frame != nullptr ? &ownFrame : nullptr);
            }

            /** A window dragged by one edge keeps its proportions from that edge: the dimension
                that changed more, relative to the window's size, leads and the other follows, then
                the framework's check applies the limits. (The framework's own check let the
                width lead whenever the window grew taller, so a drag of the bottom edge alone could
                only shrink it.)
            */
            tresult PLUGIN_API checkSizeConstraint (ViewRect* rect) override
            {
                if (rect == nullptr)
                    return kInvalidArgument;

                if (windowSize.has_value())
                    followTheMovedEdge (*rect, *windowSize);

                return framework->checkSizeConstraint (rect);
            }

            /** The scale stays the host's; where the editor's size at it would not fit the screen,
                its size gives way (the editor's limits say how far the screen allows). A view that
                is attached asks the host for the size, within the limits; before that, the
                framework's view takes it at once, and the host learns it when the view asks.
            */
            tresult PLUGIN_API setContentScaleFactor (ScaleFactor factor) override
            {
                scale = factor;
                const Call call (*this);
                const auto status = frameworkScale->setContentScaleFactor (factor);

                if (! isAttached)
                    if (const auto allowed = withinLimits())
                        fitTo (*allowed);

                return status;
            }

            tresult PLUGIN_API findParameter (int32 xPos, int32 yPos, Vst::ParamID& resultTag) override
            {
                return frameworkFinder->findParameter (xPos, yPos, resultTag);
            }

        private:
            /** What the framework's view holds as its frame: the host's, with the proxy named as
                the view that asks. Any other interface (the run loop on Linux) is the host's frame's.
            */
            class Frame final : public IPlugFrame
            {
            public:
                explicit Frame (View& v) : view (v) {}

                tresult PLUGIN_API queryInterface (const TUID queried, void** result) override
                {
                    if (result == nullptr)
                        return kInvalidArgument;

                    if (sameId (queried, IPlugFrame_iid) || sameId (queried, FUnknown_iid))
                        return answerWith<IPlugFrame> (this, result);

                    if (view.hostFrame != nullptr)
                        return view.hostFrame->queryInterface (queried, result);

#if SMTG_OS_LINUX
                    if (sameId (queried, Linux::IRunLoop_iid) && view.hostRunLoop != nullptr)
                    {
                        *result = view.hostRunLoop;
                        return kResultOk;
                    }
#endif

                    *result = nullptr;
                    return kNoInterface;
                }

                // The frame lives as long as its view.
                uint32 PLUGIN_API addRef() override { return view.addRef(); }
                uint32 PLUGIN_API release() override { return view.release(); }

                tresult PLUGIN_API resizeView (IPlugView*, ViewRect* newSize) override
                {
                    return view.askHostToResize (newSize);
                }

            private:
                View& view;
            };

            /** One of the host's calls, during which the framework's view may ask for sizes: once
                the host's answers are all in, the view settles.
            */
            struct Call
            {
                explicit Call (View& v) : view (v) { ++view.callDepth; }

                ~Call()
                {
                    if (--view.callDepth == 0 && view.unanswered)
                        view.settle();
                }

                View& view;
            };

            struct Settler final : juce::AsyncUpdater
            {
                explicit Settler (View& v) : view (v) {}
                void handleAsyncUpdate() override { view.settle(); }
                View& view;
            };

            tresult askHostToResize (ViewRect* newSize)
            {
                if (hostFrame == nullptr || newSize == nullptr)
                    return kResultFalse;

                // The framework keeps the editor's size in units when the scale changes (JUCE 7.0.5
                // even beyond its limits), so the host is asked for no more than they allow, and
                // the framework's editor, which takes no size from the host while it asks, is fitted
                // to the window afterwards.
                auto asked = *newSize;
                const auto limited = withinLimits (asked);

                if (limited.has_value())
                    asked = *limited;

                toldSize = false;
                ++callDepth;
                const auto status = hostFrame->resizeView (this, &asked);
                --callDepth;

                // Asked from the framework's own events (the corner handle), the view settles when
                // they are done; asked during one of the host's calls, when that returns.
                if (! toldSize || limited.has_value())
                {
                    unanswered = true;

                    if (callDepth == 0)
                        settler->triggerAsyncUpdate();
                }

                return status;
            }

            /** Where the host kept its window's size, the framework's editor is put back to it: a
                consistent editor of the old size rather than a new one cut off by the window.
            */
            void settle()
            {
                if (! unanswered || callDepth > 0 || ! windowSize.has_value())
                    return;

                // Given whatever size the framework's view reports: one that keeps the SDK's order
                // itself (JUCE 8) reports the window's size until it is told another.
                unanswered = false;
                ++callDepth;  // what the framework asks meanwhile is answered by the sizes given here
                fitToWindow();
                ViewRect shown {};

                // A framework that keeps its editor within the editor's limits (JUCE 8) cannot fit
                // it to a window kept at the old size after a larger content scale: the editor then
                // goes back to the last scale at which it fitted the window, and to the window's size.
                // (Within a pixel or two is a fit: the editor's size in units is rounded.)
                if (framework->getSize (&shown) == kResultTrue
                    && (std::abs (shown.getWidth() - windowSize->getWidth()) > roundingPx || std::abs (shown.getHeight() - windowSize->getHeight()) > roundingPx)
                    && frameworkScale != nullptr && scale != fittingScale)
                {
                    scale = fittingScale;
                    frameworkScale->setContentScaleFactor (scale);
                    fitToWindow();
                }

                fittingScale = scale;
                unanswered = false;
                --callDepth;
            }

            void fitToWindow() { fitTo (*windowSize); }

            /** The framework's view lays its editor out only when its own size changes, so it is
                given another for a moment.
            */
            void fitTo (ViewRect size)
            {
                auto aside = size;
                aside.right += 1;
                framework->onSize (&aside);
                framework->onSize (&size);
            }

            /** A size smaller than the one given (by default the framework's view's own) that the
                editor's limits allow, where they allow only a smaller one. (The framework's check
                rounds the proportions its own way, to within a pixel or two of a size its editor
                takes: that is no smaller.)
            */
            std::optional<ViewRect> withinLimits (std::optional<ViewRect> size = {})
            {
                ViewRect given {};

                if (size.has_value())
                    given = *size;
                else if (framework->getSize (&given) != kResultTrue)
                    return {};

                auto allowed = given;

                if (framework->checkSizeConstraint (&allowed) != kResultTrue
                    || (allowed.getWidth() >= given.getWidth() - roundingPx && allowed.getHeight() >= given.getHeight() - roundingPx))
                    return {};

                return allowed;
            }

            static constexpr int roundingPx = 2;

            static void followTheMovedEdge (ViewRect& rect, const ViewRect& now)
            {
                const auto widthChange = std::abs (rect.getWidth() - now.getWidth()) / (double) juce::jmax (1, now.getWidth());
                const auto heightChange = std::abs (rect.getHeight() - now.getHeight()) / (double) juce::jmax (1, now.getHeight());

                if (heightChange > widthChange)
                    rect.right = rect.left + juce::roundToInt (rect.getHeight() * EditorLayout::aspectRatio);
                else
                    rect.bottom = rect.top + juce::roundToInt (rect.getWidth() / EditorLayout::aspectRatio);
            }

            References references;
            IPlugView* framework;
            IPlugViewContentScaleSupport* frameworkScale;
            Vst::IParameterFinder* frameworkFinder;

            Frame ownFrame { *this };
            IPlugFrame* hostFrame = nullptr;
            bool isAttached = false;
#if SMTG_OS_LINUX
            Linux::IRunLoop* hostRunLoop = nullptr;
#endif

            std::optional<ViewRect> windowSize;
            bool toldSize = false, unanswered = false;

            // The content scale the framework's view has, and the last at which its editor fitted
            // the window the host gave.
            ScaleFactor scale = 1.0f, fittingScale = 1.0f;
            int callDepth = 0;
            std::optional<Settler> settler;
        };

        //==========================================================================================
        /** The edit controller a host sees: every interface of the framework's, each leading back
            to the proxy, and its views behind View. The framework's own component finds the
            framework's controller through the controller's class ID, as the framework asks.
        */
        class Controller final : public Vst::IEditController,
                                 public Vst::IEditController2,
                                 public Vst::IConnectionPoint,
                                 public Vst::IMidiMapping,
                                 public Vst::IUnitInfo,
                                 public Vst::ChannelContext::IInfoListener,
#if TARSEL_SDK_HAS_REMAP_PARAM_ID
                                 public Vst::IRemapParamID,
#endif
                                 public IDependent
        {
        public:
            /** Takes over the one reference to the framework's controller that the caller holds. */
            Controller (Vst::IEditController* frameworkController, const TUID controllerClassId)
                : framework (frameworkController),
                  framework2 (frameworkInterface<Vst::IEditController2> (frameworkController, Vst::IEditController2_iid)),
                  connection (frameworkInterface<Vst::IConnectionPoint> (frameworkController, Vst::IConnectionPoint_iid)),
                  midiMapping (frameworkInterface<Vst::IMidiMapping> (frameworkController, Vst::IMidiMapping_iid)),
                  unitInfo (frameworkInterface<Vst::IUnitInfo> (frameworkController, Vst::IUnitInfo_iid)),
                  infoListener (frameworkInterface<Vst::ChannelContext::IInfoListener> (frameworkController, Vst::ChannelContext::IInfoListener_iid)),
#if TARSEL_SDK_HAS_REMAP_PARAM_ID
                  remapParamId (frameworkInterface<Vst::IRemapParamID> (frameworkController, Vst::IRemapParamID_iid)),
#endif
                  dependent (frameworkInterface<IDependent> (frameworkController, IDependent_iid))
            {
                std::memcpy (classId, controllerClassId, sizeof (TUID));
            }

            friend class Vst3Module::References;  // deletes it with its last reference

            ~Controller()
            {
                releaseInterface (dependent);
#if TARSEL_SDK_HAS_REMAP_PARAM_ID
                releaseInterface (remapParamId);
#endif
                releaseInterface (infoListener);
                releaseInterface (unitInfo);
                releaseInterface (midiMapping);
                releaseInterface (connection);
                releaseInterface (framework2);
                releaseInterface (framework);
            }

            tresult PLUGIN_API queryInterface (const TUID queried, void** result) override
            {
                if (result == nullptr)
                    return kInvalidArgument;

                if (sameId (queried, Vst::IEditController_iid) || sameId (queried, IPluginBase_iid) || sameId (queried, FUnknown_iid))
                    return answerWith<Vst::IEditController> (this, result);

                if (sameId (queried, Vst::IEditController2_iid) && framework2 != nullptr)
                    return answerWith<Vst::IEditController2> (this, result);

                if (sameId (queried, Vst::IConnectionPoint_iid) && connection != nullptr)
                    return answerWith<Vst::IConnectionPoint> (this, result);

                if (sameId (queried, Vst::IMidiMapping_iid) && midiMapping != nullptr)
                    return answerWith<Vst::IMidiMapping> (this, result);

                if (sameId (queried, Vst::IUnitInfo_iid) && unitInfo != nullptr)
                    return answerWith<Vst::IUnitInfo> (this, result);

                if (sameId (queried, Vst::ChannelContext::IInfoListener_iid) && infoListener != nullptr)
                    return answerWith<Vst::ChannelContext::IInfoListener> (this, result);

#if TARSEL_SDK_HAS_REMAP_PARAM_ID
                if (sameId (queried, Vst::IRemapParamID_iid) && remapParamId != nullptr)
                    return answerWith<Vst::IRemapParamID> (this, result);
#endif

                if (sameId (queried, IDependent_iid) && dependent != nullptr)
                    return answerWith<IDependent> (this, result);

                // The framework's component asks its peer for the framework's controller by this ID.
                if (sameId (queried, classId))
                    return framework->queryInterface (queried, result);

                *result = nullptr;
                return kNoInterface;
            }

            uint32 PLUGIN_API addRef() override { return references.add(); }
            uint32 PLUGIN_API release() override { return references.release (this); }

            //==========================================================================================
            tresult PLUGIN_API initialize (FUnknown* context) override { return framework->initialize (context); }
            tresult PLUGIN_API terminate() override { return framework->terminate(); }

            tresult PLUGIN_API setComponentState (IBStream* state) override { return framework->setComponentState (state); }
            tresult PLUGIN_API setState (IBStream* state) override { return framework->setState (state); }
            tresult PLUGIN_API getState (IBStream* state) override { return framework->getState (state); }
            int32 PLUGIN_API getParameterCount() override { return framework->getParameterCount(); }
            tresult PLUGIN_API getParameterInfo (int32 index, Vst::ParameterInfo& info) override { return framework->getParameterInfo (index, info); }

            tresult PLUGIN_API getParamStringByValue (Vst::ParamID id, Vst::ParamValue normalised, Vst::String128 string) override
            {
                return framework->getParamStringByValue (id, normalised, string);
            }

            tresult PLUGIN_API getParamValueByString (Vst::ParamID id, Vst::TChar* string, Vst::ParamValue& normalised) override
            {
                return framework->getParamValueByString (id, string, normalised);
            }

            Vst::ParamValue PLUGIN_API normalizedParamToPlain (Vst::ParamID id, Vst::ParamValue normalised) override { return framework->normalizedParamToPlain (id, normalised); }
            Vst::ParamValue PLUGIN_API plainParamToNormalized (Vst::ParamID id, Vst::ParamValue plain) override { return framework->plainParamToNormalized (id, plain); }
            Vst::ParamValue PLUGIN_API getParamNormalized (Vst::ParamID id) override { return framework->getParamNormalized (id); }
            tresult PLUGIN_API setParamNormalized (Vst::ParamID id, Vst::ParamValue normalised) override { return framework->setParamNormalized (id, normalised); }
            tresult PLUGIN_API setComponentHandler (Vst::IComponentHandler* handler) override { return framework->setComponentHandler (handler); }

            IPlugView* PLUGIN_API createView (FIDString name) override
            {
                auto* view = framework->createView (name);
                return view != nullptr ? new View (view) : nullptr;
            }

            //==========================================================================================
            tresult PLUGIN_API setKnobMode (Vst::KnobMode mode) override { return framework2->setKnobMode (mode); }
            tresult PLUGIN_API openHelp (TBool onlyCheck) override { return framework2->openHelp (onlyCheck); }
            tresult PLUGIN_API openAboutBox (TBool onlyCheck) override { return framework2->openAboutBox (onlyCheck); }

            tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override { return connection->connect (other); }
            tresult PLUGIN_API disconnect (Vst::IConnectionPoint* other) override { return connection->disconnect (other); }
            tresult PLUGIN_API notify (Vst::IMessage* message) override { return connection->notify (message); }

            tresult PLUGIN_API getMidiControllerAssignment (int32 busIndex, int16 channel, Vst::CtrlNumber number, Vst::ParamID& id) override
            {
                return midiMapping->getMidiControllerAssignment (busIndex, channel, number, id);
            }

            int32 PLUGIN_API getUnitCount() override { return unitInfo->getUnitCount(); }
            tresult PLUGIN_API getUnitInfo (int32 index, Vst::UnitInfo& info) override { return unitInfo->getUnitInfo (index, info); }
            int32 PLUGIN_API getProgramListCount() override { return unitInfo->getProgramListCount(); }
            tresult PLUGIN_API getProgramListInfo (int32 index, Vst::ProgramListInfo& info) override { return unitInfo->getProgramListInfo (index, info); }

            tresult PLUGIN_API getProgramName (Vst::ProgramListID list, int32 program, Vst::String128 name) override
            {
                return unitInfo->getProgramName (list, program, name);
            }

            tresult PLUGIN_API getProgramInfo (Vst::ProgramListID list, int32 program, Vst::CString attribute, Vst::String128 value) override
            {
                return unitInfo->getProgramInfo (list, program, attribute, value);
            }

            tresult PLUGIN_API hasProgramPitchNames (Vst::ProgramListID list, int32 program) override { return unitInfo->hasProgramPitchNames (list, program); }

            tresult PLUGIN_API getProgramPitchName (Vst::ProgramListID list, int32 program, int16 pitch, Vst::String128 name) override
            {
                return unitInfo->getProgramPitchName (list, program, pitch, name);
            }

            Vst::UnitID PLUGIN_API getSelectedUnit() override { return unitInfo->getSelectedUnit(); }
            tresult PLUGIN_API selectUnit (Vst::UnitID unit) override { return unitInfo->selectUnit (unit); }

            tresult PLUGIN_API getUnitByBus (Vst::MediaType type, Vst::BusDirection direction, int32 bus, int32 channel, Vst::UnitID& unit) override
            {
                return unitInfo->getUnitByBus (type, direction, bus, channel, unit);
            }

            tresult PLUGIN_API setUnitProgramData (int32 listOrUnit, int32 program, IBStream* data) override
            {
                return unitInfo->setUnitProgramData (listOrUnit, program, data);
            }

            tresult PLUGIN_API setChannelContextInfos (Vst::IAttributeList* list) override { return infoListener->setChannelContextInfos (list); }

#if TARSEL_SDK_HAS_REMAP_PARAM_ID
            tresult PLUGIN_API getCompatibleParamID (const TUID replaced, Vst::ParamID oldId, Vst::ParamID& newId) override
            {
                return remapParamId->getCompatibleParamID (replaced, oldId, newId);
            }
#endif

            void PLUGIN_API update (FUnknown* changed, int32 message) override
            {
                dependent->update (changed, message);
            }

        private:
            References references;
            TUID classId {};

            Vst::IEditController* framework;
            Vst::IEditController2* framework2;
            Vst::IConnectionPoint* connection;
            Vst::IMidiMapping* midiMapping;
            Vst::IUnitInfo* unitInfo;
            Vst::ChannelContext::IInfoListener* infoListener;
#if TARSEL_SDK_HAS_REMAP_PARAM_ID
            Vst::IRemapParamID* remapParamId;
#endif
            IDependent* dependent;
        };

        /** Whether a class of the framework's factory is its edit controller. */
        bool isControllerClass (IPluginFactory& factory, FIDString classId)
        {
            for (int32 i = 0; i < factory.countClasses(); ++i)
            {
                PClassInfo info {};

                if (factory.getClassInfo (i, &info) == kResultOk && sameId (info.cid, classId))
                    return std::strcmp (info.category, kVstComponentControllerClass) == 0;
            }

            return false;
        }
    }

    tresult createFrameworkInstance (IPluginFactory& framework, FIDString classId, FIDString interfaceId, void** result)
    {
        if (classId == nullptr || ! isControllerClass (framework, classId))
            return framework.createInstance (classId, interfaceId, result);

        if (result == nullptr || interfaceId == nullptr)
            return kInvalidArgument;

        *result = nullptr;
        Vst::IEditController* frameworkController = nullptr;
        const auto created = framework.createInstance (classId, Vst::IEditController_iid, reinterpret_cast<void**> (&frameworkController));

        if (created != kResultOk || frameworkController == nullptr)
            return created != kResultOk ? created : kNoInterface;

        auto* controller = new Controller (frameworkController, reinterpret_cast<const char*> (classId));
        const auto status = controller->queryInterface (interfaceId, result);
        controller->release();
        return status;
    }
}
