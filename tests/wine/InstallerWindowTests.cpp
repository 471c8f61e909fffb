// The installer and the uninstaller on screen, clicked through as their user does: the licence
// page, and what they say and do when a host has the installed module loaded. tests/wine/run-tests.sh
// runs this on a private display (TARSEL_ON_SCREEN); without one it skips. The photographs stay in
// the test's folder (installer-*.png, uninstaller-*.png).
#include "Installation.h"
#include "WindowsProcess.h"
#include "WizardWindows.h"

#include <gtest/gtest.h>

using namespace installation;

namespace
{
    /** The words of a text, in order. */
    juce::StringArray wordsOf (const juce::String& text)
    {
        auto words = juce::StringArray::fromTokens (text, " \t\r\n", {});
        words.removeEmptyStrings();
        return words;
    }

    /** The message a run gets while a host holds the installed module, in plain words: what it
        cannot do, whom to close, what Retry and Cancel do and which file is held; photographed.
    */
    void expectTheInUseMessage (HWND box, const juce::String& what, const juce::String& cancelLeaves, const juce::String& photograph)
    {
        const auto message = wizard::textsIn (box);
        EXPECT_TRUE (message.contains ("A program has Vorn Tarsel Opto loaded, most likely your DAW or another plug-in host, so "
                                       "Vorn Tarsel Opto cannot be "
                                       + what + " now."))
            << message;
        EXPECT_TRUE (message.contains ("Close that program, then click Retry. Cancel " + cancelLeaves + ".")) << message;
        EXPECT_TRUE (message.contains ("In use: " + installedModule().getFullPathName())) << message;
        EXPECT_NE (wizard::control (box, wizard::retryButton), nullptr);
        EXPECT_NE (wizard::control (box, wizard::cancelButton), nullptr);
        std::cout << photograph << ": " << wizard::keepPhotograph (box, photograph) << "\n";
    }
}

class OnScreen : public Installer
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("TARSEL_ON_SCREEN", {}).isEmpty())
            GTEST_SKIP() << "no display: tests/wine/run-tests.sh runs this on a private display";

        Installer::SetUp();
    }

    /** Starts a program that shows its wizard. */
    void start (const juce::String& commandLine)
    {
        ASSERT_TRUE (program.start (commandLine, false)) << commandLine;
    }

    /** Waits for the wizard to show a page with a text, or fails the test. */
    HWND page (const juce::String& text)
    {
        auto* window = wizard::waitForPage (program.id(), text);
        EXPECT_NE (window, nullptr) << "no page saying '" << text << "'";
        return window;
    }

    /** Waits for a message box with a button, or fails the test. */
    HWND messageBox (int button)
    {
        auto* window = wizard::waitForMessageBox (program.id(), button);
        EXPECT_NE (window, nullptr) << "no message box";
        return window;
    }

    /** Starts the installer, agrees to the licence and waits for the message that a program
        holds a file, or fails the test.
    */
    HWND installUntilTheMessage()
    {
        start (installer().getFullPathName().quoted());
        auto* licencePage = page ("I Agree");

        if (licencePage == nullptr)
            return nullptr;

        wizard::click (licencePage, wizard::nextButton);
        return messageBox (wizard::retryButton);
    }

    int exitCode() { return program.waitForExit (processTimeoutMs); }

    WindowsProcess program;
};

//==================================================================================================
TEST_F (OnScreen, TheLicencePageShowsParagraphsForItsBoxToWrap)
{
    start (installer().getFullPathName().quoted());
    auto* licencePage = page ("I Agree");
    ASSERT_NE (licencePage, nullptr);

    auto* box = wizard::control (licencePage, wizard::licenceBox);
    ASSERT_NE (box, nullptr);
    const auto shown = wizard::textOf (box).replace ("\r\n", "\n").replace ("\r", "\n");
    std::cout << "licence page: " << wizard::keepPhotograph (licencePage, "installer-licence") << "\n";

    // Every word of the licence, in order.
    const auto licence = documents().getChildFile ("LICENSE.txt").loadFileAsString();
    EXPECT_EQ (wordsOf (shown), wordsOf (licence));

    // A line of the file, broken at 77 columns for a fixed-width font, goes on in the next one; the
    // box, which wraps text to its own width in a proportional font, must get whole paragraphs.
    // Only lines that stand on their own keep their break: the centred titles, the copyright
    // lines and the sample notices' template lines (a paragraph beginning with "<").
    const auto lines = juce::StringArray::fromLines (shown);
    const auto standsAlone = [] (const juce::String& line) { return line.startsWith ("        ") || line.trim().startsWith ("Copyright"); };
    juce::StringArray broken;
    bool inTemplate = false;

    for (int i = 0; i + 1 < lines.size(); ++i)
    {
        inTemplate = lines[i].trim().startsWith ("<") || (inTemplate && lines[i].isNotEmpty());

        if (lines[i].isNotEmpty() && lines[i + 1].isNotEmpty() && ! inTemplate && ! standsAlone (lines[i]) && ! standsAlone (lines[i + 1]))
            broken.add (lines[i]);
    }

    EXPECT_TRUE (broken.isEmpty()) << broken.size() << " line breaks inside paragraphs, the first after: " << broken[0];

    // And the file's own paragraph is one line there.
    EXPECT_TRUE (lines.contains ("Vorn Tarsel Opto is free software: you can redistribute it and/or modify it under the terms of the "
                                 "GNU General Public License as published by the Free Software Foundation, either version 3 of the "
                                 "License, or (at your option) any later version."));

    // Leaving, as a user who does not agree: nothing is installed.
    wizard::click (licencePage, wizard::cancelButton);
    auto* confirm = messageBox (wizard::yesButton);
    ASSERT_NE (confirm, nullptr);
    wizard::click (confirm, wizard::yesButton);
    EXPECT_EQ (exitCode(), cancelledStatus);
    EXPECT_FALSE (entryExists());
    EXPECT_FALSE (installedBundle().exists());
}

