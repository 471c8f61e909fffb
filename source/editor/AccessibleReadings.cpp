// The faceplate's painted readings as read-only elements for a screen reader.
#include "AccessibleReadings.h"

#include "MeterFeed.h"

namespace
{
    // Presents the painted readings to a screen reader as read-only text. follow thins out the
    // ticks it is called at and formats the three values; show stores a text that has changed and
    // announces it. The text lives only in the element: Value holds a reference and reads it when
    // asked, so there is no second copy to keep in step. The element owns its handler and so
    // outlives that reference.
    class ReadingAccessibility final : public juce::AccessibilityHandler
    {
    public:
        explicit ReadingAccessibility (ReadingElement& element)
            : juce::AccessibilityHandler (element, juce::AccessibilityRole::staticText, {}, { std::make_unique<Value> (element) })
        {
        }

        // It has no area: without this a screen reader would take it for hidden.
        juce::AccessibleState getCurrentState() const override
        {
            return juce::AccessibilityHandler::getCurrentState().withAccessibleOffscreen();
        }

    private:
        class Value final : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit Value (const ReadingElement& e) : element (e) {}

            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override { return element.getValueText(); }
            void setValueAsString (const juce::String&) override {}

        private:
            const ReadingElement& element;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Value)
        };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadingAccessibility)
    };
}

ReadingElement::ReadingElement (const juce::String& title)
{
    setTitle (title);
    setInterceptsMouseClicks (false, false);
}

void ReadingElement::show (const juce::String& newText)
{
    if (newText == valueText)
        return;

    // Stored before the event goes out, since a listener may ask for the value at once. Without a
    // handler the text simply waits here until one reads it.
    valueText = newText;

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

std::unique_ptr<juce::AccessibilityHandler> ReadingElement::createAccessibilityHandler()
{
    return std::make_unique<ReadingAccessibility> (*this);
}

//==================================================================================================
AccessibleReadings::AccessibleReadings (int ticksPerSecond)
    : ticksPerUpdate (juce::jmax (1, (ticksPerSecond + updatesPerSecond - 1) / updatesPerSecond))
{
    // Gives the elements a text before the first tick: ticksToUpdate starts at 0, so this call
    // passes the countdown.
    follow (0.0f, 0.0f, 0.0f);
}

void AccessibleReadings::follow (float gainReductionDb, float inputPeak, float outputPeak)
{
    // At 30 ticks a second ticksPerUpdate is (30 + 3) / 4 = 8: seven calls return here and the
    // eighth updates, 3.75 times a second. Rounding up keeps the rate within updatesPerSecond.
    if (--ticksToUpdate > 0)
        return;

    ticksToUpdate = ticksPerUpdate;
    gainReduction.show (gainReductionText (gainReductionDb));
    inputLevel.show (inputText (inputPeak));
    outputLevel.show (outputText (outputPeak));
}

juce::String AccessibleReadings::gainReductionText (float gainReductionDb)
{
    // Written so that a reading that is not a number reads as none, as the needle rests.
    return juce::String (gainReductionDb > 0.0f ? gainReductionDb : 0.0f, 1) + " dB";
}

juce::String AccessibleReadings::inputText (float inputPeak)
{
    return MeterFeed::levelReadout ({}, inputPeak);
}

juce::String AccessibleReadings::outputText (float outputPeak)
{
    return MeterFeed::levelReadout ({}, outputPeak) + (MeterFeed::overLampLit (outputPeak) ? ", over" : "");
}
