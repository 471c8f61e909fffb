// Finding what a host hands an LV2 plug-in or UI in its feature list.
#pragma once

#include <lv2/core/lv2.h>

#include <cstring>

namespace Lv2Features
{
    /** The data of the feature with a URI, or null when the host gave none. */
    template <typename Data>
    Data* find (const LV2_Feature* const* features, const char* uri)
    {
        for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
            if (std::strcmp ((*f)->URI, uri) == 0)
                return static_cast<Data*> ((*f)->data);

        return nullptr;
    }
}
