// The built VST3 module driven through its raw interfaces the way Ardour drives it: parameter
// points at chosen sample offsets inside a block, in the host's parameter queues. Each point takes
// effect at its own sample, as the engine run in parts at the points shows bit for bit, and the
// reference engine too (within the tolerance of gliding attack and release times where they move),
// and a session with automation gives the same output at any buffer size. JUCE's own VST3 hosting
// sends no points inside a block, so this test is its own host.
#include <rawvst3/RawVst3.h>

#include <demo/DemoSignal.h>
#include <processor/ParameterIds.h>
#include <reference/ReferenceEngine.h>

#include <pluginterfaces/vst/ivstunits.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    constexpr double sampleRateHz = 48000.0;
    constexpr int32 longestBlock = 4096;
    constexpr int numFrames = 4 * 48000;

    // While attack or release glides the engine holds its envelope coefficients for short spans
    // instead of taking every frame's own, which keeps its gain within 0.15 dB of the reference's
    // (tests/engine/ReferenceMatchTests.cpp says why, and why that is inaudible).
    constexpr double glideToleranceDb = 0.15;

    /** A setting a session's automation makes at a sample of the timeline. */
    struct Point
    {
        const char* id;
        juce::int64 frame;
        float plainValue;
    };

    /** The parameters' normalised values, from a processor of the same build's parameter set. */
    double normalisedOf (const Point& point)
    {
        static Tarsel ranges;
        return ranges.apvts.getParameter (point.id)->convertTo0to1 (point.plainValue);
    }

    //==============================================================================================
    /** The module started as a host starts it, stereo at 48 kHz, its parameters found by the
        controller's order, which is the host's.
    */
    struct Plugin
    {
        Plugin()
        {
            if (! instance.ready)
                return;

            const auto parameterIds = instance.parameterIds();

            for (size_t i = 0; i < parameterIds.size(); ++i)
            {
                ParameterInfo info {};
                instance.controller->getParameterInfo ((int32) i, info);
                titles[info.id] = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));

                if (i < ParameterIds::all.size())
                    ids[ParameterIds::all[i]] = parameterIds[i];
            }

            ready = true;
        }

        /** Processes the signal in host blocks of one size; each point goes into the queue of
            the block that holds its frame, at its offset there.
        */
        juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int blockSize, const std::vector<Point>& points)
        {
            auto output = input;

            for (int start = 0; start < input.getNumSamples(); start += blockSize)
            {
                const auto n = std::min (blockSize, input.getNumSamples() - start);
                rawvst3::Changes changes;

                for (const auto& point : points)
                    if (point.frame >= start && point.frame < start + n)
                        changes.add (ids.at (point.id), (int32) (point.frame - start), normalisedOf (point));

                float* in[] = { const_cast<float*> (input.getReadPointer (0, start)), const_cast<float*> (input.getReadPointer (1, start)) };
                float* out[] = { output.getWritePointer (0, start), output.getWritePointer (1, start) };
                EXPECT_EQ (instance.process (in, out, n, start, &changes), kResultOk) << "block at " << start;
            }

            return output;
        }

        rawvst3::Instance instance { TARSEL_BUNDLE, sampleRateHz, longestBlock };
        std::map<juce::String, ParamID> ids;
        std::map<ParamID, juce::String> titles;
        bool ready = false;
    };

    //==============================================================================================
    using Compress = void (*) (Tarsel&, juce::AudioBuffer<float>&, bool);

    void engine (Tarsel& processor, juce::AudioBuffer<float>& block, bool forceBypass) { processor.compressBlock (block, forceBypass); }

    void reference (Tarsel& processor, juce::AudioBuffer<float>& block, bool forceBypass)
    {
        ReferenceEngine::compressBlockWithEngineMath (processor, block, forceBypass);
    }

    /** The engine in process, or the reference, over the whole signal in parts: a part ends at
        every point's frame and every host block's end, and each point is set before the part it
        starts.
    */
    juce::AudioBuffer<float> inParts (Compress compress, const juce::AudioBuffer<float>& input, int blockSize, const std::vector<Point>& points)
    {
        Tarsel reference;
        reference.prepareToPlay (sampleRateHz, longestBlock);
        auto output = input;

        std::vector<juce::int64> cuts;
        for (juce::int64 end = blockSize; end < input.getNumSamples(); end += blockSize)
            cuts.push_back (end);
        for (const auto& point : points)
            cuts.push_back (point.frame);
        cuts.push_back (input.getNumSamples());
        std::sort (cuts.begin(), cuts.end());

        juce::int64 start = 0;

        for (const auto cut : cuts)
        {
            for (const auto& point : points)
                if (point.frame == start)
                    reference.apvts.getParameter (point.id)->setValueNotifyingHost ((float) normalisedOf (point));

            if (cut > start)
            {
                juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, (int) start, (int) (cut - start));
                compress (reference, part, false);
                start = cut;
            }
        }

        return output;
    }

    /** The largest difference of gain between two renders, in dB. */
    double largestDifferenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        auto largest = 0.0;

        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (const auto x = (double) a.getSample (ch, i), y = (double) b.getSample (ch, i); x != y)
                    largest = std::max (largest, std::abs (20.0 * std::log10 (std::abs (x / y))));

        return largest;
    }

    bool movesATime (const std::vector<Point>& points)
    {
        return std::any_of (points.begin(), points.end(), [] (const Point& point) {
            return juce::String (point.id) == ParameterIds::attack || juce::String (point.id) == ParameterIds::release;
        });
    }

    /** The first frame at which two renders differ in either channel, or -1. */
    juce::int64 firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < a.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (std::memcmp (a.getReadPointer (ch, i), b.getReadPointer (ch, i), sizeof (float)) != 0)
                    return i;

        return -1;
    }

    const juce::AudioBuffer<float>& programSignal()
    {
        static const auto signal = [] {
            auto demo = DemoSignal::generate<juce::AudioBuffer<float>> (sampleRateHz, 8.0, 2);
            juce::AudioBuffer<float> buffer (2, numFrames);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, demo, ch, 0, numFrames);
            return buffer;
        }();
        return signal;
    }

    struct PointCase
    {
        const char* name;
        int blockSize;
        std::vector<Point> points;  // in order of frame; those at frame 0 set where the run starts
    };

    /** A ramp sent as many points, several in each block. */
    std::vector<Point> makeupRamp (juce::int64 firstFrame, int numPoints, int spacing, float fromDb, float toDb)
    {
        std::vector<Point> ramp;

        for (int i = 0; i < numPoints; ++i)
            ramp.push_back ({ ParameterIds::makeup, firstFrame + i * spacing, fromDb + (toDb - fromDb) * (float) i / (float) (numPoints - 1) });

        return ramp;
    }

    const std::vector<PointCase>& pointCases()
    {
        using namespace ParameterIds;
        static const std::vector<PointCase> list {
            // clang-format off
            { "makeup step, 256-frame blocks",    256,  { { makeup, 150123, 12.0f } } },
            { "makeup step, 1024-frame blocks",   1024, { { makeup, 150123, 12.0f } } },
            { "threshold step",                   1024, { { threshold, 0, -10.0f }, { threshold, 150123, -40.0f } } },
            { "bypass on and off",                1024, { { bypass, 150123, 1.0f }, { bypass, 170777, 0.0f } } },
            { "ramp of points",                   1024, makeupRamp (100003, 60, 37, 1.0f, 12.0f) },
            { "every parameter in one block",     4096, { { ratio, 98304, 8.0f }, { attack, 98305, 2.0f }, { makeup, 99000, 6.0f },
                                                          { makeup, 99000, -6.0f }, { release, 100001, 1200.0f }, { mix, 101000, 0.5f },
                                                          { threshold, 102399, -30.0f }, { bypass, 102399, 1.0f } } },
            // clang-format on
        };
        return list;
    }

    void PrintTo (const PointCase& c, std::ostream* os) { *os << c.name; }
}

