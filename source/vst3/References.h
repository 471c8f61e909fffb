// The reference count of each object the module hands a host: made with one reference, an object
// deletes itself with its last.
#pragma once

#include <pluginterfaces/base/funknown.h>

#include <atomic>

namespace Vst3Module
{
    class References final
    {
    public:
        Steinberg::uint32 add() noexcept { return ++count; }

        /** One reference fewer; the owner goes with the last. */
        template <typename Owner>
        Steinberg::uint32 release (Owner* owner) noexcept
        {
            const auto left = --count;

            if (left == 0)
                delete owner;

            return left;
        }

    private:
        std::atomic<Steinberg::uint32> count { 1 };
    };
}
