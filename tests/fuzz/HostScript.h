// How the processing fuzz target reads its input: a script of host actions, one after another,
// each an opcode byte and its arguments. Bytes past the end read as 0, so a cut-off script still
// means something; the script ends with the input.
//
//   opcode % 8   action       arguments
//   0            prepare      rate (value below), announced block size (u16)
//   1            layout       u8 % 4: mono, stereo, mono in / stereo out, 5.1 (the last two are refused)
//   2            process      frames (u16 % 16384), flags (u8: bit 0 processBlockBypassed),
//                             signal: values n (u8 % 8 + 1), hold (u8 + 1), right offset (u8), n values
//   3            parameter    index in the host's list (u8 % 7), normalised value (value below)
//   4            bypass       none: the host's bypass parameter switched to the other state
//   5            state        u8 % 3: 0 a state blob built from a mask (u8; bits 0-6 the parameters it
//                             names, bit 7 values normalised) and one value per named parameter;
//                             1 raw bytes (u8 length, then the bytes); 2 saved and restored as is
//   6            reset        none
//   7            release      none (the next block is prepared again, as a host reactivates)
//
// A value is one byte: below 16 an entry of the table of hostile values; 16 to 127 a float from the
// next four bytes (little-endian), so any bit pattern; from 128 a level of -60 to +3 dB in 1 dB
// steps, negative when bit 6 is set. A rate is one byte: below 128 an entry of the table of rates;
// from 128 a whole rate of 1 to 384000 Hz from the next three bytes.
//
// A block's samples repeat the signal's values: frame t of the left channel is value
// (t / hold) % n, the right channel the same pattern shifted by the offset, so a short script
// holds DC, square waves, bursts and a single NaN or infinity on one side.
#pragma once

#include "FuzzSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

namespace HostScript
{
    enum class Op
    {
        prepare,
        layout,
        process,
        parameter,
        bypass,
        state,
        reset,
        release
    };

    inline constexpr int numOps = 8;
    inline constexpr int maxBlockFrames = 16383;
    inline constexpr int maxSignalValues = 8;

    // clang-format off
    inline constexpr float hostileValues[] = {
        0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 2.0f,
        std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::denorm_min(),
        -(std::numeric_limits<float>::min() - std::numeric_limits<float>::denorm_min()),  // the largest denormal
        std::numeric_limits<float>::min(),
        std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(),
        1.0e30f,
    };

    // The odd and the common rates hosts run at, and what a broken host may announce.
    inline constexpr double sampleRates[] = {
        8000.0, 11025.0, 12345.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
        176400.0, 192000.0, 352800.0, 384000.0,
        7999.0, 1.0, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), 44100.5,
    };
    // clang-format on

    static_assert (std::size (hostileValues) == 16);

    /** Reads a script front to back; past its end every byte is 0. */
    class Reader
    {
    public:
        Reader (const std::uint8_t* dataToRead, std::size_t sizeInBytes) noexcept
            : data (dataToRead), size (sizeInBytes)
        {
        }

        bool atEnd() const noexcept { return position >= size; }

        std::uint8_t u8() noexcept { return position < size ? data[position++] : 0; }

        std::uint32_t unsignedOf (int numBytes) noexcept
        {
            std::uint32_t value = 0;

            for (int i = 0; i < numBytes; ++i)
                value |= (std::uint32_t) u8() << (8 * i);

            return value;
        }

        float rawFloat() noexcept
        {
            const auto bits = unsignedOf (4);
            float value;
            std::memcpy (&value, &bits, sizeof (value));
            return value;
        }

        Op op() noexcept { return (Op) (u8() % numOps); }

        float value() noexcept
        {
            const auto code = u8();

            if (code < std::size (hostileValues))
                return hostileValues[code];

            if (code < 128)
                return rawFloat();

            const auto magnitude = std::pow (10.0f, (float) ((code & 63) - 60) / 20.0f);
            return (code & 64) != 0 ? -magnitude : magnitude;
        }

        double sampleRate() noexcept
        {
            const auto code = u8();

            if (code < 128)
                return sampleRates[code % std::size (sampleRates)];

            return 1.0 + (double) (unsignedOf (3) % 384000);
        }

        /** Up to n bytes, fewer where the script ends. */
        std::pair<const std::uint8_t*, std::size_t> bytes (std::size_t n) noexcept
        {
            const auto available = std::min (n, size - std::min (position, size));
            const auto* start = data + std::min (position, size);
            position += available;
            return { start, available };
        }

    private:
        const std::uint8_t* data;
        std::size_t size;
        std::size_t position = 0;
    };

    /** A block's test signal: a few values, each held for some frames, repeated. */
    struct Signal
    {
        std::array<float, maxSignalValues> values {};
        int numValues = 1;
        int hold = 1;
        int rightOffset = 0;

        static Signal read (Reader& reader) noexcept
        {
            Signal signal;
            signal.numValues = reader.u8() % maxSignalValues + 1;
            signal.hold = reader.u8() + 1;
            signal.rightOffset = reader.u8();

            for (int i = 0; i < signal.numValues; ++i)
                signal.values[(size_t) i] = reader.value();

            return signal;
        }

        /** Writes a block's samples of one channel. */
        FUZZ_UNTRACED void write (float* samples, int numFrames, int channel) const noexcept
        {
            const auto offset = channel == 0 ? 0 : rightOffset;

            for (int frame = 0; frame < numFrames; ++frame)
                samples[frame] = values[(size_t) (((frame + offset) / hold) % numValues)];
        }
    };
}
