// The installed product as the installer's tests look at it: the installers, where the bundle and
// the uninstaller go, the entry in the list of installed programs, running them silently, and a
// record of an installation to tell whether a run changed it.
#pragma once

#include "VersionResource.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <map>

namespace installation
{
    // As juce::String, so that a failing comparison prints the text.
    inline const juce::String productName = "Vorn Tarsel Opto";
    inline const juce::String publisher = "Vorn Audio";
    inline const juce::String currentVersion = TARSEL_VERSION;
    inline const juce::String olderVersion = TARSEL_OLDER_VERSION;
    inline const juce::String uninstallKey = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productName;

    // Installing takes seconds under Wine; the limits only keep a hung installer from hanging the suite.
    inline constexpr int processTimeoutMs = 120 * 1000;

    // The exit status of a run that could not do its work, and of one the user cancelled (Installer.nsi).
    inline constexpr int failedStatus = 2;
    inline constexpr int cancelledStatus = 1;

    // The documents beside the uninstaller.
    inline const juce::StringArray documentNames { "LICENSE.txt", "NEWS.txt", "THIRD-PARTY-NOTICES.txt" };

    // clang-format off
    inline juce::File installer()        { return juce::File (TARSEL_INSTALLER); }
    inline juce::File olderInstaller()   { return juce::File (TARSEL_OLDER_INSTALLER); }
    inline juce::File previousScriptInstaller() { return juce::File (TARSEL_PREVIOUS_SCRIPT_INSTALLER); }
    inline juce::File builtBundle()      { return juce::File (TARSEL_BUNDLE); }
    inline juce::File olderBundle()      { return juce::File (TARSEL_OLDER_BUNDLE); }
    inline juce::File documents()        { return juce::File (TARSEL_DOCUMENTS); }
    inline juce::File olderDocuments()   { return juce::File (TARSEL_OLDER_DOCUMENTS); }
    // clang-format on

