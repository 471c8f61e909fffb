// A Windows executable's headers, export and import tables, read from its bytes as a loader maps them.
#pragma once

#include <juce_core/juce_core.h>

#include <windows.h>

#include <cstring>

// Loads a whole executable file into memory and finds its export and import names there without
// running it. The constructor sets headers only when both signatures match, and callers must check
// it for null before using the table methods. Those methods take an address from a data directory,
// turn it into a file offset with offsetOf and read it through at, which checks the bounds.
struct PortableExecutable
{
    explicit PortableExecutable (const juce::File& file)
    {
        file.loadFileAsData (bytes);

        const auto* dos = at<IMAGE_DOS_HEADER> (0);

        if (dos != nullptr && dos->e_magic == IMAGE_DOS_SIGNATURE)
            if (const auto* nt = at<IMAGE_NT_HEADERS64> ((size_t) dos->e_lfanew); nt != nullptr && nt->Signature == IMAGE_NT_SIGNATURE)
                headers = nt;
    }

    template <typename T>
    const T* at (size_t offset) const
    {
        // Offset 0 is what offsetOf returns for an address it cannot place, so only the DOS header
        // may be read there; other types get null.
        if (offset == 0 && ! std::is_same_v<T, IMAGE_DOS_HEADER>)
            return nullptr;

        if (offset + sizeof (T) > bytes.getSize())
            return nullptr;

        return reinterpret_cast<const T*> (static_cast<const char*> (bytes.getData()) + offset);
    }

    /** The file offset of a relative virtual address, or 0 when no section holds it. */
    size_t offsetOf (DWORD rva) const
    {
        const auto* section = IMAGE_FIRST_SECTION (headers);

        // Maps by raw size, as only those bytes exist in the file. With a section at 0x1000, raw
        // size 0x600 and file position 0x400, address 0x1234 becomes 0x634, while 0x1600 is
        // already outside.
        for (WORD i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section)
            if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->SizeOfRawData)
                return rva - section->VirtualAddress + section->PointerToRawData;

        return 0;
    }

    juce::String nameAt (DWORD rva) const
    {
        const auto offset = offsetOf (rva);
        const auto* start = at<char> (offset);

        if (start == nullptr)
            return "<bad name>";

        // Keeps the search for the terminating zero inside the file.
        const auto maxLength = bytes.getSize() - offset;
        return juce::String (start, strnlen (start, maxLength));
    }

    const IMAGE_DATA_DIRECTORY& directory (int index) const
    {
        return headers->OptionalHeader.DataDirectory[index];
    }

    juce::StringArray exportedNames() const
    {
        juce::StringArray names;
        const auto* exports = at<IMAGE_EXPORT_DIRECTORY> (offsetOf (directory (IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress));

        if (exports == nullptr)
            return names;

        // AddressOfNames leads to an array of 32-bit addresses, one for each name, so a name takes
        // two lookups.
        for (DWORD i = 0; i < exports->NumberOfNames; ++i)
            if (const auto* rva = at<DWORD> (offsetOf (exports->AddressOfNames) + i * sizeof (DWORD)))
                names.add (nameAt (*rva));

        return names;
    }

    juce::StringArray importedDlls() const
    {
        juce::StringArray dlls;

        // The table stores no count: a descriptor with a zero Name ends it, as does reaching the
        // end of the file.
        for (auto offset = offsetOf (directory (IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress);; offset += sizeof (IMAGE_IMPORT_DESCRIPTOR))
        {
            const auto* descriptor = at<IMAGE_IMPORT_DESCRIPTOR> (offset);

            if (descriptor == nullptr || descriptor->Name == 0)
                break;

            dlls.add (nameAt (descriptor->Name).toLowerCase());
        }

        return dlls;
    }

    // headers and the pointers from at point into this block, so it must stay unchanged while they
    // are in use.
    juce::MemoryBlock bytes;
    const IMAGE_NT_HEADERS64* headers = nullptr;
};
