// The preset bar: factory presets applied as host gestures, and preset files saved and loaded
// through the routines behind SAVE and LOAD, with their warnings.
#include "EditorRig.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
    struct Row
    {
        int itemId;
        const char* name;
        float values[6];
    };

    // In the knobs' order: threshold dB, ratio, attack ms, release ms, makeup dB, mix.
    const Row factoryRows[] = {
        // clang-format off
        { 1, "Default",         { -18.0f, 4.0f, 10.0f, 250.0f, 0.0f, 1.0f } },
        { 2, "Vocal tarsel",    { -22.0f, 3.0f, 18.0f, 450.0f, 3.0f, 1.0f } },
        { 3, "Gentle bus",      { -12.0f, 2.0f, 35.0f, 600.0f, 1.0f, 1.0f } },
        { 4, "Parallel weight", { -28.0f, 6.0f,  5.0f, 180.0f, 5.0f, 0.5f } },
        // clang-format on
    };

    void setNonDefaults (EditorRig& rig)
    {
        const float values[] = { -40.0f, 9.0f, 70.0f, 1500.0f, -6.0f, 0.2f, 1.0f };
        for (size_t i = 0; i < std::size (values); ++i)
            rig.set (ParameterIds::all[i], values[i]);
    }

    /** Picks a menu item as a user does: the change arrives through the message queue. */
    void choose (EditorRig& rig, int itemId)
    {
        rig.presetBox().setSelectedId (itemId);
        dispatchPendingMessages();
    }

    /** An editor whose warnings are recorded instead of shown, in a folder of its own. */
    struct PresetRig : EditorRig
    {
        PresetRig()
        {
            folder = juce::File::createTempFile ("presets");
            folder.createDirectory();
            editor().showWarning = [this] (const juce::String& title, const juce::String& message) {
                warnings.add (title + ": " + message);
            };

            // A question is only recorded; the test answers it later, as a user would.
            editor().askToReplace = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer) {
                questions.add (title + " " + message);
                pendingAnswer = std::move (answer);
            };
        }

        ~PresetRig() { folder.deleteRecursively(); }

        juce::MemoryBlock state()
        {
            juce::MemoryBlock blob;
            processor.getStateInformation (blob);
            return blob;
        }

        juce::StringArray filesInFolder() const
        {
            juce::StringArray names;
            for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
                names.add (f.getFileName());
            names.sort (false);
            return names;
        }

        juce::File folder;
        juce::StringArray warnings;
        juce::StringArray questions;
        std::function<void (bool)> pendingAnswer;
    };

    const char* const invalidPreset = "Invalid preset: Choose a Tarsel Opto preset.";
    const char* const saveFailed = "Save failed: Could not write the preset file.";
}

//==============================================================================
TEST (FactoryPresets, MenuStartsAtDefaultWithFourItems)
{
    EditorRig rig;
    auto& box = rig.presetBox();

    ASSERT_EQ (box.getNumItems(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (box.getItemId (i), factoryRows[i].itemId);
        EXPECT_EQ (box.getItemText (i), factoryRows[i].name);
    }

    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (box.getText(), "Default");
}

TEST (FactoryPresets, EachSetsItsSixValuesAndLeavesBypassAlone)
{
    for (const auto& row : factoryRows)
    {
        SCOPED_TRACE (row.name);
        EditorRig rig;
        setNonDefaults (rig);
        choose (rig, row.itemId == 1 ? 2 : 1);  // so that the row's item is a change
        setNonDefaults (rig);

        HostLog host (rig.processor);
        choose (rig, row.itemId);

        juce::StringArray expectedEvents;
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_FLOAT_EQ (rig.value (ParameterIds::knobs[i]), row.values[i]) << ParameterIds::knobs[i];
            for (const auto* what : { "begin ", "set ", "end " })
                expectedEvents.add (what + juce::String (ParameterIds::knobs[i]));
        }

        EXPECT_EQ (host.events, expectedEvents) << "one host gesture per parameter, in knob order";
        EXPECT_EQ (rig.value (ParameterIds::bypass), 1.0f);
        EXPECT_EQ (rig.presetBox().getText(), row.name);
    }

    EditorRig rig;
    choose (rig, 4);
    EXPECT_EQ (EditorRig::textBox (rig.knob ("THRESHOLD")).getText(), "-28.00 dB") << "knobs follow";
    EXPECT_EQ (EditorRig::textBox (rig.knob ("MIX")).getText(), "0.50");
}

