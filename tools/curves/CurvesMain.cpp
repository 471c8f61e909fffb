// tarsel-curves: measures the compressor's behaviour in-process and writes it as CSV for plotting:
// the static curve (output level against a steady input level) and the gain reduction over time
// after a short burst and after sustained loud material.
#include <processor/ParameterIds.h>
#include <processor/ParameterTable.h>
#include <processor/Tarsel.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <vector>

namespace
{
    constexpr const char* usage =
        "usage: tarsel-curves static OUT.csv [--threshold DB] [--ratio X]\n"
        "       tarsel-curves recovery OUT.csv [--release MS]\n"
        "\n"
        "static:   input level from -60 to +6 dBFS against the settled output level and reduction,\n"
        "          at the given threshold (default -18 dB) and ratio (default 4).\n"
        "recovery: gain reduction every millisecond around the end of a 5 ms full-scale burst and of\n"
        "          2 s of full-scale material, at the given release (default 50 ms); time 0 is the\n"
        "          end of the loud part.\n";

    constexpr double sampleRateHz = 48000.0;

    /** A prepared processor at its defaults with some parameters set, as a host would set them. */
    struct Compressor
    {
        Tarsel processor;

        explicit Compressor (std::initializer_list<std::pair<const char*, float>> settings)
        {
            for (const auto& [id, plainValue] : settings)
            {
                auto* parameter = processor.apvts.getParameter (id);
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
            }

            processor.prepareToPlay (sampleRateHz, 48);
        }

        /** Runs frames of a mono signal through in blocks of blockSize, calling afterBlock after each. */
        void run (int numFrames, const std::function<float (int)>& signal, int blockSize = 480,
                  const std::function<void()>& afterBlock = {})
        {
            juce::AudioBuffer<float> block (1, blockSize);
            juce::MidiBuffer midi;

            for (int done = 0; done < numFrames; done += blockSize)
            {
                const auto n = std::min (blockSize, numFrames - done);
                block.setSize (1, n, false, false, true);

                for (int i = 0; i < n; ++i)
                    block.setSample (0, i, signal (position++));

                processor.processBlock (block, midi);

                if (afterBlock)
                    afterBlock();
            }
        }

        int position = 0;
    };

    int frames (double seconds) { return (int) std::lround (seconds * sampleRateHz); }
    float dbToGain (double db) { return (float) std::pow (10.0, db / 20.0); }

    // A steady level as alternating samples: a constant magnitude that the peak detector settles on.
    float steady (float level, int i) { return (i % 2 == 0) ? level : -level; }

    // A full-scale 1 kHz tone for the recovery traces: program-like, with a little ripple.
    float tone (int i) { return (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / sampleRateHz); }

    void writeStaticCurve (std::ofstream& csv, float thresholdDb, float ratio)
    {
        csv << "input_dbfs,output_dbfs,gain_reduction_db\n";

        for (auto inputDb = -60.0; inputDb <= 6.0 + 1.0e-9; inputDb += 0.5)
        {
            Compressor compressor { { ParameterIds::threshold, thresholdDb }, { ParameterIds::ratio, ratio } };
            const auto level = dbToGain (inputDb);
            compressor.run (frames (0.5), [level] (int i) { return steady (level, i); });

            const auto outputDb = 20.0 * std::log10 ((double) compressor.processor.meterOutputPeak.load());
            csv << inputDb << "," << outputDb << "," << compressor.processor.meterGainReductionDb.load() << "\n";
        }
    }

    void writeRecovery (std::ofstream& csv, float releaseMs)
    {
        constexpr int framesPerMs = (int) (sampleRateHz / 1000.0);
        const auto loudEnd = frames (2.5);  // after at least half a second of silence
        const auto recordFrom = loudEnd - frames (0.05);
        const auto recordUntil = loudEnd + frames (1.5);

        /** The reduction at the end of every millisecond from 50 ms before the loud part ends. */
        const auto trace = [&] (double loudSeconds) {
            const auto loudStart = loudEnd - frames (loudSeconds);
            const auto signal = [=] (int i) { return i >= loudStart && i < loudEnd ? tone (i - loudStart) : 0.0f; };

            Compressor compressor { { ParameterIds::release, releaseMs } };
            compressor.run (recordFrom, signal);

            std::vector<float> reductionDb;
            compressor.run (recordUntil - recordFrom, signal, framesPerMs,
                            [&] { reductionDb.push_back (compressor.processor.meterGainReductionDb.load()); });
            return reductionDb;
        };

        const auto burst = trace (0.005);
        const auto sustained = trace (2.0);

        csv << "time_ms,burst_5ms_gain_reduction_db,sustained_2s_gain_reduction_db\n";

        for (size_t i = 0; i < sustained.size(); ++i)
            csv << (recordFrom - loudEnd) / framesPerMs + (int) i + 1 << "," << burst[i] << "," << sustained[i] << "\n";
    }

    /** A number inside the knob's range. */
    bool parseOption (const char* text, const ParameterTable::Knob& knob, float& value)
    {
        const auto trimmed = juce::String (text).trim();
        value = trimmed.getFloatValue();
        return trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.-+eE") && value >= knob.minimum && value <= knob.maximum;
    }
}

int main (int argc, char* argv[])
{
    if (argc < 3)
    {
        std::cerr << usage;
        return 2;
    }

    const juce::String mode (argv[1]);
    auto thresholdDb = ParameterTable::threshold.defaultValue, ratio = ParameterTable::ratio.defaultValue;
    auto releaseMs = 50.0f;  // short, so that the slow follower's part of the recovery shows

    for (int i = 3; i < argc; i += 2)
    {
        const juce::String option (argv[i]);
        const auto* text = i + 1 < argc ? argv[i + 1] : "";
        const auto ok = (option == "--threshold" && parseOption (text, ParameterTable::threshold, thresholdDb))
                     || (option == "--ratio" && parseOption (text, ParameterTable::ratio, ratio))
                     || (option == "--release" && parseOption (text, ParameterTable::release, releaseMs));

        if (! ok)
        {
            std::cerr << usage;
            return 2;
        }
    }

    std::ofstream csv (argv[2]);

    if (! csv)
    {
        std::cerr << "tarsel-curves: cannot write " << argv[2] << "\n";
        return 1;
    }

    if (mode == "static")
        writeStaticCurve (csv, thresholdDb, ratio);
    else if (mode == "recovery")
        writeRecovery (csv, releaseMs);
    else
    {
        std::cerr << usage;
        return 2;
    }

    return csv.good() ? 0 : 1;
}
