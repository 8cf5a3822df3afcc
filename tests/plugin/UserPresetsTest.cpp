/*
 * Exercises user presets through the editor's preset box and through the renderer's settings path.
 * The fixture deletes the preset folder before and after each test and builds an editor on the
 * fixture's processor, so every test starts with no saved files. Tests save presets and check that
 * the listing, loading and switching back to factory programs work, that unusable or clashing
 * names are refused, and that broken files change nothing. A final test writes a preset directly
 * and checks that `vr::applySettings` applies it before the `--set` values and fills in defaults
 * for anything it leaves out.
 */
#include "PluginEditor.h"
#include "ProcessorFixture.h"
#include "presets/UserPresets.h"

#include "Render.h"

namespace
{

// An editor on a processor, with the run's own preset folder emptied first.
class UserPresets : public ProcessorTest
{
protected:
    std::unique_ptr<VorlEditor> editor;
    // SetUp and TearDown delete this folder recursively, so whatever is in it is lost each test.
    const juce::File folder = vl::userPresetFolder();

    void SetUp() override
    {
        ProcessorTest::SetUp();
        // The folder is deleted before the editor is built, so the editor's first list cannot pick
        // up earlier files.
        folder.deleteRecursively();
        editor = std::make_unique<VorlEditor> (*processor);
    }
    void TearDown() override
    {
        // The editor goes first because it holds a reference to the fixture's processor.
        editor.reset();
        folder.deleteRecursively();
    }


    // Reads every item text in the order the box shows them.
    juce::StringArray listedNames()
    {
        juce::StringArray names;
        for (int i = 0; i < editor->presetBox.getNumItems(); ++i)
            names.add (editor->presetBox.getItemText (i));
        return names;
    }

    void choose (const juce::String& itemText)
    {
        // Refreshing first lists files written since the editor was built. Sync notification means
        // the load has finished before choose returns.
        editor->refreshUserPresets();
        for (int i = 0; i < editor->presetBox.getNumItems(); ++i)
            if (editor->presetBox.getItemText (i) == itemText)
                return editor->presetBox.setSelectedItemIndex (i, juce::sendNotificationSync);
        // Reached only when no item text matches exactly.
        ADD_FAILURE() << "no item " << itemText;
    }
};

TEST_F (UserPresets, ASavedPresetIsListedUnderTheProgramsAndLoadsEveryValue)
{
    processor->setCurrentProgram (7);
    setParameter ("bell", 0.9f);
    setParameter ("output", -9.0f);
    // The snapshot is taken after both edits, so it differs from program 7's own values.
    const auto saved = allValues();
    // The flag is false, meaning do not replace: the next test shows true is needed to overwrite.
    ASSERT_TRUE (editor->savePreset ("Night Set", false));
    ASSERT_TRUE (editor->savePreset ("another", false));
    EXPECT_TRUE (folder.getChildFile ("Night Set.vorlpreset").existsAsFile());

    // Listed after the 26 programs, in name order, with saving last.
    const auto names = listedNames();
    // That is 26 factory programs, the 2 saved presets and the save item.
    ASSERT_EQ (names.size(), 26 + 3);
    EXPECT_EQ (names[0], processor->getProgramName (0));
    // "another" comes before "Night Set" even though 'N' sorts before 'a' in plain ASCII, so the
    // expected order ignores case.
    EXPECT_EQ (names[26], "another");
    EXPECT_EQ (names[27], "Night Set");
    EXPECT_EQ (names[28], "Save preset...");
    EXPECT_EQ (processor->getNumPrograms(), 26) << "the host's list stays the factory programs";

    // Switching to another program moves the values away from the snapshot, so the load below is
    // actually tested.
    processor->setCurrentProgram (2);
    ASSERT_NE (allValues(), saved);
    choose ("Night Set");
    EXPECT_EQ (allValues(), saved);
    // The timer is driven by hand so the box's shown text catches up without a message loop.
    editor->timerCallback();
    EXPECT_EQ (editor->presetBox.getText(), "Night Set");
    EXPECT_EQ (processor->userPresetName(), "Night Set");

    // A factory program chosen afterwards plays as ever, the current one included.
    choose (processor->getProgramName (2));
    EXPECT_EQ (processor->getCurrentProgram(), 2);
    EXPECT_EQ (processor->userPresetName(), "");
    EXPECT_NE (allValues(), saved);
}

TEST_F (UserPresets, NamesThatLeaveTheFolderOrClashAreRefused)
{
    // The bad names are empty, blank, containing path separators or a parent step, leading dot, a
    // control character and leading space; each must fail and leave a status message.
    for (const char* bad : { "", "  ", "../escape", "a/b", "back\\slash", ".hidden", "tab\there", " padded" })
    {
        EXPECT_FALSE (editor->savePreset (bad, false)) << bad;
        EXPECT_TRUE (editor->view.statusText().isNotEmpty());
    }
    // Checks that "../escape" wrote nothing next to the folder.
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("escape.vorlpreset").exists());
    EXPECT_TRUE (vl::listUserPresets (folder).empty());