// The menu names the preset the knobs are at, to the parameters' 0.01 grid, whether they got there
// before the editor opened or while it is open; anything else is a user preset. Bypass is no part
// of a preset.
TEST (FactoryPresets, TheMenuNamesThePresetTheKnobsAreAtOtherwiseUserPreset)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;  // over a fresh instance's defaults
        const char* shown;
        int selectedId;
    };

    using namespace ParameterIds;
    const Case cases[] = {
        // clang-format off
        { "defaults",               {},                                         "Default",         1 },
        { "defaults, bypassed",     { { bypass, 1.0f } },                       "Default",         1 },
        { "one step off a default", { { threshold, -18.01f } },                 "User preset",     0 },
        { "vocal",                  { { threshold, -22.0f }, { ratio, 3.0f }, { attack, 18.0f }, { release, 450.0f },
                                      { makeup, 3.0f } },                       "Vocal tarsel",    2 },
        { "vocal, release off",     { { threshold, -22.0f }, { ratio, 3.0f }, { attack, 18.0f }, { release, 450.01f },
                                      { makeup, 3.0f } },                       "User preset",     0 },
        { "parallel",               { { threshold, -28.0f }, { ratio, 6.0f }, { attack, 5.0f }, { release, 180.0f },
                                      { makeup, 5.0f }, { mix, 0.5f } },        "Parallel weight", 4 },
        { "gentle",                 { { threshold, -12.0f }, { ratio, 2.0f }, { attack, 35.0f }, { release, 600.0f },
                                      { makeup, 1.0f } },                       "Gentle bus",      3 },
        // clang-format on
    };

    for (const auto openFirst : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (openFirst ? ", set while open" : ", set before opening"));
            EditorRig rig;
            const auto setAll = [&] {
                for (const auto& [id, value] : c.settings)
                    rig.set (id, value);
            };

            if (openFirst)
            {
                HostLog host (rig.processor);
                setAll();
                rig.editor().timerCallback();
                dispatchPendingMessages();
                EXPECT_EQ (host.events.size(), (int) c.settings.size()) << "naming a preset applies none: "
                                                                        << host.events.joinIntoString (", ");
            }
            else
            {
                rig.editorBase.reset();
                setAll();
                rig.editorBase.reset (rig.processor.createEditor());
            }

            EXPECT_EQ (rig.presetBox().getText(), c.shown);
            EXPECT_EQ (rig.presetBox().getSelectedId(), c.selectedId);
        }
    }
}

TEST (FactoryPresets, AnItemIsAppliedWheneverTheKnobsAreNotAtIt)
{
    EditorRig rig;
    choose (rig, 3);
    ASSERT_EQ (rig.presetBox().getText(), "Gentle bus");

    // A knob turned by hand: the menu no longer names the preset at the next tick.
    rig.knob ("THRESHOLD").setValue (-40.0, juce::sendNotificationSync);
    ASSERT_EQ (rig.value (ParameterIds::threshold), -40.0f);
    rig.editor().timerCallback();
    EXPECT_EQ (rig.presetBox().getText(), "User preset");
    EXPECT_EQ (rig.presetBox().getSelectedId(), 0);

    choose (rig, 3);
    EXPECT_EQ (rig.value (ParameterIds::threshold), -12.0f) << "the same item applies again";
    EXPECT_EQ (rig.presetBox().getText(), "Gentle bus");

    // A tick that finds the knobs moved between a choice and its change message leaves the
    // choice to apply.
    rig.editor().timerCallback();
    rig.set (ParameterIds::threshold, -40.0f);
    rig.presetBox().setSelectedId (2);
    rig.editor().timerCallback();
    dispatchPendingMessages();
    EXPECT_EQ (rig.value (ParameterIds::threshold), -22.0f);
    rig.editor().timerCallback();
    EXPECT_EQ (rig.presetBox().getText(), "Vocal tarsel");

    // The item the knobs are at, an empty selection and unknown IDs change nothing.
    const auto before = rig.allValues();
    HostLog host (rig.processor);
    choose (rig, 2);
    choose (rig, 0);

    for (const auto id : { -1, 0, 5, 99 })
        FactoryPresets::apply (rig.processor.apvts, id);

    EXPECT_EQ (rig.allValues(), before);
    EXPECT_TRUE (host.events.isEmpty()) << host.events.joinIntoString (", ");
}

