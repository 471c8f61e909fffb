// The needle meter's full scale, on its own so that the LV2 description can give its gain-reduction
// port the same range without the editor's code.
#pragma once

namespace MeterFeed
{
    /** The gain reduction at which the needle reaches the left end of its scale. */
    inline constexpr float meterRangeDb = 20.0f;
}
