// The engine's single-precision base-10 logarithm and power: within one unit in the last place, no
// tables, inline so that the per-frame path makes no library call, and the same on every platform.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace EngineMath
{
    /** log10(x) for a positive, normal, finite x (the engine floors its level at 1e-12). */
    inline float log10 (float x) noexcept
    {
        constexpr double log10Of2 = 0.30102999566398119521;
        constexpr double log10OfE = 0.43429448190325182765;
        constexpr std::uint32_t sqrtHalfBits = 0x3f3504f3;

        // x = 2^e * m with m in [sqrt(1/2), sqrt(2)), found on the bits.
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        const auto e = (std::int32_t) (bits - sqrtHalfBits) >> 23;
        const auto mantissaBits = bits - ((std::uint32_t) e << 23);
        float m;
        std::memcpy (&m, &mantissaBits, sizeof (m));

        // ln m = 2 atanh t with t = (m - 1) / (m + 1), |t| < 0.172: after five odd terms the rest is
        // under 2e-9 of the result, far below half a float step (6e-8).
        const auto md = (double) m;
        const auto t = (md - 1.0) / (md + 1.0);
        const auto t2 = t * t;
        const auto lnM = t * (2.0 + t2 * (2.0 / 3.0 + t2 * (2.0 / 5.0 + t2 * (2.0 / 7.0 + t2 * (2.0 / 9.0)))));

        return (float) ((double) e * log10Of2 + lnM * log10OfE);
    }

    /** 10^x for any x but NaN: 0 far under the smallest float, infinity above 38.5, where floats end. */
    inline float exp10 (float x) noexcept
    {
        constexpr double log2Of10 = 3.32192809488736234787;
        constexpr double ln2 = 0.69314718055994530942;
        constexpr double roundingShifter = 0x1.8p52;  // adding it leaves round(y) in the low bits

        // Clamped without branches, so that loops over many values can use vector instructions:
        // 10^-60 and 10^39 still round to 0 and infinity as floats.
        const auto clamped = std::min (std::max (x, -60.0f), 39.0f);

        // 10^x = 2^y = 2^n * e^(r ln 2) with n = round(y) and |r| <= 1/2.
        const auto y = (double) clamped * log2Of10;
        const auto shifted = y + roundingShifter;
        std::uint64_t shiftedBits;
        std::memcpy (&shiftedBits, &shifted, sizeof (shiftedBits));
        const auto n = (std::int32_t) (std::uint32_t) shiftedBits;
        const auto z = (y - (shifted - roundingShifter)) * ln2;

        // e^z for |z| < 0.347: the Taylor series to z^7 leaves under 6e-9 of the result.
        // clang-format off
        const auto p = 1.0 + z * (1.0 + z * (1.0 / 2.0 + z * (1.0 / 6.0 + z * (1.0 / 24.0
                         + z * (1.0 / 120.0 + z * (1.0 / 720.0 + z * (1.0 / 5040.0)))))));
        // clang-format on

        const auto scaleBits = (std::uint64_t) (n + 1023) << 52;
        double scale;
        std::memcpy (&scale, &scaleBits, sizeof (scale));

        return (float) (p * scale);
    }
}
