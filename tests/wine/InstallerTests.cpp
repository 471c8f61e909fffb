// The Windows installer as a user and a host meet it, run silently: where the bundle goes, the entry
// in the list of installed programs, the installed module in the render tool, uninstalling, and
// installing over an older version.
#include "ParityRenders.h"
#include "PortableExecutable.h"
#include "VersionResource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
    // As juce::String, so that a failing comparison prints the text.
    const juce::String productName = "Vorn Tarsel Opto";
    const juce::String publisher = "Vorn Audio";
    const juce::String currentVersion = TARSEL_VERSION;
    const juce::String olderVersion = TARSEL_OLDER_VERSION;
    const juce::String uninstallKey = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productName;

    // Installing takes seconds under Wine; the limits only keep a hung installer from hanging the suite.
    constexpr int processTimeoutMs = 120 * 1000;
    constexpr int uninstallTimeoutMs = 60 * 1000;

    // The entry's EstimatedSize is in KiB, rounded per file.
    constexpr juce::int64 sizeToleranceKiB = 4;

    // clang-format off
    juce::File installer()        { return juce::File (TARSEL_INSTALLER); }
    juce::File olderInstaller()   { return juce::File (TARSEL_OLDER_INSTALLER); }
    juce::File builtBundle()      { return juce::File (TARSEL_BUNDLE); }
    // clang-format on

    /** %CommonProgramFiles%\VST3, as a 64-bit program sees it. */
    juce::File systemVst3Folder()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("CommonProgramFiles", {})).getChildFile ("VST3");
    }

    juce::File installedBundle() { return systemVst3Folder().getChildFile (productName + ".vst3"); }

    bool entryExists (juce::WindowsRegistry::WoW64Mode view = juce::WindowsRegistry::WoW64_64bit)
    {
        return juce::WindowsRegistry::keyExists (uninstallKey, view);
    }

    juce::String entryValue (const juce::String& name)
    {
        return juce::WindowsRegistry::getValue (uninstallKey + "\\" + name, "<missing>", juce::WindowsRegistry::WoW64_64bit);
    }

    /** The uninstaller that the entry names (UninstallString is its quoted path). */
    juce::File registeredUninstaller()
    {
        return juce::File (entryValue ("UninstallString").unquoted());
    }

    /** Runs a command line to its end; its exit code, or -1 when it could not start or did not end. */
    int run (const juce::String& commandLine)
    {
        juce::ChildProcess process;

        if (! process.start (commandLine))
            return -1;

        if (! process.waitForProcessToFinish (processTimeoutMs))
        {
            process.kill();
            return -1;
        }

        return (int) process.getExitCode();
    }

    int runSilently (const juce::File& setup)
    {
        return run (setup.getFullPathName().quoted() + " /S");
    }

    /** Every file under a folder by relative path, with its bytes. */
    std::map<juce::String, juce::File> filesUnder (const juce::File& folder)
    {
        std::map<juce::String, juce::File> files;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
            files[file.getRelativePathFrom (folder)] = file;

        return files;
    }

    juce::int64 totalSize (const juce::File& folder)
    {
        juce::int64 bytes = 0;

        for (const auto& [path, file] : filesUnder (folder))
            bytes += file.getSize();

        return bytes;
    }

    /** Empty when the installed bundle holds exactly the built bundle's files, byte for byte. */
    juce::String differencesFromTheBuiltBundle()
    {
        const auto built = filesUnder (builtBundle());
        const auto installed = filesUnder (installedBundle());
        juce::StringArray differences;

        for (const auto& [path, file] : built)
        {
            const auto found = installed.find (path);

            if (found == installed.end())
                differences.add ("missing " + path);
            else if (! found->second.hasIdenticalContentTo (file))
                differences.add ("different " + path);
        }

        for (const auto& [path, file] : installed)
            if (built.count (path) == 0)
                differences.add ("extra " + path);

        return differences.joinIntoString (", ");
    }

    /** What an uninstall must remove; empty when nothing of the product is left. */
    juce::String whatIsLeft (const juce::File& uninstaller)
    {
        juce::StringArray left;

        if (installedBundle().exists()) left.add (installedBundle().getFullPathName());
        if (uninstaller.exists()) left.add (uninstaller.getFullPathName());
        if (uninstaller.getParentDirectory().exists()) left.add (uninstaller.getParentDirectory().getFullPathName());
        if (entryExists()) left.add (uninstallKey);

        return left.joinIntoString (", ");
    }

    /** Uninstalls as Windows' list of programs does, with the entry's QuietUninstallString, and waits
        until nothing is left: the uninstaller copies itself away and returns at once. Returns what
        is still left after the wait. */
    juce::String uninstallSilently()
    {
        const auto uninstaller = registeredUninstaller();
        const auto quietCommand = entryValue ("QuietUninstallString");

        if (run (quietCommand) != 0)
            return "the quiet uninstall command failed: " + quietCommand;

        for (const auto start = juce::Time::getMillisecondCounter();
             whatIsLeft (uninstaller).isNotEmpty() && juce::Time::getMillisecondCounter() - start < (juce::uint32) uninstallTimeoutMs;)
            juce::Thread::sleep (100);

        return whatIsLeft (uninstaller);
    }
}

