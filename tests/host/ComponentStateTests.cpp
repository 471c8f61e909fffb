// The built VST3 module's audio component given stored states through its raw interfaces, as a
// host restores a session: a state that ends in the framework's trailer but records a length that
// does not fit inside it is refused and changes nothing (the framework alone would read outside the
// host's buffer), and a genuine state, trailer and all, still restores.
#include <rawvst3/RawVst3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    constexpr double sampleRateHz = 48000.0;
    constexpr int32 blockSize = 64;

    // The framework's trailer: its identifier last, the private data's length in the eight bytes
    // before it, and an eight-byte zero before the private data.
    constexpr char trailerId[] = "JUCEPrivateData";
    constexpr size_t trailerIdBytes = sizeof (trailerId) - 1;
    constexpr size_t framingBytes = trailerIdBytes + 2 * sizeof (std::uint64_t);

    /** The module started as a host starts it. */
    struct Plugin
    {
        /** The component's stored state, as a host saves it. */
        std::vector<char> state()
        {
            rawvst3::Stream stream;
            EXPECT_EQ (instance.component->getState (&stream), kResultOk);
            return stream.bytes;
        }

        /** Sets every parameter in one block, at its first sample, as a host's automation does. */
        void setEveryParameter (double normalised)
        {
            rawvst3::Changes changes;

            for (const auto id : instance.parameterIds())
                changes.add (id, 0, normalised);

            std::vector<float> left (blockSize), right (blockSize);
            float* channels[] = { left.data(), right.data() };
            EXPECT_EQ (instance.process (channels, channels, blockSize, 0, &changes), kResultOk);
        }

        tresult restore (std::vector<char> bytes)
        {
            rawvst3::Stream stream { std::move (bytes) };
            return instance.component->setState (&stream);
        }

        rawvst3::Instance instance { TARSEL_BUNDLE, sampleRateHz, blockSize };
    };

    /** A state's recorded private data length replaced by another. */
    std::vector<char> withRecordedLength (std::vector<char> bytes, std::uint64_t length)
    {
        unsigned char little[sizeof (length)];

        for (size_t i = 0; i < sizeof (length); ++i)
            little[i] = (unsigned char) (length >> (8 * i));

        std::memcpy (bytes.data() + bytes.size() - trailerIdBytes - sizeof (length), little, sizeof (length));
        return bytes;
    }

    bool endsInTrailer (const std::vector<char>& bytes)
    {
        return bytes.size() >= trailerIdBytes && std::memcmp (bytes.data() + bytes.size() - trailerIdBytes, trailerId, trailerIdBytes) == 0;
    }

    //==============================================================================================
    TEST (ComponentState, AGenuineStateWithTheFrameworksTrailerRestores)
    {
        Plugin saved, restored;
        ASSERT_TRUE (saved.instance.ready && restored.instance.ready);

        saved.setEveryParameter (0.8);
        const auto state = saved.state();
        ASSERT_TRUE (endsInTrailer (state));
        ASSERT_NE (state, restored.state()) << "the saved settings must differ from a new instance's";

        EXPECT_EQ (restored.restore (state), kResultTrue);
        EXPECT_EQ (restored.state(), state);
    }

    TEST (ComponentState, ATrailerWhoseLengthDoesNotFitIsRefusedAndChangesNothing)
    {
        Plugin saved, target;
        ASSERT_TRUE (saved.instance.ready && target.instance.ready);

        saved.setEveryParameter (0.8);
        const auto genuine = saved.state();
        ASSERT_TRUE (endsInTrailer (genuine));

        target.setEveryParameter (0.2);
        const auto before = target.state();
        const auto fits = genuine.size() - framingBytes;

        // A framework that trusted these lengths would hand the processor a size beyond the host's
        // buffer (or wrapped below zero) and point at private data outside it.
        const struct
        {
            const char* name;
            std::vector<char> state;
        } lies[] = {
            { "one byte longer than fits", withRecordedLength (genuine, fits + 1) },
            { "a size past the buffer's end", withRecordedLength (genuine, ~std::uint64_t { 0 } - 4095) },
            { "the largest length", withRecordedLength (genuine, ~std::uint64_t { 0 }) },
            { "a trailer with no room for its framing", withRecordedLength (std::vector<char> (genuine.end() - (long) (trailerIdBytes + 8), genuine.end()), 0) },
        };

        for (const auto& lie : lies)
        {
            ASSERT_TRUE (endsInTrailer (lie.state)) << lie.name;
            EXPECT_EQ (target.restore (lie.state), kResultFalse) << lie.name;
            EXPECT_EQ (target.state(), before) << lie.name;
        }

        // The longest length that fits is no lie: the framework takes it all as its own private
        // data and leaves the processor's settings alone.
        EXPECT_EQ (target.restore (withRecordedLength (genuine, fits)), kResultTrue);
        EXPECT_EQ (target.state(), before);
    }
}
