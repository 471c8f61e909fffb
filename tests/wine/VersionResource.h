// A Windows file's version resource, read through the same API that Explorer's file properties use.
#pragma once

#include <juce_core/juce_core.h>

#include <windows.h>

#include <vector>

struct VersionResource
{
    explicit VersionResource (const juce::File& file)
    {
        const auto path = file.getFullPathName();
        DWORD ignored = 0;
        const auto size = GetFileVersionInfoSizeW (path.toWideCharPointer(), &ignored);
        data.resize (size);
        valid = size > 0 && GetFileVersionInfoW (path.toWideCharPointer(), 0, size, data.data());
    }

    const void* query (const juce::String& key, UINT& length) const
    {
        void* value = nullptr;
        length = 0;

        if (! valid || ! VerQueryValueW (data.data(), key.toWideCharPointer(), &value, &length))
            return nullptr;

        return value;
    }

    /** The first translation's language and code page, as the string table's name spells them. */
    juce::String firstTranslation() const
    {
        UINT length = 0;
        const auto* translation = static_cast<const WORD*> (query ("\\VarFileInfo\\Translation", length));

        if (translation == nullptr || length < 2 * sizeof (WORD))
            return {};

        return juce::String::toHexString ((int) translation[0]).paddedLeft ('0', 4).toUpperCase()
             + juce::String::toHexString ((int) translation[1]).paddedLeft ('0', 4).toUpperCase();
    }

    /** A string of the first translation's table (CompanyName, ProductVersion ...). */
    juce::String text (const char* name) const
    {
        UINT length = 0;
        const auto* value = query ("\\StringFileInfo\\" + firstTranslation() + "\\" + name, length);
        return value != nullptr ? juce::String (static_cast<const wchar_t*> (value)) : juce::String ("<missing>");
    }

    std::vector<char> data;
    bool valid = false;
};
