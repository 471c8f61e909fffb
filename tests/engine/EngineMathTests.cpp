// The engine's own logarithm and power against double-precision results rounded to single
// precision: within one unit in the last place over the ranges the engine uses, exact where the
// answer is a small integer.
#include <engine/EngineMath.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    constexpr int maxUlps = 1;

    /** Floats as integers in the same order, so that neighbours differ by one. */
    std::int64_t orderOf (float x)
    {
        std::int32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits < 0 ? (std::int64_t) INT32_MIN - bits : (std::int64_t) bits;
    }

    float floatAt (std::int64_t order)
    {
        const auto bits = (std::int32_t) (order < 0 ? (std::int64_t) INT32_MIN - order : order);
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        return x;
    }

    /** Checks every stride-th float from lo to hi; returns the worst error in ulps and where. */
    template <typename Ours, typename Exact>
    std::pair<std::int64_t, float> worstOver (float lo, float hi, std::int64_t stride, Ours&& ours, Exact&& exact)
    {
        std::pair<std::int64_t, float> worst { 0, lo };

        for (auto order = orderOf (lo); order <= orderOf (hi); order += stride)
        {
            const auto x = floatAt (order);
            const auto error = std::abs (orderOf (ours (x)) - orderOf (exact (x)));

            if (error > worst.first)
                worst = { error, x };
        }

        return worst;
    }
}

TEST (EngineMath, Log10IsWithinOneUlpFromTheLevelFloorToHugeInput)
{
    // The engine's levels run from its 1e-12 floor up to whatever the input holds; around 1 the
    // result is small and its relative accuracy matters most, so that stretch is swept densely.
    const auto exact = [] (float x) { return (float) std::log10 ((double) x); };

    for (const auto& [lo, hi, stride] : { std::tuple { 1.0e-12f, 1.0e30f, 257 }, std::tuple { 0.5f, 2.0f, 3 } })
    {
        const auto [errorUlps, where] = worstOver (lo, hi, stride, EngineMath::log10, exact);
        EXPECT_LE (errorUlps, maxUlps) << "log10 (" << where << ") in [" << lo << ", " << hi << "]";
    }

    EXPECT_EQ (EngineMath::log10 (1.0f), 0.0f);
    EXPECT_EQ (EngineMath::log10 (10.0f), 1.0f);
    EXPECT_EQ (EngineMath::log10 (1000.0f), 3.0f);
}

TEST (EngineMath, Exp10IsWithinOneUlpOverTheWetGainExponents)
{
    // The exponent is (makeup - reduction) / 20: at most 1.2, and far below 0 under heavy reduction;
    // under -37.9 the result leaves the normal floats.
    const auto exact = [] (float x) { return (float) std::pow (10.0, (double) x); };
    const auto [errorUlps, where] = worstOver (-37.9f, 1.25f, 509, EngineMath::exp10, exact);
    EXPECT_LE (errorUlps, maxUlps) << "10^" << where;

    EXPECT_EQ (EngineMath::exp10 (0.0f), 1.0f);
    EXPECT_EQ (EngineMath::exp10 (1.0f), 10.0f);
    EXPECT_EQ (EngineMath::exp10 (-60.5f), 0.0f) << "far under the smallest float";
    EXPECT_EQ (EngineMath::exp10 (40.0f), std::numeric_limits<float>::infinity());
}