    setParameter ("bell", 0.2f);
    ASSERT_TRUE (editor->savePreset ("Mine", false));
    setParameter ("bell", 0.7f);
    // A second save under the same name with replacing off is refused and leaves the first file as
    // it was.
    EXPECT_FALSE (editor->savePreset ("Mine", false));
    EXPECT_EQ (editor->view.statusText(), "A preset called \"Mine\" exists already.");

    juce::String message;
    // The first stored value reads 0.2, the bell setting at the first save, which shows the
    // refused save wrote nothing.
    EXPECT_FLOAT_EQ (vl::readUserPreset (vl::presetFile (folder, "Mine"), message)->front().second, 0.2f);
    ASSERT_TRUE (editor->savePreset ("Mine", true)) << "replacing once confirmed";
    EXPECT_FLOAT_EQ (vl::readUserPreset (vl::presetFile (folder, "Mine"), message)->front().second, 0.7f);
}

TEST_F (UserPresets, ABrokenFileChangesNothingAndSaysWhy)
{
    // The binary entry is built with an explicit length of 19 (8 + 2 + 9 bytes) so the embedded
    // zero byte is kept rather than ending the string.
    const std::pair<const char*, std::string> files[] = {
        { "Empty", "" },
        { "Truncated", "<PARAMS><PARAM id=\"bell\" value=\"0.5\"/><PARAM id=\"ba" },
        { "Not XML", "bell = 0.5\n" },
        { "Other document", "<SONG><PARAM id=\"bell\" value=\"0.5\"/></SONG>" },
        { "No values", "<PARAMS/>" },
        { "Bad value", "<PARAMS><PARAM id=\"bell\" value=\"0.5\"/><PARAM id=\"bark\" value=\"loud\"/></PARAMS>" },
        { "Binary", std::string ("<PARAMS>\0\xff</PARAMS>", 19) },
    };
    setParameter ("bell", 0.3f);
    const auto before = allValues();
    // SetUp deleted the folder, so it must exist again before files are written into it.
    folder.createDirectory();
    for (const auto& [name, text] : files)
    {
        const auto file = vl::presetFile (folder, name);
        // The framework deletes a file it is asked to fill with nothing.
        ASSERT_TRUE (text.empty() ? file.create().wasOk() : file.replaceWithData (text.data(), text.size()));
        choose (name);
        EXPECT_EQ (allValues(), before) << name;
        const auto status = editor->view.statusText();
        // The status must quote the file's name and stay on one line.
        EXPECT_TRUE (status.contains (juce::String ("\"") + name + "\"")) << name << ": " << status;
        EXPECT_FALSE (status.containsChar ('\n'));
        EXPECT_EQ (processor->userPresetName(), "") << name;
    }
}

TEST (UserPresetFiles, ARendererPlaysASavedPresetBeforeItsSettings)
{
    // createTempFile only yields an unused path; the next line turns it into a directory.
    const auto dir = juce::File::createTempFile ("vorl-preset-test");
    dir.createDirectory();
    const auto file = dir.getChildFile ("Keys.vorlpreset");
    juce::String message;
    ASSERT_TRUE (vl::writeUserPreset (file, { { "bell", 0.8f }, { "drive", 0.6f }, { "bass", -4.0f } }, message)) << message;

    VorlProcessor processor;
    vr::Options options;
    options.program = "3";
    options.presetFile = file.getFullPathName().toStdString();
    // "10%" is given as text and is expected to land as 0.1 on drive's scale.
    options.settings = { { "drive", "10%" } };
    std::string error;
    ASSERT_TRUE (vr::applySettings (processor, options, [] (const std::string&) {}, error)) << error;
    const auto value = [&] (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); };
    EXPECT_FLOAT_EQ (value ("bell"), 0.8f);
    EXPECT_FLOAT_EQ (value ("bass"), -4.0f);
    EXPECT_NEAR (value ("drive"), 0.1f, 1.0e-6f) << "--set comes after the preset";
    // chMix is not in the preset, so it must fall to its default and not to program 3's value.
    EXPECT_FLOAT_EQ (value ("chMix"), 0.0f) << "what the preset leaves out takes its default, not program 3's";

    options.presetFile = dir.getChildFile ("missing.vorlpreset").getFullPathName().toStdString();
    // A missing preset file makes applySettings fail, and its error text names the file.
    EXPECT_FALSE (vr::applySettings (processor, options, [] (const std::string&) {}, error));
    EXPECT_NE (error.find ("missing"), std::string::npos) << error;
    // Not reached if an ASSERT above fails, which leaves the directory behind.
    dir.deleteRecursively();
}

} // namespace
