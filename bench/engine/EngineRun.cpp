// tarsel-engine-run: runs one kernel (the engine, the plain reference or a floor loop) over a whole
// 32-bit float WAV file held in memory, in blocks, at the default settings, and reports its speed.
// Under callgrind, collecting only the kernel's function gives its instructions per frame.
#include "Floors.h"

#include <reference/ReferenceEngine.h>

#include <ctime>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace
{
    constexpr const char* usage =
        "usage: tarsel-engine-run engine|reference|copy|gain FILE.wav [--block N] [--repeat N]\n"
        "\n"
        "Runs the kernel over the whole file in memory, in blocks of N frames (default 512), and\n"
        "prints the best speed of the repeats (default 5) as a multiple of real time, in processor time.\n";

    // The rate stays 0 until a format chunk has been read.
    struct Audio
    {
        juce::AudioBuffer<float> samples;
        double sampleRateHz = 0.0;
    };

    // Goes from the last byte down to the first, so the first ends up lowest: the bytes 80 bb
    // (hex) give 0xbb80, which is 48000. The cast to an unsigned byte keeps values from 0x80 up
    // from being sign-extended into the higher bits. The result holds at most four bytes.
    juce::uint32 readLittleEndian (const char* bytes, int size)
    {
        juce::uint32 value = 0;
        for (int i = size; --i >= 0;)
            value = (value << 8) | (juce::uint8) bytes[i];
        return value;
    }

    /** Reads a 32-bit float WAV file, the format the render tool writes; anything else is refused.
        By hand, because this runner reuses the plug-in's JUCE, which has no audio-format module.
    */
    bool readFloatWav (const char* path, Audio& audio)
    {
        std::ifstream file (path, std::ios::binary);
        const std::string bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

        if (bytes.size() < 12 || bytes.compare (0, 4, "RIFF") != 0 || bytes.compare (8, 4, "WAVE") != 0)
            return false;

        // Zero means that no format chunk has been read yet; a data chunk met before one is
        // stepped over like an unknown chunk.
        int numChannels = 0;

        for (size_t chunk = 12; chunk + 8 <= bytes.size();)
        {
            const auto* header = bytes.data() + chunk;
            const auto size = (size_t) readLittleEndian (header + 4, 4);
            const auto* body = header + 8;

            // A chunk that claims more bytes than the file holds ends the read here, which keeps
            // the reads from its body below inside the buffer.
            if (chunk + 8 + size > bytes.size())
                return false;

            if (std::memcmp (header, "fmt ", 4) == 0 && size >= 16)
            {
                const auto format = readLittleEndian (body, 2);
                numChannels = (int) readLittleEndian (body + 2, 2);
                audio.sampleRateHz = (double) readLittleEndian (body + 4, 4);

                // The bit depth must be 32 because the data is copied out as four-byte floats, and
                // the channel count must be at least 1 because the frame count is divided by it.
                if ((format != 3 && format != 0xfffe) || readLittleEndian (body + 14, 2) != 32 || numChannels < 1)
                    return false;
            }
            else if (std::memcmp (header, "data", 4) == 0 && numChannels > 0)
            {
                // Four bytes per sample and channel: 80 bytes of stereo make 10 frames. The
                // division drops an incomplete last frame.
                const auto numFrames = (int) (size / (4 * (size_t) numChannels));
                audio.samples.setSize (numChannels, numFrames);

                // The file interleaves the channels while the buffer keeps each apart: in stereo,
                // frame 3 of channel 1 is sample 7, at byte 28 of the body. Copying bytes avoids
                // reading a float from an address that may not be aligned for one.
                for (int i = 0; i < numFrames; ++i)
                    for (int ch = 0; ch < numChannels; ++ch)
                        std::memcpy (audio.samples.getWritePointer (ch, i), body + 4 * ((size_t) i * (size_t) numChannels + (size_t) ch), 4);

                return true;
            }

            // Chunks start on even offsets, so an odd size is followed by a padding byte: a size
            // of 5 moves on by 14.
            chunk += 8 + size + (size & 1);
        }

        return false;
    }

    /** One pass over the file; returns the seconds it took and a checksum of the output. */
    template <typename Kernel>
    std::pair<double, double> pass (const Audio& audio, int blockSize, Kernel&& kernel)
    {
        const auto numChannels = audio.samples.getNumChannels();
        const auto numFrames = audio.samples.getNumSamples();
        juce::AudioBuffer<float> block (numChannels, blockSize);
        std::vector<const float*> in ((size_t) numChannels);
        double checksum = 0.0;

        // The clock starts after the buffers are allocated, so their cost stays out of the figure.
        const auto start = std::clock();

        for (int position = 0; position < numFrames; position += blockSize)
        {
            const auto n = std::min (blockSize, numFrames - position);
            // The last block may be shorter: 1300 frames in blocks of 512 run as 512, 512 and 276.
            // The final argument makes the buffer keep its memory when it shrinks, so no
            // allocation falls inside the timed loop.
            block.setSize (numChannels, n, false, false, true);

            for (int ch = 0; ch < numChannels; ++ch)
                in[(size_t) ch] = audio.samples.getReadPointer (ch, position);

            kernel (in.data(), block, n);
            // Taking one output sample from each block uses the kernel's result and shows whether
            // two runs agree. It depends on the block size, so compare checksums only between runs
            // with equal blocks.
            checksum += block.getSample (0, n - 1);
        }

        // Processor time, not wall time: other work on a shared machine then hardly moves the figure.
        return { (double) (std::clock() - start) / CLOCKS_PER_SEC, checksum };
    }
}