//==============================================================================
TEST (PresetFiles, SaveAndLoadRestoreAllSevenParametersAndShowUserPreset)
{
    PresetRig rig;
    setNonDefaults (rig);
    const auto saved = rig.allValues();
    const auto savedState = rig.state();

    rig.editor().savePresetFile (rig.folder.getChildFile ("warm"));
    const auto file = rig.folder.getChildFile ("warm.vornpreset");
    ASSERT_TRUE (file.existsAsFile());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes, savedState) << "a preset file is the host state, byte for byte";

    // The same bytes as host state of a second processor give the same values.
    Tarsel second;
    second.setStateInformation (bytes.getData(), (int) bytes.getSize());
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_EQ (second.apvts.getRawParameterValue (ParameterIds::all[i])->load(), saved[i]) << ParameterIds::all[i];

    choose (rig, 3);
    rig.set (ParameterIds::bypass, 0.0f);
    ASSERT_NE (rig.allValues(), saved);

    rig.editor().loadPresetFile (file);
    EXPECT_EQ (rig.allValues(), saved);
    EXPECT_EQ (rig.presetBox().getSelectedId(), 0);
    EXPECT_EQ (rig.presetBox().getText(), "User preset");
    dispatchPendingMessages();
    EXPECT_EQ (rig.allValues(), saved) << "no factory preset was applied afterwards";
    EXPECT_TRUE (rig.warnings.isEmpty()) << rig.warnings.joinIntoString ("; ");

    choose (rig, 1);
    EXPECT_EQ (rig.value (ParameterIds::ratio), 4.0f) << "any item applies after a user preset";

    // A file saved at a factory preset's settings is that preset when it is loaded again.
    choose (rig, 4);
    rig.editor().savePresetFile (file);
    choose (rig, 2);
    rig.editor().loadPresetFile (file);
    EXPECT_EQ (rig.presetBox().getText(), "Parallel weight");
    EXPECT_EQ (rig.presetBox().getSelectedId(), 4);
}

// Preset files saved with earlier builds, every value away from its default: LOAD must read them
// with exactly the values they were saved with, whatever the format's code becomes.
TEST (PresetFiles, PresetsSavedByEarlierBuildsLoadWithTheirValues)
{
    struct Fixture
    {
        const char* fileName;
        float values[7];
    };
    const Fixture fixtures[] = {
        { "warm.vornpreset", { -9.75f, 2.25f, 3.5f, 1200.0f, -4.5f, 0.35f, 0.0f } },
        { "warm-bypassed.vornpreset", { -9.75f, 2.25f, 3.5f, 1200.0f, -4.5f, 0.35f, 1.0f } },
    };

    for (const auto& fixture : fixtures)
    {
        SCOPED_TRACE (fixture.fileName);
        PresetRig rig;
        setNonDefaults (rig);
        rig.set (ParameterIds::bypass, 1.0f - fixture.values[6]);

        rig.editor().loadPresetFile (juce::File (TARSEL_FIXTURES).getChildFile (fixture.fileName));

        for (size_t i = 0; i < std::size (fixture.values); ++i)
            EXPECT_EQ (rig.value (ParameterIds::all[i]), fixture.values[i]) << ParameterIds::all[i];

        EXPECT_EQ (rig.presetBox().getText(), "User preset");
        EXPECT_TRUE (rig.warnings.isEmpty()) << rig.warnings.joinIntoString ("; ");
    }
}

