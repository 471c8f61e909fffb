// The faceplate's painted readings (the gain reduction and the input and output levels) as read-only
// elements for a screen reader, updated a few times a second.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** One painted reading as a screen reader sees it: static text with a title and a read-only value.
    It draws nothing and covers no area (the faceplate paints the reading, and the editor's ticks
    repaint only the faceplate), so a screen reader is told it is there although it has no size.
*/
class ReadingElement final : public juce::Component
{
public:
    explicit ReadingElement (const juce::String& title);

    /** The value's text; a screen reader listening is told when it changes. */
    void show (const juce::String& valueText);
    const juce::String& getValueText() const noexcept { return valueText; }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::String valueText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReadingElement)
};

/** The three readings, following what the faceplate shows at no more than updatesPerSecond, so
    that a screen reader is not told of every tick's change.
*/
class AccessibleReadings final
{
public:
    static constexpr int updatesPerSecond = 4;

    /** For a display that shows new readings ticksPerSecond times a second. */
    explicit AccessibleReadings (int ticksPerSecond);

    /** At every tick, with what the faceplate shows: the needle's gain reduction and the peaks. */
    void follow (float gainReductionDb, float inputPeak, float outputPeak);

    /** The value texts as the faceplate shows them: "6.5 dB", "-6.0 dBFS", "0.0 dBFS, over". */
    static juce::String gainReductionText (float gainReductionDb);
    static juce::String inputText (float inputPeak);
    static juce::String outputText (float outputPeak);

    ReadingElement gainReduction { "Gain reduction" }, inputLevel { "Input level" }, outputLevel { "Output level" };

    std::array<ReadingElement*, 3> all() noexcept { return { &gainReduction, &inputLevel, &outputLevel }; }

private:
    const int ticksPerUpdate;
    int ticksToUpdate = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccessibleReadings)
};