//==================================================================================================
TEST (InstallerFile, CarriesItsOwnVersionResource)
{
    const VersionResource resource (installer());
    ASSERT_TRUE (resource.valid) << installer().getFullPathName();

    EXPECT_EQ (resource.text ("CompanyName"), publisher);
    EXPECT_EQ (resource.text ("ProductName"), productName);
    EXPECT_EQ (resource.text ("ProductVersion"), currentVersion);
    EXPECT_EQ (resource.text ("FileVersion"), currentVersion);
    EXPECT_TRUE (resource.text ("FileDescription").contains ("installer")) << resource.text ("FileDescription");

    UINT length = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*> (resource.query ("\\", length));
    ASSERT_NE (fixed, nullptr);

    const auto version = juce::StringArray::fromTokens (currentVersion, ".", {});
    ASSERT_EQ (version.size(), 3);
    EXPECT_EQ (fixed->dwProductVersionMS, (DWORD) ((version[0].getIntValue() << 16) | version[1].getIntValue()));
    EXPECT_EQ (fixed->dwProductVersionLS, (DWORD) (version[2].getIntValue() << 16));
}

TEST (InstallerFile, IsA64BitProgram)
{
    // This is what keeps it off 32-bit Windows, which refuses to start it and so installs nothing.
    const PortableExecutable setup (installer());
    ASSERT_NE (setup.headers, nullptr) << "not a PE file: " << installer().getFullPathName();
    EXPECT_EQ (setup.headers->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ (setup.headers->OptionalHeader.Magic, IMAGE_NT_OPTIONAL_HDR64_MAGIC);
}

//==================================================================================================
/** Each test starts with the product not installed and leaves it so, whatever an earlier run left. */
class Installer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (installer().existsAsFile()) << installer().getFullPathName();
        ASSERT_TRUE (olderInstaller().existsAsFile()) << olderInstaller().getFullPathName();

        if (entryExists())
        {
            ASSERT_EQ (uninstallSilently(), juce::String()) << "left by an earlier run";
        }

        ASSERT_FALSE (installedBundle().exists()) << "put there by hand? " << installedBundle().getFullPathName();
    }

    void TearDown() override
    {
        if (entryExists())
            uninstallSilently();
    }
};

TEST_F (Installer, SilentInstallPutsTheBundleWhereHostsLook)
{
    ASSERT_EQ (runSilently (installer()), 0);

    EXPECT_TRUE (installedBundle().isDirectory()) << installedBundle().getFullPathName();
    EXPECT_EQ (differencesFromTheBuiltBundle(), juce::String());

    // A host scanning its default VST3 folders finds the installed module (the binary inside the bundle).
    juce::VST3PluginFormat vst3;
    const auto found = vst3.searchPathsForPlugins (vst3.getDefaultLocationsToSearch(), true, false);
    EXPECT_TRUE (std::any_of (found.begin(), found.end(), [] (const auto& path) { return juce::File (path).isAChildOf (installedBundle()); }))
        << found.joinIntoString ("; ");

    // The entry in the list of installed programs, in the 64-bit registry where 64-bit programs belong.
    ASSERT_TRUE (entryExists());
    EXPECT_FALSE (entryExists (juce::WindowsRegistry::WoW64_32bit));
    EXPECT_EQ (entryValue ("DisplayName"), productName);
    EXPECT_EQ (entryValue ("DisplayVersion"), currentVersion);
    EXPECT_EQ (entryValue ("Publisher"), publisher);
    EXPECT_NEAR ((double) entryValue ("EstimatedSize").getLargeIntValue(), (double) (totalSize (installedBundle()) / 1024),
                 (double) sizeToleranceKiB);
    EXPECT_TRUE (registeredUninstaller().existsAsFile()) << entryValue ("UninstallString");
    EXPECT_EQ (entryValue ("QuietUninstallString"), entryValue ("UninstallString") + " /S");
}

