// The parameter IDs: the one vocabulary shared by the engine, the editor, presets and the state tree.
#pragma once

namespace ParameterIds
{
    inline constexpr const char* threshold = "threshold";
    inline constexpr const char* ratio     = "ratio";
    inline constexpr const char* attack    = "attack";
    inline constexpr const char* release   = "release";
    inline constexpr const char* makeup    = "makeup";
    inline constexpr const char* mix       = "mix";
    inline constexpr const char* bypass    = "bypass";

    /** The six knob parameters, in the order the host, the knobs and the presets use. */
    inline constexpr const char* knobs[] = { threshold, ratio, attack, release, makeup, mix };

    /** Every parameter, in the host's order. */
    inline constexpr const char* all[] = { threshold, ratio, attack, release, makeup, mix, bypass };
}
