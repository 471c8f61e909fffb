// The Windows module file as Explorer, an installer and a host's loader see it: its version
// resource, the entry points it exports and the DLLs it needs on a user's machine.
#include "VersionResource.h"

#include <hostkit/PluginHost.h>

#include <gtest/gtest.h>

namespace
{
    juce::File moduleFile()
    {
        return hostkit::moduleBinaryOf (juce::File (TARSEL_BUNDLE));
    }

    /** The export and import tables of a PE file, read from its bytes as a loader maps them. */
    struct PortableExecutable
    {
        // The headers pointer stays null unless both the DOS and the NT signature match. The
        // methods that look up addresses use it unchecked, so a test must assert that it is not
        // null before it calls them.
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
            // Offset 0 is how offsetOf reports an address it cannot place, so it gives null here.
            // Only the DOS header really sits at the start of the file.
            if (offset == 0 && ! std::is_same_v<T, IMAGE_DOS_HEADER>)
                return nullptr;

            // The whole object must fit, not just its first byte: in a 100-byte file a DWORD can
            // be read at 96 but not at 97.
            if (offset + sizeof (T) > bytes.getSize())
                return nullptr;

            return reinterpret_cast<const T*> (static_cast<const char*> (bytes.getData()) + offset);
        }

        /** The file offset of a relative virtual address, or 0 when no section holds it. */
        size_t offsetOf (DWORD rva) const
        {
            const auto* section = IMAGE_FIRST_SECTION (headers);

            // With a section at address 0x1000, file offset 0x400 and 0x200 raw bytes, 0x1010
            // becomes 0x410, while 0x1200 is outside. The raw size is the limit because memory
            // beyond it is zero-filled at load and has no bytes in the file.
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

            // A non-null start means the offset lies inside the file, so this cannot wrap. It
            // stops a name with no terminator from being read past the last byte.
            const auto maxLength = bytes.getSize() - offset;
            return juce::String (start, strnlen (start, maxLength));
        }

        const IMAGE_DATA_DIRECTORY& directory (int index) const
        {
            return headers->OptionalHeader.DataDirectory[index];
        }

        // Follows the table of name addresses, so a function exported by ordinal alone does not
        // appear. Without an export table the directory's address is 0, which ends as an empty
        // list.
        juce::StringArray exportedNames() const
        {
            juce::StringArray names;
            const auto* exports = at<IMAGE_EXPORT_DIRECTORY> (offsetOf (directory (IMAGE_DIRECTORY_ENTRY_EXPORT).VirtualAddress));

            if (exports == nullptr)
                return names;

            for (DWORD i = 0; i < exports->NumberOfNames; ++i)
                if (const auto* rva = at<DWORD> (offsetOf (exports->AddressOfNames) + i * sizeof (DWORD)))
                    names.add (nameAt (*rva));

            return names;
        }

        juce::StringArray importedDlls() const
        {
            juce::StringArray dlls;

            // The import table stores no count, so the loop steps from descriptor to descriptor
            // until one ends it.
            for (auto offset = offsetOf (directory (IMAGE_DIRECTORY_ENTRY_IMPORT).VirtualAddress);; offset += sizeof (IMAGE_IMPORT_DESCRIPTOR))
            {
                const auto* descriptor = at<IMAGE_IMPORT_DESCRIPTOR> (offset);

                // A zero Name marks the closing descriptor; null means there is no import table or
                // the file has ended.
                if (descriptor == nullptr || descriptor->Name == 0)
                    break;

                // Import names come in any case, and the tests compare them with lower-case ones.
                dlls.add (nameAt (descriptor->Name).toLowerCase());
            }

            return dlls;
        }

        juce::MemoryBlock bytes;
        // Points into bytes, so a copy of this struct would still refer to the original's data.
        const IMAGE_NT_HEADERS64* headers = nullptr;
    };
}

TEST (ModuleFile, VersionResource)
{
    const VersionResource resource (moduleFile());
    ASSERT_TRUE (resource.valid) << moduleFile().getFullPathName();

    EXPECT_EQ (resource.text ("CompanyName"), "Vorn Audio");
    EXPECT_EQ (resource.text ("FileDescription"), "Vorn Tarsel Opto");
    EXPECT_EQ (resource.text ("ProductName"), "Vorn Tarsel Opto");
    EXPECT_EQ (resource.text ("FileVersion"), "0.2.0");
    EXPECT_EQ (resource.text ("ProductVersion"), "0.2.0");

    UINT length = 0;
    const auto* translation = static_cast<const WORD*> (resource.query ("\\VarFileInfo\\Translation", length));
    ASSERT_NE (translation, nullptr);
    ASSERT_GE (length, 2 * sizeof (WORD));
    EXPECT_EQ (translation[0], 0x0409) << "US English";
    EXPECT_EQ (translation[1], 1252) << "Windows Latin-1";

    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*> (resource.query ("\\", length));
    ASSERT_NE (fixed, nullptr);
    EXPECT_EQ (fixed->dwSignature, 0xFEEF04BDu);
    // The high word holds the major number and the low word the minor: 0.2 is (0 << 16) | 2.
    EXPECT_EQ (fixed->dwFileVersionMS, 0x00000002u) << "file version 0.2";
    EXPECT_EQ (fixed->dwFileVersionLS, 0x00000000u) << "file version .0.0";
    EXPECT_EQ (fixed->dwProductVersionMS, 0u) << "product version 0.0";
    EXPECT_EQ (fixed->dwProductVersionLS, 0u) << "product version .0.0";
}

TEST (ModuleFile, ExportsOnlyTheVst3EntryPoints)
{
    const PortableExecutable module (moduleFile());
    ASSERT_NE (module.headers, nullptr) << "not a PE file: " << moduleFile().getFullPathName();
    EXPECT_EQ (module.headers->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_TRUE ((module.headers->FileHeader.Characteristics & IMAGE_FILE_DLL) != 0);

    auto names = module.exportedNames();
    // Sorted, so that the table's order does not matter; comparing the joined text then catches
    // extra names as well as missing ones.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString (" "), "ExitDll GetPluginFactory InitDll");
}

TEST (ModuleFile, NeedsOnlyDllsThatShipWithWindows)
{
    // The compiler's runtime (libstdc++, libgcc, winpthread), zlib, libpng and libjpeg are linked
    // in: a user's machine has none of them.
    const juce::StringArray windowsOwn {
        "advapi32.dll", "comdlg32.dll", "crypt32.dll", "dxgi.dll", "gdi32.dll", "imm32.dll",
        "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "rpcrt4.dll",
        "shell32.dll", "shlwapi.dll", "user32.dll", "version.dll", "wininet.dll", "winmm.dll",
        "ws2_32.dll", "wsock32.dll"
    };

    const PortableExecutable module (moduleFile());
    ASSERT_NE (module.headers, nullptr);

    const auto dlls = module.importedDlls();
    // An empty list would let the loop below pass without checking anything.
    EXPECT_TRUE (dlls.contains ("kernel32.dll")) << dlls.joinIntoString (", ");

    for (const auto& dll : dlls)
        EXPECT_TRUE (windowsOwn.contains (dll)) << dll << " does not ship with Windows";
}
