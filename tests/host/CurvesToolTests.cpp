// The curves tool as the plots use it: the CSV it writes carries the compressor's measured static
// curve and recovery traces, checked here against the analytic figures they must show.
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
    constexpr double levelToleranceDb = 0.01;

    /** Runs tarsel-curves and returns its CSV rows as numbers (an empty cell reads as 0). */
    std::vector<std::vector<double>> curves (const juce::StringArray& args)
    {
        const auto csv = juce::File::createTempFile ("csv");
        juce::StringArray command { TARSEL_CURVES, args[0], csv.getFullPathName() };
        command.addArray (args, 1);

        juce::ChildProcess process;
        std::vector<std::vector<double>> rows;

        if (! process.start (command) || ! process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
            return rows;

        juce::StringArray lines;
        lines.addLines (csv.loadFileAsString());
        csv.deleteFile();

        for (int i = 1; i < lines.size(); ++i)  // the first line names the columns
        {
            if (lines[i].isEmpty())
                continue;

            std::vector<double> row;
            for (const auto& cell : juce::StringArray::fromTokens (lines[i], ",", ""))
                row.push_back (cell.getDoubleValue());
            rows.push_back (row);
        }

        return rows;
    }

    const std::vector<double>& rowWhere (const std::vector<std::vector<double>>& rows, double firstColumn)
    {
        static const std::vector<double> none { 1.0e9, 1.0e9, 1.0e9 };
        for (const auto& row : rows)
            if (std::abs (row[0] - firstColumn) < 1.0e-9)
                return row;
        return none;
    }
}

TEST (CurvesTool, StaticCurveFollowsTheSoftKnee)
{
    const auto rows = curves ({ "static", "--threshold", "-20", "--ratio", "4" });
    ASSERT_EQ (rows.size(), 133u) << "-60 to +6 dBFS in steps of 0.5 dB";

    // Input level -> output level: unity below the knee, the knee's midpoint, then 4:1.
    for (const auto& [inputDb, outputDb] : { std::pair { -40.0, -40.0 }, std::pair { -23.0, -23.0 },
                                             std::pair { -20.0, -20.5625 }, std::pair { -2.0, -15.5 } })
        EXPECT_NEAR (rowWhere (rows, inputDb)[1], outputDb, levelToleranceDb) << "input " << inputDb << " dBFS";
}

TEST (CurvesTool, RecoveryTracesShowBothStages)
{
    const auto rows = curves ({ "recovery", "--release", "50" });
    ASSERT_EQ (rows.size(), 1550u) << "every millisecond from -49 to +1500 ms";

    EXPECT_GT (rowWhere (rows, 0.0)[1], 3.0) << "the burst compresses";
    EXPECT_EQ (rowWhere (rows, 80.0)[1], 0.0) << "and is released within about 75 ms";
    EXPECT_GT (rowWhere (rows, 0.0)[2], 12.0) << "sustained full scale holds about 12 dB";
    EXPECT_NEAR (rowWhere (rows, 40.0)[2], 7.7, 0.5) << "the fast stage ends about 5 dB below the held level";
    EXPECT_GT (rowWhere (rows, 1000.0)[2], 0.2) << "after a second the slow stage still holds the gain down";
    EXPECT_EQ (rowWhere (rows, 1500.0)[2], 0.0);
}