//==================================================================================================
class ParameterPoints : public ::testing::TestWithParam<PointCase>
{
};

// Each point lands on its own sample: the output equals the engine run in parts at the points, bit
// for bit, and the reference engine so run too (within the glide's tolerance where attack or
// release move), and it first differs from a run without the block's changes at the first point.
TEST_P (ParameterPoints, EachTakesEffectAtItsOwnSample)
{
    const auto& c = GetParam();
    Plugin plugin;
    ASSERT_TRUE (plugin.ready) << "could not load and start the module";

    const auto& input = programSignal();
    const auto output = plugin.render (input, c.blockSize, c.points);
    const auto mismatch = firstDifference (output, inParts (engine, input, c.blockSize, c.points));
    EXPECT_EQ (mismatch, -1) << "differs from the engine run in parts at frame " << mismatch;

    const auto expected = inParts (reference, input, c.blockSize, c.points);

    if (movesATime (c.points))
        EXPECT_LE (largestDifferenceDb (output, expected), glideToleranceDb);
    else
        EXPECT_EQ (firstDifference (output, expected), -1) << "differs from the reference run in parts";

    // Before the first point after the start it sounds as the settings it started at.
    std::vector<Point> startOnly;
    juce::int64 firstChange = -1;
    for (const auto& point : c.points)
    {
        if (point.frame == 0)
            startOnly.push_back (point);
        else if (firstChange < 0)
            firstChange = point.frame;
    }

    Plugin unchanged;
    ASSERT_TRUE (unchanged.ready);
    EXPECT_EQ (firstDifference (output, unchanged.render (input, c.blockSize, startOnly)), firstChange);
}

