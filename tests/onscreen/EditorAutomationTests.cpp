// The editor open in a real window while another thread moves every parameter a thousand times and
// audio runs, as a validator's editor automation does, in either format; with the preset menu open,
// and the editor closed under it and opened again while the automation goes on.
#include <host/BuiltBundle.h>
#include <windowrig/FakeInput.h>

#include <gtest/gtest.h>

using namespace windowrig;

namespace
{
    /** Every parameter of the host's side set to random values from a thread of its own, a
        little apart as a validator sets them, until the test has seen enough of it.
    */
    struct Automation
    {
        explicit Automation (juce::AudioProcessor& p) : plugin (p)
        {
            thread = std::thread ([this] {
                juce::Random random (29);

                while (! stop)
                {
                    for (auto* parameter : plugin.getParameters())
                        parameter->setValue (random.nextFloat());

                    ++done;
                    std::this_thread::sleep_for (std::chrono::microseconds (500));
                }
            });
        }

        ~Automation()
        {
            stop = true;
            thread.join();
        }

        static constexpr int rounds = 1000;
        juce::AudioProcessor& plugin;
        std::atomic<bool> stop { false };
        std::atomic<int> done { 0 };
        std::thread thread;
    };
}

class EditorUnderAutomation : public ::testing::TestWithParam<const char*>
{
};

TEST_P (EditorUnderAutomation, EveryParameterAThousandTimesFromAnotherThreadWhileTheMenuOpensAndTheEditorCloses)
{
    ASSERT_TRUE (useVirtualDisplay()) << "Xvfb did not start";
    FakeInput input;
    ASSERT_TRUE (input.works()) << "no XTEST on the private display";

    auto plugin = loadBuilt (GetParam(), 48000.0, PacedAudio::blockSize);
    ASSERT_NE (plugin, nullptr);
    PacedAudio audio (*plugin);
    Automation automation (*plugin);

    for (int opening = 0; opening < 3; ++opening)
    {
        SCOPED_TRACE ("opening " + juce::String (opening));
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        HostWindow window (*editor);
        const auto scale = (float) editor->getWidth() / 1100.0f;
        ASSERT_TRUE (showsFaceplate (waitForFaceplate (*editor, scale), scale));

        // The preset menu open over the faceplate: its first item's row, dark with light text, where
        // the panel is light (and the host's window black once the editor has gone). The first two
        // times the host closes the editor under it.
        const auto origin = editor->getScreenPosition();
        const auto firstItemRow = juce::Rectangle<int> (650, 80, 160, 14) + origin;
        const auto menuShown = [&] {
            const auto row = grabScreen (firstItemRow);
            auto brightest = 0.0f;

            for (int x = 0; x < row.getWidth(); ++x)
                for (int y = 0; y < row.getHeight(); ++y)
                    brightest = juce::jmax (brightest, row.getPixelAt (x, y).getPerceivedBrightness());

            return row.getPixelAt (row.getWidth() - 1, row.getHeight() / 2).getPerceivedBrightness() < 0.4f && brightest > 0.6f;
        };
        input.click (origin + juce::Point<int> (725, 57));
        EXPECT_TRUE (waitFor (menuShown)) << "the preset menu did not open";

        if (opening == 2)
        {
            input.key (XK_Escape);
            EXPECT_TRUE (waitFor ([&] { return ! menuShown(); })) << "Escape did not close the menu";
        }

        closeEditor (window, editor);
        EXPECT_TRUE (waitFor ([&] { return ! menuShown(); })) << "the menu outlived its editor";
    }

    EXPECT_TRUE (waitFor ([&] { return automation.done >= Automation::rounds; }, 60000));
    automation.stop = true;
    EXPECT_EQ (audio.badSamples.load(), 0);

    for (auto* parameter : plugin->getParameters())
        EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << parameter->getName (32);
}

INSTANTIATE_TEST_SUITE_P (Formats, EditorUnderAutomation, ::testing::Values (TARSEL_BUNDLE, TARSEL_LV2_BUNDLE),
                          [] (const auto& tested) { return std::string (juce::String (tested.param).endsWith (".lv2") ? "LV2" : "VST3"); });
