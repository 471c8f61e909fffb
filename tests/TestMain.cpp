// GoogleTest entry point that owns JUCE's lifetime, so processors, value-tree states, timers and
// editors work inside the tests as they do in a host, and that names the typeface they draw in.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    class JuceEnvironment final : public ::testing::Environment
    {
    public:
        void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { juce.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    };
}

int main (int argc, char** argv)
{
#if JUCE_LINUX || JUCE_BSD
    // Here the framework draws the default sans-serif in the first of several typefaces that it
    // finds installed, so pictures and menu positions would depend on the machine's fonts. The
    // tests let it see only the DejaVu typefaces (fonts-dejavu-core, which scripts/install-deps.sh
    // installs), and so draw in DejaVu Sans, in this process and in every bundle it loads.
    setenv ("JUCE_FONT_PATH", "/usr/share/fonts/truetype/dejavu", 1);
#endif

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