//==================================================================================================
TEST_F (OnScreen, InstallerAsksToCloseTheHostAndInstallsOnRetry)
{
    ASSERT_EQ (runSilently (installer()), 0);
    markInstalledFiles();
    HeldFile host (installedModule(), HeldFile::How::load);
    ASSERT_TRUE (host.isHeld());

    // In plain words, before anything is changed: which program to close, and Retry or Cancel.
    auto* inUse = installUntilTheMessage();
    ASSERT_NE (inUse, nullptr);
    expectTheInUseMessage (inUse, "replaced", "leaves the installed version as it is", "installer-in-use");

    // Retry while the host still holds the module asks again; once it has let go, it installs.
    wizard::click (inUse, wizard::retryButton);
    ASSERT_TRUE (wizard::waitUntilGone (program.id(), inUse));
    inUse = messageBox (wizard::retryButton);
    ASSERT_NE (inUse, nullptr);

    host.release();
    wizard::click (inUse, wizard::retryButton);
    auto* finished = page ("Finish");
    ASSERT_NE (finished, nullptr);
    wizard::click (finished, wizard::nextButton);

    EXPECT_EQ (exitCode(), 0);
    EXPECT_EQ (differencesFromRelease (builtBundle(), documents(), currentVersion), juce::String());
}

TEST_F (OnScreen, InstallerCancelledLeavesTheInstalledVersionAsItWas)
{
    ASSERT_EQ (runSilently (olderInstaller()), 0);
    const auto installed = Record::ofInstallation();

    {
        HeldFile host (installedModule(), HeldFile::How::load);
        ASSERT_TRUE (host.isHeld());

        auto* inUse = installUntilTheMessage();
        ASSERT_NE (inUse, nullptr);
        wizard::click (inUse, wizard::cancelButton);

        // The wizard says it stopped, with the reason in its details.
        auto* stopped = page ("Installation Aborted");
        ASSERT_NE (stopped, nullptr);
        std::cout << "installer stopped: " << wizard::keepPhotograph (stopped, "installer-stopped") << "\n";
        wizard::click (stopped, wizard::cancelButton);
        EXPECT_EQ (exitCode(), failedStatus);
    }

    EXPECT_EQ (installed.differencesFrom (Record::ofInstallation()), juce::String());
}

//==================================================================================================
TEST_F (OnScreen, UninstallerNamesWhatItRemovesAndKeepsItAllWhileTheHostHoldsIt)
{
    ASSERT_EQ (runSilently (installer()), 0);
    const auto installed = Record::ofInstallation();
    const auto folder = registeredUninstaller().getParentDirectory();

    {
        HeldFile host (installedModule(), HeldFile::How::load);
        ASSERT_TRUE (host.isHeld());

        start (entryValue ("UninstallString"));
        auto* confirmation = page ("Uninstall");
        ASSERT_NE (confirmation, nullptr);

        // Both places it removes things from: the bundle in the shared VST3 folder, and its own.
        const auto texts = wizard::textsIn (confirmation);
        EXPECT_TRUE (texts.contains (installedBundle().getFullPathName())) << texts;
        EXPECT_TRUE (texts.contains (folder.getFullPathName())) << texts;
        std::cout << "uninstaller's confirmation: " << wizard::keepPhotograph (confirmation, "uninstaller-confirmation") << "\n";
        wizard::click (confirmation, wizard::nextButton);

        auto* inUse = messageBox (wizard::retryButton);
        ASSERT_NE (inUse, nullptr);
        expectTheInUseMessage (inUse, "removed", "leaves Vorn Tarsel Opto installed", "uninstaller-in-use");
        wizard::click (inUse, wizard::cancelButton);

        auto* stopped = page ("Uninstallation Aborted");
        ASSERT_NE (stopped, nullptr);
        wizard::click (stopped, wizard::cancelButton);
        EXPECT_EQ (exitCode(), failedStatus);
    }

    EXPECT_EQ (installed.differencesFrom (Record::ofInstallation()), juce::String());
}
