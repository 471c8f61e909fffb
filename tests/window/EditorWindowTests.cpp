// The plug-in's editor opened through the VST3 interface in a real X window, as a DAW opens it: on a
// private Xvfb display that the test starts itself, resized, closed, reopened and photographed.
#include <host/BuiltBundle.h>
#include <windowrig/WindowRig.h>

#include <gtest/gtest.h>

using namespace windowrig;

/** The plug-in loaded through VST3 on the private display. Whatever a test does with its editor, no
    parameter may have moved at the end.
*/
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (useVirtualDisplay()) << "Xvfb did not start";

        plugin = loadBuiltBundle (48000.0, 480);
        ASSERT_NE (plugin, nullptr);
        before = parameterValues (*plugin);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            EXPECT_EQ (parameterValues (*plugin), before);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::vector<float> before;
};

TEST_F (EditorWindow, OpensResizesClosesAndReopensUnderX)
{
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 1100);
        EXPECT_EQ (editor->getHeight(), 480);

        HostWindow window (*editor);
        EXPECT_TRUE (showsFaceplate (waitForFaceplate (*editor, 1.0f), 1.0f)) << "faceplate never appeared";

        // The host asks for sizes; the plug-in's limits and fixed ratio decide.
        struct Request { int width, height; juce::Rectangle<int> expected; };
        const Request requests[] = {
            { 3000, 1400, { 1650, 720 } },
            { 400, 300,   { 880, 384 } },
        };

        for (const auto& r : requests)
        {
            editor->setSize (r.width, r.height);
            pumpMessages (300);
            EXPECT_EQ (editor->getLocalBounds(), r.expected) << "asked for " << r.width << "x" << r.height;
        }

        editor->setSize (1650, 720);
        EXPECT_TRUE (showsFaceplate (waitForFaceplate (*editor, 1.5f), 1.5f)) << "faceplate not redrawn at 1650x720";

        closeEditor (window, editor);
    }

    std::unique_ptr<juce::AudioProcessorEditor> reopened (plugin->createEditorIfNeeded());
    ASSERT_NE (reopened, nullptr);
    HostWindow window (*reopened);
    const auto shot = waitForFaceplate (*reopened, (float) reopened->getWidth() / 1100.0f);
    EXPECT_TRUE (showsFaceplate (shot, (float) reopened->getWidth() / 1100.0f)) << "faceplate missing after reopening";

    const auto file = juce::File (TARSEL_SCREENSHOT_DIR).getChildFile ("editor-window.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out)) << file.getFullPathName();
    std::cout << "screenshot: " << file.getFullPathName() << " (" << shot.getWidth() << "x" << shot.getHeight()
              << "), X errors ignored: " << xErrors << "\n";

    closeEditor (window, reopened);
}

TEST_F (EditorWindow, OpenedResizedAndClosedRepeatedlyWhileAudioRuns)
{
    PacedAudio audio (*plugin);
    juce::Random random (8);
    int distinctMeterPictures = 0;

    for (int cycle = 0; cycle < 4; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        HostWindow window (*editor);

        for (int resize = 0; resize < 3; ++resize)
        {
            editor->setSize (880 + random.nextInt (771), 384 + random.nextInt (337));
            pumpMessages (100);
            EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1100.0 / 480.0, 0.01);
        }

        // The needle follows the swinging level: the meter's face looks different over time.
        const auto scale = (float) editor->getWidth() / 1100.0f;
        ASSERT_TRUE (showsFaceplate (waitForFaceplate (*editor, scale), scale)) << "cycle " << cycle;
        const auto meterArea = juce::Rectangle<float> (400, 128, 300, 122).transformedBy (juce::AffineTransform::scale (scale))
                                   .toNearestInt() + editor->getScreenPosition();
        juce::Image first = grabScreen (meterArea), last;

        for (int look = 0; look < 6; ++look)
        {
            pumpMessages (150);
            last = grabScreen (meterArea);

            if (! std::equal (juce::Image::BitmapData (first, juce::Image::BitmapData::readOnly).data,
                              juce::Image::BitmapData (first, juce::Image::BitmapData::readOnly).data
                                  + first.getWidth() * first.getHeight() * 3,
                              juce::Image::BitmapData (last, juce::Image::BitmapData::readOnly).data))
            {
                ++distinctMeterPictures;
                break;
            }
        }

        closeEditor (window, editor);
    }

    EXPECT_EQ (distinctMeterPictures, 4) << "the needle did not move while the editor was open";
    EXPECT_EQ (audio.badSamples.load(), 0);
}