    /** %CommonProgramFiles%\VST3, as a 64-bit program sees it. */
    inline juce::File systemVst3Folder()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("CommonProgramFiles", {})).getChildFile ("VST3");
    }

    inline juce::File installedBundle() { return systemVst3Folder().getChildFile (productName + ".vst3"); }

    inline juce::File installedModule() { return installedBundle().getChildFile ("Contents/x86_64-win/" + productName + ".vst3"); }

    /** Where the installer puts its uninstaller by default. */
    inline juce::File defaultFolder()
    {
        return juce::File (juce::SystemStats::getEnvironmentVariable ("ProgramW6432", {})).getChildFile (publisher).getChildFile (productName);
    }

    inline bool entryExists (juce::WindowsRegistry::WoW64Mode view = juce::WindowsRegistry::WoW64_64bit)
    {
        return juce::WindowsRegistry::keyExists (uninstallKey, view);
    }

    inline juce::String entryValue (const juce::String& name)
    {
        return juce::WindowsRegistry::getValue (uninstallKey + "\\" + name, "<missing>", juce::WindowsRegistry::WoW64_64bit);
    }

    /** Every value of the entry, as text (numbers in decimal). */
    inline std::map<juce::String, juce::String> entryValues()
    {
        std::map<juce::String, juce::String> values;
        HKEY key = nullptr;
        const auto subKey = uninstallKey.fromFirstOccurrenceOf ("\\", false, false);

        if (RegOpenKeyExW (HKEY_LOCAL_MACHINE, subKey.toWideCharPointer(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
            return values;

        for (DWORD index = 0;; ++index)
        {
            wchar_t name[256];
            auto nameLength = (DWORD) juce::numElementsInArray (name);

            if (RegEnumValueW (key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;

            values[name] = entryValue (name);
        }

        RegCloseKey (key);
        return values;
    }

    /** The uninstaller that the entry names (UninstallString begins with its quoted path); none
        without an entry.
    */
    inline juce::File registeredUninstaller()
    {
        const auto path = entryValue ("UninstallString").fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    /** Runs a command line to its end; its exit code, or -1 when it could not start or did not end. */
    inline int run (const juce::String& commandLine)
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

    inline int runSilently (const juce::File& setup)
    {
        return run (setup.getFullPathName().quoted() + " /S");
    }

    /** Every file under a folder by relative path. */
    inline std::map<juce::String, juce::File> filesUnder (const juce::File& folder)
    {
        std::map<juce::String, juce::File> files;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true))
            files[file.getRelativePathFrom (folder)] = file;

        return files;
    }

    inline juce::int64 totalSize (const juce::File& folder)
    {
        juce::int64 bytes = 0;

        for (const auto& [path, file] : filesUnder (folder))
            bytes += file.getSize();

        return bytes;
    }

    /** Empty when a folder holds exactly the files of another, byte for byte. */
    inline juce::String folderDifferences (const juce::File& expected, const juce::File& actual)
    {
        const auto wanted = filesUnder (expected);
        const auto found = filesUnder (actual);
        juce::StringArray differences;

        for (const auto& [path, file] : wanted)
        {
            const auto there = found.find (path);

            if (there == found.end())
                differences.add ("missing " + path);
            else if (! there->second.hasIdenticalContentTo (file))
                differences.add ("different " + path);
        }

        for (const auto& [path, file] : found)
            if (wanted.count (path) == 0)
                differences.add ("extra " + path);

        return differences.joinIntoString (", ");
    }

    /** Empty when the documents beside the uninstaller are these, byte for byte. */
    inline juce::String documentDifferences (const juce::File& expectedFolder, const juce::File& installedFolder)
    {
        juce::StringArray differences;

        for (const auto& name : documentNames)
            if (! installedFolder.getChildFile (name).hasIdenticalContentTo (expectedFolder.getChildFile (name)))
                differences.add ("different " + name);

        return differences.joinIntoString (", ");
    }

    /** Empty when the installation is entirely of one version: the bundle, the entry's version, the
        documents and the uninstaller beside them.
    */
    inline juce::String differencesFromRelease (const juce::File& bundle, const juce::File& documentFolder, const juce::String& version)
    {
        juce::StringArray differences;
        differences.add (folderDifferences (bundle, installedBundle()));
        differences.add (documentDifferences (documentFolder, registeredUninstaller().getParentDirectory()));

        if (entryValue ("DisplayVersion") != version)
            differences.add ("entry of version " + entryValue ("DisplayVersion"));

        if (VersionResource (registeredUninstaller()).text ("ProductVersion") != version)
            differences.add ("uninstaller of version " + VersionResource (registeredUninstaller()).text ("ProductVersion"));

        differences.removeEmptyStrings();
        return differences.joinIntoString ("; ");
    }

    /** Everything of an installation, to tell whether a run changed any of it: every file of the
        bundle and of the uninstaller's folder, with its bytes, and every value of the entry.
    */
    struct Record
    {
        static Record ofInstallation()
        {
            Record record;
            record.entry = entryValues();

            for (const auto& folder : { installedBundle(), registeredUninstaller().getParentDirectory() })
                for (const auto& [path, file] : filesUnder (folder))
                    file.loadFileAsData (record.files[file.getFullPathName()]);

            return record;
        }

        /** Empty when the two are the same. */
        juce::String differencesFrom (const Record& other) const
        {
            juce::StringArray differences;

            for (const auto& [path, bytes] : files)
                if (other.files.count (path) == 0 || other.files.at (path) != bytes)
                    differences.add (other.files.count (path) == 0 ? "gone " + path : "changed " + path);

            for (const auto& [path, bytes] : other.files)
                if (files.count (path) == 0)
                    differences.add ("new " + path);

            if (entry != other.entry)
                differences.add ("the entry's values");

            return differences.joinIntoString (", ");
        }

        std::map<juce::String, juce::MemoryBlock> files;
        std::map<juce::String, juce::String> entry;
    };

    /** Marks every file of an installation of the current version, so that a run that replaces
        them all can be told from one that keeps any.
    */
    inline void markInstalledFiles()
    {
        for (const auto& folder : { installedBundle(), registeredUninstaller().getParentDirectory() })
            for (const auto& [path, file] : filesUnder (folder))
                if (file.getFileExtension() != ".exe")
                    file.appendText ("\nmarked as installed before\n");
    }

    /** What an uninstall must remove; empty when nothing of the product is left. The publisher's
        folder holds nothing else here, so it goes too.
    */
    inline juce::String whatIsLeft (const juce::File& uninstaller)
    {
        juce::StringArray left;

        if (installedBundle().exists()) left.add (installedBundle().getFullPathName());
        if (entryExists()) left.add (uninstallKey);

        for (const auto& file : { uninstaller, uninstaller.getParentDirectory(), uninstaller.getParentDirectory().getParentDirectory() })
            if (uninstaller != juce::File() && file.exists())
                left.add (file.getFullPathName());

        return left.joinIntoString (", ");
    }

    /** What an uninstaller run in place leaves when it ends: its own file, which a copy of it
        removes a moment later (Installer.nsi), and the folders holding it. Waits for that, within
        the process time limit; returns what is still left.
    */
    inline juce::String whatIsLeftOnceTheUninstallerIsGone (const juce::File& uninstaller)
    {
        for (const auto start = juce::Time::getMillisecondCounter();
             whatIsLeft (uninstaller).isNotEmpty() && juce::Time::getMillisecondCounter() - start < (juce::uint32) processTimeoutMs;)
            juce::Thread::sleep (50);

        return whatIsLeft (uninstaller);
    }

    struct Uninstalled
    {
        int exitCode = -1;
        juce::String leftAtExit, leftAfterwards;
    };

    /** Uninstalls as a management tool does, with the entry's QuietUninstallString, waiting for
        its end: what it leaves when it ends, besides its own file and folder, and after.
    */
    inline Uninstalled uninstallSilently()
    {
        const auto uninstaller = registeredUninstaller();
        Uninstalled result;
        result.exitCode = run (entryValue ("QuietUninstallString"));

        juce::StringArray left;
        if (installedBundle().exists()) left.add (installedBundle().getFullPathName());
        if (entryExists()) left.add (uninstallKey);
        for (const auto& name : documentNames)
            if (uninstaller.getSiblingFile (name).exists())
                left.add (uninstaller.getSiblingFile (name).getFullPathName());

        result.leftAtExit = left.joinIntoString (", ");
        result.leftAfterwards = whatIsLeftOnceTheUninstallerIsGone (uninstaller);
        return result;
    }
}

/** Each test starts with the product not installed and leaves it so, whatever an earlier run left. */
class Installer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using namespace installation;
        ASSERT_TRUE (installer().existsAsFile()) << installer().getFullPathName();
        ASSERT_TRUE (olderInstaller().existsAsFile()) << olderInstaller().getFullPathName();

        if (entryExists())
        {
            ASSERT_EQ (uninstallSilently().leftAfterwards, juce::String()) << "left by an earlier run";
        }

        ASSERT_FALSE (installedBundle().exists()) << "put there by hand? " << installedBundle().getFullPathName();
    }

    void TearDown() override
    {
        if (installation::entryExists())
            installation::uninstallSilently();
    }
};
