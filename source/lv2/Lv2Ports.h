// The LV2 plug-in's ports: their indices and symbols, shared by the plug-in, its UI and the writer
// of its description, so that each is written once.
#pragma once

#include "../processor/ParameterIds.h"

#include <cstdint>

namespace Lv2Ports
{
    // Stereo audio, then one control port per parameter in the host's order, then the host's own
    // enable switch, the latency report and the gain reduction. Sessions name ports by index too:
    // a new port goes last.
    inline constexpr uint32_t audioIn1 = 0;
    inline constexpr uint32_t audioIn2 = 1;
    inline constexpr uint32_t audioOut1 = 2;
    inline constexpr uint32_t audioOut2 = 3;
    inline constexpr uint32_t firstParameter = 4;
    inline constexpr uint32_t numParameters = (uint32_t) ParameterIds::all.size();
    inline constexpr uint32_t enabled = firstParameter + numParameters;
    inline constexpr uint32_t latency = enabled + 1;
    inline constexpr uint32_t gainReduction = latency + 1;
    inline constexpr uint32_t numPorts = gainReduction + 1;

    inline constexpr uint32_t numChannels = 2;
    inline constexpr const char* audioInSymbols[numChannels] { "audio_in_1", "audio_in_2" };
    inline constexpr const char* audioOutSymbols[numChannels] { "audio_out_1", "audio_out_2" };
    inline constexpr const char* enabledSymbol = "enabled";
    inline constexpr const char* latencySymbol = "latency";
    inline constexpr const char* gainReductionSymbol = "gain_reduction";

    /** The control port of the parameter at an index of ParameterIds::all; its symbol is the ID. */
    constexpr uint32_t parameterPort (std::size_t parameterIndex) noexcept
    {
        return firstParameter + (uint32_t) parameterIndex;
    }

    constexpr bool isParameterPort (uint32_t port) noexcept
    {
        return port >= firstParameter && port < firstParameter + numParameters;
    }
}
