// The parameter IDs: the one vocabulary shared by the engine, the editor, presets and the state tree.
#pragma once

#include "ParameterTable.h"

namespace ParameterIds
{
    inline constexpr const char* threshold = ParameterTable::threshold.id;
    inline constexpr const char* ratio = ParameterTable::ratio.id;
    inline constexpr const char* attack = ParameterTable::attack.id;
    inline constexpr const char* release = ParameterTable::release.id;
    inline constexpr const char* makeup = ParameterTable::makeup.id;
    inline constexpr const char* mix = ParameterTable::mix.id;
    inline constexpr const char* bypass = ParameterTable::bypass.id;

    /** The six knob parameters, in the order the host, the knobs and the presets use. */
    inline constexpr auto knobs = [] {
        std::array<const char*, ParameterTable::numKnobs> ids {};

        for (std::size_t i = 0; i < ids.size(); ++i)
            ids[i] = ParameterTable::knobs[i].id;

        return ids;
    }();

    /** Every parameter, in the host's order: the knobs, then bypass. */
    inline constexpr auto all = [] {
        std::array<const char*, ParameterTable::numKnobs + 1> ids {};

        for (std::size_t i = 0; i < knobs.size(); ++i)
            ids[i] = knobs[i];

        ids.back() = bypass;
        return ids;
    }();
}