// What the host hears from LOAD: each parameter the file changes inside a gesture of its own, as a
// factory preset's are, so that a host recording automation or undo by gesture records a loaded file
// as it records a preset from the menu; a parameter the file leaves as it was is not mentioned.
TEST (PresetFiles, LoadingAFileChangesEachParameterInsideAGesture)
{
    struct Case
    {
        const char* over;  // the settings the file is loaded over
        const char* fileName;
        std::vector<const char*> changed;
    };
    const Case cases[] = {
        { "defaults", "warm.vornpreset", { "threshold", "ratio", "attack", "release", "makeup", "mix" } },
        { "defaults", "warm-bypassed.vornpreset", { "threshold", "ratio", "attack", "release", "makeup", "mix", "bypass" } },
        { "the same file", "warm.vornpreset", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileName) + " over " + c.over);
        PresetRig rig;
        const auto file = juce::File (TARSEL_FIXTURES).getChildFile (c.fileName);

        if (juce::String (c.over) == "the same file")
            rig.editor().loadPresetFile (file);

        HostLog host (rig.processor);
        rig.editor().loadPresetFile (file);

        for (const auto* id : ParameterIds::all)
        {
            juce::StringArray events;
            for (const auto& event : host.events)
                if (event.fromFirstOccurrenceOf (" ", false, false) == id)
                    events.add (event.upToFirstOccurrenceOf (" ", false, false));

            const auto isChanged = std::find_if (c.changed.begin(), c.changed.end(), [id] (const char* changed) { return juce::String (changed) == id; }) != c.changed.end();

            EXPECT_EQ (events.joinIntoString (", "), isChanged ? "begin, set, end" : "") << id;
        }

        EXPECT_TRUE (rig.warnings.isEmpty()) << rig.warnings.joinIntoString ("; ");
    }
}

TEST (PresetFiles, TheExtensionIsForced)
{
    const std::pair<const char*, const char*> names[] = {
        { "warm", "warm.vornpreset" },
        { "warm.txt", "warm.vornpreset" },
        { "warm.old.vornpreset", "warm.old.vornpreset" },
    };

    for (const auto& [chosen, written] : names)
    {
        PresetRig rig;
        rig.editor().savePresetFile (rig.folder.getChildFile (chosen));
        EXPECT_EQ (rig.filesInFolder().joinIntoString (", "), written) << chosen;
        EXPECT_TRUE (rig.warnings.isEmpty());
    }
}

TEST (PresetFiles, FilesThatAreNotPresetsWarnAndChangeNothing)
{
    PresetRig rig;
    const auto good = rig.state();
    setNonDefaults (rig);
    choose (rig, 2);
    const auto before = rig.allValues();

    juce::MemoryBlock otherRoot, deep;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtherState"), otherRoot);
    ASSERT_TRUE (juce::File (TARSEL_FIXTURES).getChildFile ("deep-nesting.vornpreset").loadFileAsData (deep));

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        // clang-format off
        { "empty",      {} },
        { "text",       juce::MemoryBlock ("threshold=-20\n", 14) },
        { "truncated",  juce::MemoryBlock (good.getData(), good.getSize() / 2) },
        // clang-format on
        { "other root", otherRoot },
        { "nested 100,000 deep", deep },
    };

    for (const auto& [name, content] : cases)
    {
        SCOPED_TRACE (name);
        const auto file = rig.folder.getChildFile (juce::String (name) + ".vornpreset");
        {
            // Not replaceWithData: given no bytes, it deletes the file instead of emptying it.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk() && (content.isEmpty() || out.write (content.getData(), content.getSize())));
        }
        ASSERT_EQ (file.getSize(), (juce::int64) content.getSize());
        rig.warnings.clear();

        rig.editor().loadPresetFile (file);

        EXPECT_EQ (rig.warnings.joinIntoString ("; "), invalidPreset);
        EXPECT_EQ (rig.allValues(), before);
        EXPECT_EQ (rig.presetBox().getText(), "Vocal tarsel");
    }

    // A file deleted after it was chosen, or a folder: nothing to say.
    rig.warnings.clear();
    rig.editor().loadPresetFile (rig.folder.getChildFile ("gone.vornpreset"));
    rig.editor().loadPresetFile (rig.folder);
    EXPECT_TRUE (rig.warnings.isEmpty()) << rig.warnings.joinIntoString ("; ");
    EXPECT_EQ (rig.allValues(), before);
}

