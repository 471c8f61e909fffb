// The Windows module file as Explorer, an installer and a host's loader see it: its version
// resource, the entry points it exports and the DLLs it needs on a user's machine.
#include "PortableExecutable.h"
#include "VersionResource.h"

#include <hostkit/PluginHost.h>

#include <gtest/gtest.h>

namespace
{
    juce::File moduleFile()
    {
        return hostkit::moduleBinaryOf (juce::File (TARSEL_BUNDLE));
    }
}

TEST (ModuleFile, VersionResource)
{
    // Must outlive the pointers that query returns below, since they point into the data it holds.
    const VersionResource resource (moduleFile());
    ASSERT_TRUE (resource.valid) << moduleFile().getFullPathName();

    // text builds its key from the first translation: language 0x0409 and code page 1252 (0x04E4)
    // give the table name 040904E4. A string that is absent comes back as "<missing>", so the
    // comparison fails and shows it.
    EXPECT_EQ (resource.text ("CompanyName"), "Vorn Audio");
    EXPECT_EQ (resource.text ("FileDescription"), "Vorn Tarsel Opto");
    EXPECT_EQ (resource.text ("ProductName"), "Vorn Tarsel Opto");
    EXPECT_EQ (resource.text ("FileVersion"), "0.2.0");
    EXPECT_EQ (resource.text ("ProductVersion"), "0.2.0");

    UINT length = 0;
    const auto* translation = static_cast<const WORD*> (resource.query ("\\VarFileInfo\\Translation", length));
    ASSERT_NE (translation, nullptr);
    // The length of this value is in bytes; both words, four bytes in all, must be there before
    // translation[1] is read.
    ASSERT_GE (length, 2 * sizeof (WORD));
    EXPECT_EQ (translation[0], 0x0409) << "US English";
    EXPECT_EQ (translation[1], 1252) << "Windows Latin-1";

    // The root key returns the fixed numeric block, which is stored apart from the strings above.
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*> (resource.query ("\\", length));
    ASSERT_NE (fixed, nullptr);
    EXPECT_EQ (fixed->dwSignature, 0xFEEF04BDu);
    // Each half packs two 16-bit numbers, the major one in the high word: 0x00000002 is 0 and 2.
    EXPECT_EQ (fixed->dwFileVersionMS, 0x00000002u) << "file version 0.2";
    EXPECT_EQ (fixed->dwFileVersionLS, 0x00000000u) << "file version .0.0";
    EXPECT_EQ (fixed->dwProductVersionMS, 0u) << "product version 0.0";
    EXPECT_EQ (fixed->dwProductVersionLS, 0u) << "product version .0.0";
}

TEST (ModuleFile, ExportsOnlyTheVst3EntryPoints)
{
    const PortableExecutable module (moduleFile());
    // Has to stop the test, because exportedNames reads the section table and directories through
    // headers.
    ASSERT_NE (module.headers, nullptr) << "not a PE file: " << moduleFile().getFullPathName();
    EXPECT_EQ (module.headers->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_TRUE ((module.headers->FileHeader.Characteristics & IMAGE_FILE_DLL) != 0);

    auto names = module.exportedNames();
    // A case-sensitive sort makes the joined text independent of the table's order, so one extra,
    // missing or renamed export changes it.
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
    // An unreadable import table yields an empty list, which the loop below would pass without
    // checking anything; finding kernel32.dll shows that the table was read.
    EXPECT_TRUE (dlls.contains ("kernel32.dll")) << dlls.joinIntoString (", ");

    // importedDlls returns names in lower case and contains compares case-sensitively, so entries
    // in windowsOwn must be lower case.
    for (const auto& dll : dlls)
        EXPECT_TRUE (windowsOwn.contains (dll)) << dll << " does not ship with Windows";
}