// Beside the uninstaller: the licence with the copyright notice before it, the release notes and
// the third-party notices, as the build made them; the uninstaller says what it does.
TEST_F (Installer, LeavesItsNoticesBesideAnUninstallerThatSaysItUninstalls)
{
    ASSERT_EQ (runSilently (installer()), 0);
    const auto folder = registeredUninstaller().getParentDirectory();

    for (const auto* name : { "LICENSE.txt", "NEWS.txt", "THIRD-PARTY-NOTICES.txt" })
    {
        SCOPED_TRACE (name);
        const auto built = juce::File (TARSEL_DOCUMENTS).getChildFile (name);
        ASSERT_TRUE (built.existsAsFile()) << built.getFullPathName();
        EXPECT_TRUE (folder.getChildFile (name).hasIdenticalContentTo (built)) << folder.getChildFile (name).getFullPathName();
    }

    const auto licence = folder.getChildFile ("LICENSE.txt").loadFileAsString();
    EXPECT_TRUE (licence.startsWith (productName + " " + currentVersion + "\nCopyright (C) 2026 " + publisher + "\n")) << licence.substring (0, 200);
    EXPECT_TRUE (licence.contains ("GNU GENERAL PUBLIC LICENSE"));
    EXPECT_TRUE (folder.getChildFile ("NEWS.txt").loadFileAsString().contains ("\nVersion " + currentVersion + ", "));
    EXPECT_TRUE (folder.getChildFile ("THIRD-PARTY-NOTICES.txt").loadFileAsString().contains ("Independent JPEG Group"));

    // Windows shows the description when it asks to let a program make changes, and in its task list.
    const VersionResource uninstaller (registeredUninstaller());
    ASSERT_TRUE (uninstaller.valid) << registeredUninstaller().getFullPathName();
    EXPECT_EQ (uninstaller.text ("FileDescription"), "Uninstall " + productName + " " + currentVersion);
    EXPECT_EQ (VersionResource (installer()).text ("FileDescription"), productName + " " + currentVersion + " installer");
}

TEST_F (Installer, TheInstalledModuleRendersAsTheLinuxModule)
{
    const auto folder = parity::folder();
    ASSERT_TRUE (folder.isDirectory()) << "no Linux render to compare with: run tests/wine/run-tests.sh";

    ASSERT_EQ (runSilently (installer()), 0);

    const auto output = folder.getChildFile ("installed.wav");
    output.deleteFile();

    juce::StringArray command { TARSEL_RENDER, "--plugin", installedBundle().getFullPathName() };
    command.addArray (parity::settings());
    command.add (folder.getChildFile ("input.wav").getFullPathName());
    command.add (output.getFullPathName());

    juce::ChildProcess render;
    ASSERT_TRUE (render.start (command));
    const auto printed = render.readAllProcessOutput();
    ASSERT_EQ (render.getExitCode(), 0u) << printed;

    const auto input = parity::readWav (folder.getChildFile ("input.wav"));
    const auto fromLinux = parity::readWav (folder.getChildFile ("linux.wav"));
    const auto fromInstalled = parity::readWav (output);

    ASSERT_GT (input.getNumSamples(), 0);
    ASSERT_EQ (fromInstalled.getNumChannels(), fromLinux.getNumChannels());
    ASSERT_EQ (fromInstalled.getNumSamples(), fromLinux.getNumSamples());
    EXPECT_LE (parity::largestDifference (fromInstalled, fromLinux), parity::toleranceLinear);
    EXPECT_GT (parity::largestDifference (fromInstalled, input), parity::minimumChangeLinear);
}

TEST_F (Installer, SilentUninstallLeavesNothing)
{
    ASSERT_EQ (runSilently (installer()), 0);
    ASSERT_TRUE (entryExists());
    ASSERT_TRUE (installedBundle().isDirectory());

    EXPECT_EQ (uninstallSilently(), juce::String());

    // Only our own folder goes: the VST3 folder is every plug-in's.
    EXPECT_TRUE (systemVst3Folder().isDirectory());
}

TEST_F (Installer, ReplacesAnOlderVersion)
{
    const auto olderOnly = installedBundle().getChildFile (TARSEL_OLDER_ONLY_FILE);

    ASSERT_EQ (runSilently (olderInstaller()), 0);
    ASSERT_EQ (entryValue ("DisplayVersion"), olderVersion);
    ASSERT_TRUE (olderOnly.existsAsFile()) << olderOnly.getFullPathName();

    ASSERT_EQ (runSilently (installer()), 0);

    EXPECT_EQ (entryValue ("DisplayVersion"), currentVersion);
    EXPECT_FALSE (olderOnly.exists());
    EXPECT_EQ (differencesFromTheBuiltBundle(), juce::String());

    // The uninstaller in place is the new one, and it still removes everything.
    EXPECT_EQ (VersionResource (registeredUninstaller()).text ("ProductVersion"), currentVersion);
    EXPECT_EQ (uninstallSilently(), juce::String());
}
