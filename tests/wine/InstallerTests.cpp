// The Windows installer as a user and a host meet it, run silently: where the bundle goes, the entry
// in the list of installed programs, the installed module in the render tool, uninstalling,
// installing over an older version, and all of that while a host has the installed module loaded.
#include "Installation.h"
#include "ParityRenders.h"
#include "PortableExecutable.h"
#include "VersionResource.h"
#include "WindowsProcess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace installation;

namespace
{
    // The entry's EstimatedSize is in KiB, rounded up once.
    constexpr double sizeToleranceKiB = 1.0;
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
TEST_F (Installer, SilentInstallPutsTheBundleWhereHostsLook)
{
    ASSERT_EQ (runSilently (installer()), 0);

    EXPECT_TRUE (installedBundle().isDirectory()) << installedBundle().getFullPathName();
    EXPECT_EQ (folderDifferences (builtBundle(), installedBundle()), juce::String());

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
    EXPECT_TRUE (registeredUninstaller().existsAsFile()) << entryValue ("UninstallString");

    // The list's size is everything installed: the bundle and the uninstaller's folder.
    const auto installedBytes = totalSize (installedBundle()) + totalSize (registeredUninstaller().getParentDirectory());
    EXPECT_NEAR ((double) entryValue ("EstimatedSize").getLargeIntValue(), (double) installedBytes / 1024.0, sizeToleranceKiB);

    // Its icon is the uninstaller's own (the first icon of a program that has some).
    EXPECT_EQ (entryValue ("DisplayIcon"), registeredUninstaller().getFullPathName() + ",0");
    EXPECT_GT (ExtractIconExW (registeredUninstaller().getFullPathName().toWideCharPointer(), -1, nullptr, nullptr, 0), 0u);

    // Both commands run the uninstaller in place (_?=), so that their caller waits for its status.
    const auto inPlace = registeredUninstaller().getFullPathName().quoted() + " _?=" + registeredUninstaller().getParentDirectory().getFullPathName();
    EXPECT_EQ (entryValue ("UninstallString"), inPlace);
    EXPECT_EQ (entryValue ("QuietUninstallString"), inPlace.replace (" _?=", " /S _?="));
}

// Beside the uninstaller: the licence with the copyright notice before it, the release notes and
// the third-party notices, as the build made them; the uninstaller says what it does.
TEST_F (Installer, LeavesItsNoticesBesideAnUninstallerThatSaysItUninstalls)
{
    ASSERT_EQ (runSilently (installer()), 0);
    const auto folder = registeredUninstaller().getParentDirectory();
    EXPECT_EQ (folder, defaultFolder());

    for (const auto& name : documentNames)
        ASSERT_TRUE (documents().getChildFile (name).existsAsFile()) << documents().getChildFile (name).getFullPathName();

    EXPECT_EQ (documentDifferences (documents(), folder), juce::String());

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

    // The quiet command returns once the plug-in, its documents and its entry are gone; its own
    // file and folder follow a moment later.
    const auto uninstalled = uninstallSilently();
    EXPECT_EQ (uninstalled.exitCode, 0);
    EXPECT_EQ (uninstalled.leftAtExit, juce::String());
    EXPECT_EQ (uninstalled.leftAfterwards, juce::String());

    // Only our own folders go (the publisher's, now empty, too): the VST3 folder is every plug-in's.
    EXPECT_TRUE (systemVst3Folder().isDirectory());
}

TEST_F (Installer, ReplacesAnOlderVersion)
{
    ASSERT_EQ (runSilently (olderInstaller()), 0);
    ASSERT_EQ (differencesFromRelease (olderBundle(), olderDocuments(), olderVersion), juce::String());
    ASSERT_TRUE (installedBundle().getChildFile (TARSEL_OLDER_ONLY_FILE).existsAsFile());

    ASSERT_EQ (runSilently (installer()), 0);

    // Every file of the current version (none of the older bundle's own files stays), its
    // uninstaller, which still removes everything.
    EXPECT_EQ (differencesFromRelease (builtBundle(), documents(), currentVersion), juce::String());

    const auto uninstalled = uninstallSilently();
    EXPECT_EQ (uninstalled.exitCode, 0);
    EXPECT_EQ (uninstalled.leftAfterwards, juce::String());
}

// The installer writes every new file before it touches the installed version: one it cannot
// write (here, the folder it writes them into first is taken by a file) ends the run there.
TEST_F (Installer, AFileItCannotWriteLeavesTheInstalledVersionAsItWas)
{
    ASSERT_EQ (runSilently (olderInstaller()), 0);
    const auto installed = Record::ofInstallation();

    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarsel-blocked-install");
    ASSERT_TRUE (elsewhere.deleteRecursively() && elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("~installing").replaceWithText ("in the way"));

    EXPECT_EQ (run (installer().getFullPathName().quoted() + " /S /D=" + elsewhere.getFullPathName()), failedStatus);
    EXPECT_EQ (installed.differencesFrom (Record::ofInstallation()), juce::String());
    EXPECT_EQ (elsewhere.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 1) << "left in " << elsewhere.getFullPathName();

    elsewhere.deleteRecursively();
}

//==================================================================================================
// A host holds the installed module loaded, as a DAW that is left open during an update does.
// Windows then refuses to write or delete the module's file: the installer and the uninstaller
// must find that before they change anything, end with a failed status and leave the installation
// as it was, and do all their work once the host lets go.

namespace
{
    struct InstalledFirst
    {
        const char* name;
        juce::File (*setup)();  // the current installer, or one of the older release
    };
}

class InstallerWhileLoaded : public Installer,
                             public ::testing::WithParamInterface<InstalledFirst>
{
};

TEST_P (InstallerWhileLoaded, SilentRunChangesNothingThenEverythingOnceReleased)
{
    const auto setup = GetParam().setup();
    ASSERT_EQ (runSilently (setup), 0);

    if (setup == installer())
        markInstalledFiles();

    const auto installed = Record::ofInstallation();
    ASSERT_FALSE (installed.files.empty());

    {
        HeldFile host (installedModule(), HeldFile::How::load);
        ASSERT_TRUE (host.isHeld());

        EXPECT_EQ (runSilently (installer()), failedStatus);
    }

    EXPECT_EQ (installed.differencesFrom (Record::ofInstallation()), juce::String());

    ASSERT_EQ (runSilently (installer()), 0);
    EXPECT_EQ (differencesFromRelease (builtBundle(), documents(), currentVersion), juce::String());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Over, InstallerWhileLoaded, ::testing::Values (
    InstalledFirst { "TheSameVersion", installer },
    InstalledFirst { "AnOlderVersion", olderInstaller },
    InstalledFirst { "AnOlderVersionByTheLastReleasesInstaller", previousScriptInstaller }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// clang-format on

namespace
{
    struct HeldWhileUninstalling
    {
        const char* name;
        const char* file;  // relative to the installed bundle, or a document beside the uninstaller
        HeldFile::How how;
    };

    juce::File heldFileOf (const HeldWhileUninstalling& held)
    {
        return documentNames.contains (held.file) ? registeredUninstaller().getSiblingFile (held.file)
                                                  : installedBundle().getChildFile (held.file);
    }
}

class UninstallerWhileHeld : public Installer,
                             public ::testing::WithParamInterface<HeldWhileUninstalling>
{
};

TEST_P (UninstallerWhileHeld, SilentRunChangesNothingThenRemovesEverythingOnceReleased)
{
    ASSERT_EQ (runSilently (installer()), 0);
    const auto installed = Record::ofInstallation();

    {
        HeldFile holder (heldFileOf (GetParam()), GetParam().how);
        ASSERT_TRUE (holder.isHeld());

        EXPECT_EQ (run (entryValue ("QuietUninstallString")), failedStatus);
    }

    // (Read once the holder has let go: a file open without sharing cannot be read either.)
    EXPECT_EQ (installed.differencesFrom (Record::ofInstallation()), juce::String());

    const auto uninstalled = uninstallSilently();
    EXPECT_EQ (uninstalled.exitCode, 0);
    EXPECT_EQ (uninstalled.leftAfterwards, juce::String());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Held, UninstallerWhileHeld, ::testing::Values (
    HeldWhileUninstalling { "ModuleLoadedByAHost", "Contents/x86_64-win/Vorn Tarsel Opto.vst3", HeldFile::How::load },
    HeldWhileUninstalling { "NotesOpenInAnotherProgram", "NEWS.txt", HeldFile::How::open }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// clang-format on