int main (int argc, char* argv[])
{
    if (argc < 3)
    {
        std::cerr << usage;
        return 2;
    }

    const juce::String kernelName (argv[1]);
    int blockSize = 512, repeats = 5;

    // Options come in pairs after the kernel and the file. Text that is not a number reads as 0
    // and is refused like any value below 1; a block size of 0 would keep the loop in pass from
    // advancing.
    for (int i = 3; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]);
        const auto value = juce::String (argv[i + 1]).getIntValue();

        // clang-format off
        if (option == "--block" && value > 0)        blockSize = value;
        else if (option == "--repeat" && value > 0)  repeats = value;
        // clang-format on
        else
        {
            std::cerr << usage;
            return 2;
        }
    }

    Audio audio;

    if (! readFloatWav (argv[2], audio))
    {
        std::cerr << "tarsel-engine-run: not a 32-bit float WAV file: " << argv[2] << "\n";
        return 1;
    }

    juce::MidiBuffer midi;
    double bestSeconds = 0.0, checksum = 0.0;

    for (int r = 0; r < repeats; ++r)
    {
        // A fresh processor per pass, so every pass computes the same output.
        Tarsel processor;
        // Preparation happens before pass starts its clock, so it is not timed.
        processor.prepareToPlay (audio.sampleRateHz, blockSize);

        // The engine and the reference work in place, so the input is copied into the block first
        // and the loaded file stays intact for the next repeat. This copy is part of their
        // measured time.
        const auto copyIn = [] (const float* const* in, juce::AudioBuffer<float>& block, int n) {
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                std::memcpy (block.getWritePointer (ch), in[ch], sizeof (float) * (size_t) n);
        };

        std::pair<double, double> result;

        if (kernelName == "engine")
            result = pass (audio, blockSize, [&] (const float* const* in, juce::AudioBuffer<float>& block, int n) { copyIn (in, block, n); processor.processBlock (block, midi); });
        else if (kernelName == "reference")
            result = pass (audio, blockSize, [&] (const float* const* in, juce::AudioBuffer<float>& block, int n) { copyIn (in, block, n); ReferenceEngine::compressBlock (processor, block, false); });
        else if (kernelName == "copy")
            result = pass (audio, blockSize, [] (const float* const* in, juce::AudioBuffer<float>& block, int n) { Floors::copy (in, block.getArrayOfWritePointers(), block.getNumChannels(), n); });
        else if (kernelName == "gain")
            result = pass (audio, blockSize, [] (const float* const* in, juce::AudioBuffer<float>& block, int n) { Floors::fixedGain (in, block.getArrayOfWritePointers(), block.getNumChannels(), n, 0.5f); });
        else
        {
            std::cerr << usage;
            return 2;
        }

        // The first pass sets the value, since the minimum with the initial 0 would stay 0. Passes
        // of 0.30, 0.25 and 0.28 seconds give 0.25.
        bestSeconds = r == 0 ? result.first : std::min (bestSeconds, result.first);
        checksum = result.second;
    }

    // 480000 frames at 48000 Hz last 10 seconds; a best pass of 0.05 seconds is then reported as
    // 200 times real time.
    const auto lengthSeconds = audio.samples.getNumSamples() / audio.sampleRateHz;
    std::cout << "kernel:   " << kernelName << "\n"
              << "input:    " << audio.samples.getNumChannels() << " ch, " << audio.sampleRateHz << " Hz, "
              << juce::String (lengthSeconds, 2) << " s, " << audio.samples.getNumSamples() << " frames\n"
              << "speed:    " << juce::String (lengthSeconds / bestSeconds, 1) << " x real time ("
              << juce::String (bestSeconds, 4) << " s of processor time, best of " << repeats << ", blocks of " << blockSize << ")\n"
              << "checksum: " << juce::String (checksum, 6) << "\n";
    return 0;
}