// The dialog asks before it returns a file that exists, but the name it returns may still change:
// warm and warm.txt are written as warm.vornpreset. An existing file of that name is replaced
// only after a question of the editor's own, and only when the user agrees.
TEST (PresetFiles, ANameTheExtensionChangesAsksBeforeReplacingAPreset)
{
    const juce::String oldContent ("an older preset");

    for (const auto* chosen : { "warm", "warm.txt" })
    {
        for (const auto replace : { true, false })
        {
            SCOPED_TRACE (juce::String (chosen) + (replace ? ", replaced" : ", kept"));
            PresetRig rig;
            const auto existing = rig.folder.getChildFile ("warm.vornpreset");
            ASSERT_TRUE (existing.replaceWithText (oldContent));
            setNonDefaults (rig);
            const auto state = rig.state();

            rig.editor().savePresetFile (rig.folder.getChildFile (chosen));

            ASSERT_EQ (rig.questions.size(), 1);
            EXPECT_EQ (rig.questions[0], "Replace preset? \"warm.vornpreset\" already exists. Do you want to replace it?");
            EXPECT_EQ (existing.loadFileAsString(), oldContent) << "nothing written before the answer";

            rig.set (ParameterIds::threshold, -3.0f);  // moved while the question is open
            rig.pendingAnswer (replace);

            juce::MemoryBlock written;
            ASSERT_TRUE (existing.loadFileAsData (written));
            if (replace)
                EXPECT_EQ (written, state) << "the settings at the click on SAVE";
            else
                EXPECT_EQ (written.toString(), oldContent);

            EXPECT_EQ (rig.filesInFolder().joinIntoString (", "), "warm.vornpreset");
            EXPECT_TRUE (rig.warnings.isEmpty()) << rig.warnings.joinIntoString ("; ");
        }
    }

    // The dialog returned the existing file itself, and has asked already; a new name needs no
    // question either.
    for (const auto* chosen : { "warm.vornpreset", "cool" })
    {
        SCOPED_TRACE (chosen);
        PresetRig rig;
        ASSERT_TRUE (rig.folder.getChildFile ("warm.vornpreset").replaceWithText (oldContent));

        rig.editor().savePresetFile (rig.folder.getChildFile (chosen));

        EXPECT_TRUE (rig.questions.isEmpty()) << rig.questions.joinIntoString ("; ");
        const auto target = rig.folder.getChildFile (chosen).withFileExtension ("vornpreset");
        juce::MemoryBlock written;
        ASSERT_TRUE (target.loadFileAsData (written));
        EXPECT_EQ (written, rig.state());
    }

    // An answer that comes after the editor has closed writes nothing.
    PresetRig rig;
    const auto existing = rig.folder.getChildFile ("warm.vornpreset");
    ASSERT_TRUE (existing.replaceWithText (oldContent));
    rig.editor().savePresetFile (rig.folder.getChildFile ("warm"));
    ASSERT_TRUE (rig.pendingAnswer != nullptr);
    rig.editorBase.reset();
    rig.pendingAnswer (true);
    EXPECT_EQ (existing.loadFileAsString(), oldContent);
}

// CI runs as root, where permission bits stop no write; missing folders and a file size limit
// make the failures real instead.
TEST (PresetFiles, AFailedSaveWarnsAndLeavesTheOldFileUntouched)
{
    PresetRig rig;
    const auto regularFile = rig.folder.getChildFile ("not-a-folder");
    ASSERT_TRUE (regularFile.replaceWithText ("x"));

    for (const auto& target : { rig.folder.getChildFile ("no/such/folder/warm"), regularFile.getChildFile ("warm") })
    {
        rig.warnings.clear();
        rig.editor().savePresetFile (target);
        EXPECT_EQ (rig.warnings.joinIntoString ("; "), saveFailed) << target.getFullPathName();
        EXPECT_EQ (rig.filesInFolder().joinIntoString (", "), "not-a-folder");
    }

    // A file size limit below the preset's size: the write stops short, with no error status.
    const auto existing = rig.folder.getChildFile ("warm.vornpreset");
    const juce::String oldContent ("an older preset");
    ASSERT_TRUE (existing.replaceWithText (oldContent));
    ASSERT_GT (rig.state().getSize(), 64u);

    rlimit saved {};
    ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    // The existing file itself, as the dialog returns it after its own overwrite question.
    rig.warnings.clear();
    rig.editor().savePresetFile (existing);

    setrlimit (RLIMIT_FSIZE, &saved);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_EQ (rig.warnings.joinIntoString ("; "), saveFailed);
    EXPECT_EQ (existing.loadFileAsString(), oldContent);
    EXPECT_EQ (rig.filesInFolder().joinIntoString (", "), "not-a-folder, warm.vornpreset") << "no temporary file left";
}