INSTANTIATE_TEST_SUITE_P (Cases, ParameterPoints, ::testing::ValuesIn (pointCases()), [] (const auto& testInfo) {
    auto name = juce::String (testInfo.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ").replaceCharacter (' ', '_');
    return name.toStdString();
});

// A session's automation sounds the same at every host buffer size. The tolerance is none: the
// engine's arithmetic runs frame by frame across block boundaries, a glide of attack or release
// runs on chunks counted from the prepare, and a part only moves where the engine reads a target,
// which changes only at a point, so no sample has anything to round differently. The session moves
// attack and release too, so it sounds as the reference within the glide's tolerance, and bit for
// bit up to the point where they move.
TEST (ParameterPointSession, TheSameOutputAtEveryBufferSize)
{
    using namespace ParameterIds;
    auto session = makeupRamp (20011, 40, 101, 0.0f, 9.0f);
    const std::vector<Point> steps {
        // clang-format off
        { threshold, 0, -24.0f },    { ratio, 0, 6.0f },         { threshold, 70001, -36.0f }, { attack, 90013, 2.5f },
        { release, 90013, 900.0f },  { makeup, 150123, 12.0f },  { bypass, 160031, 1.0f },     { bypass, 171999, 0.0f },
        { mix, 180000, 0.4f },       { ratio, 186667, 12.0f },
        // clang-format on
    };
    session.insert (session.end(), steps.begin(), steps.end());

    const auto& input = programSignal();
    const auto expected = inParts (engine, input, longestBlock, session);
    const auto fromReference = inParts (reference, input, longestBlock, session);
    EXPECT_GE (firstDifference (expected, fromReference), 90013) << "before attack and release first move";
    EXPECT_LE (largestDifferenceDb (expected, fromReference), glideToleranceDb);

    for (const auto blockSize : { 64, 256, 1024, 4096 })
    {
        SCOPED_TRACE ("buffer size " + std::to_string (blockSize));
        Plugin plugin;
        ASSERT_TRUE (plugin.ready);
        const auto mismatch = firstDifference (plugin.render (input, blockSize, session), expected);
        EXPECT_EQ (mismatch, -1) << "differs at frame " << mismatch;
    }
}

// The host reaches the component only through the proxy that splits its blocks: every interface
// it asks any of the component's interfaces for leads back to the same object, as COM's identity
// rule has it, so no path reaches the framework's own process call.
TEST (ParameterPointSession, EveryInterfaceOfTheComponentIsTheSameObject)
{
    Plugin plugin;
    ASSERT_TRUE (plugin.ready);

    const TUID* interfaces[] = { &FUnknown_iid, &IPluginBase_iid, &IComponent_iid, &IAudioProcessor_iid,
                                 &IUnitInfo_iid, &IConnectionPoint_iid, &IProcessContextRequirements_iid };

    FUnknown* identity = nullptr;
    ASSERT_EQ (plugin.instance.component->queryInterface (FUnknown_iid, reinterpret_cast<void**> (&identity)), kResultOk);

    for (const auto* from : interfaces)
    {
        FUnknown* start = nullptr;
        ASSERT_EQ (plugin.instance.component->queryInterface (*from, reinterpret_cast<void**> (&start)), kResultOk);

        for (const auto* to : interfaces)
        {
            FUnknown* reached = nullptr;
            ASSERT_EQ (start->queryInterface (*to, reinterpret_cast<void**> (&reached)), kResultOk);
            FUnknown* itsIdentity = nullptr;
            reached->queryInterface (FUnknown_iid, reinterpret_cast<void**> (&itsIdentity));
            EXPECT_EQ (itsIdentity, identity);
            itsIdentity->release();
            reached->release();
        }

        start->release();
    }

    identity->release();

    // The controller found the processor's parameters through the proxy's connection point.
    ASSERT_EQ (plugin.ids.size(), ParameterIds::all.size());
    EXPECT_EQ (plugin.titles.at (plugin.ids.at (ParameterIds::makeup)), "Makeup (dB)");
    EXPECT_EQ (plugin.titles.at (plugin.ids.at (ParameterIds::bypass)), "Bypass");
}
