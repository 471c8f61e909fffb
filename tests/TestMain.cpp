// GoogleTest entry point that owns JUCE's lifetime, so processors, value-tree states, timers and
// editors work inside the tests as they do in a host.
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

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
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
