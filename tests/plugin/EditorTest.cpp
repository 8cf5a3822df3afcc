/*
 * Tests the editor against the fixture's processor. It checks the fixed pixel layout and each
 * knob's binding to exactly one parameter, then the sync switches, default resets and typed
 * values. It also covers the program arrows and preset box, zoom kept in a settings file, and the
 * voices, MPE, tuning and MIDI-learn menus. Free functions for the meter, status line and knob
 * geometry get their own checks, and rendered snapshots are checked pixel by pixel. Tests arrange
 * processor state first, then open the editor, and call timerCallback by hand to stand in for its
 * periodic tick, since several displays only refresh there. Menus are never shown: pick runs the
 * matching item's action directly.
 */
#include "PluginEditor.h"
#include "ProcessorFixture.h"
#include "ui/Palette.h"
#include "ui/VorlView.h"

#include <algorithm>
#include <set>

namespace
{

class Editor : public ProcessorTest
{
protected:
    // The editor holds *processor, so openEditor must follow any freshProcessor call. Opening
    // again builds the new editor before the old one is destroyed.
    std::unique_ptr<VorlEditor> editor;

    void openEditor() { editor = std::make_unique<VorlEditor> (*processor); }
    void TearDown() override { editor.reset(); }

    // Looks up a knob by section title and caption. On a miss it records a non-fatal failure and
    // returns the first knob, so the test can go on without a dangling reference.
    vlui::Knob& knobCaptioned (const char* section, const char* caption)
    {
        for (auto& s : editor->sections)
            if (s.title == section)
                for (auto* k : s.knobs)
                    if (k->label.getText() == caption)
                        return *k;
        ADD_FAILURE() << section << " / " << caption;
        return *editor->knobs.front();
    }

    // Builds a synthetic mouse event at the target's centre with the given modifiers and click
    // count, with both timestamps set to now.
    static juce::MouseEvent click (juce::Component& target, juce::ModifierKeys mods, int clicks)
    {
        const auto centre = target.getLocalBounds().getCentre().toFloat();
        return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &target, &target, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), clicks, false };
    }
};

TEST_F (Editor, LaysOutTheFixedWindowAsDesigned)
{
    openEditor();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1180, 780));
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (editor->prevButton.getBounds(), juce::Rectangle<int> (294, 10, 28, 30));
    EXPECT_EQ (editor->presetBox.getBounds(), juce::Rectangle<int> (326, 10, 220, 30));
    EXPECT_EQ (editor->nextButton.getBounds(), juce::Rectangle<int> (550, 10, 28, 30));
    EXPECT_EQ (editor->descLabel.getBounds(), juce::Rectangle<int> (592, 10, 242, 30));
    EXPECT_EQ (editor->tuningButton.getBounds(), juce::Rectangle<int> (842, 14, 72, 22));
    EXPECT_EQ (editor->voicesButton.getBounds(), juce::Rectangle<int> (920, 14, 72, 22));
    EXPECT_EQ (editor->zoomButton.getBounds(), juce::Rectangle<int> (998, 14, 48, 22));
    EXPECT_TRUE (editor->content.getTransform().isIdentity()) << "at 100 % nothing is scaled";
    EXPECT_EQ (editor->view.getBounds(), juce::Rectangle<int> (14, 50, 1152, 150));
    EXPECT_EQ (editor->keyboard.getBounds(), juce::Rectangle<int> (14, 708, 1152, 66));
    // meterStrip is a rectangle computed by the editor, not a child component.
    EXPECT_EQ (editor->meterStrip(), juce::Rectangle<int> (1065, 8, 110, 30));

    // Notes 36 to 96 exactly fill the keyboard with 32-pixel white keys: no scrolling needed.
    EXPECT_EQ (editor->keyboard.getKeyWidth(), 32.0f);
    EXPECT_EQ (editor->keyboard.getRangeStart(), 36);
    EXPECT_EQ (editor->keyboard.getRangeEnd(), 96);
    EXPECT_EQ (editor->keyboard.getTotalKeyboardWidth(), 1152.0f);

    // Listed in the same order the editor stores its sections, which later tests rely on by index.
    const std::pair<const char*, juce::Rectangle<int>> areas[] = {
        { "VORL", { 14, 208, 832, 158 } },  { "TREMOLO", { 854, 208, 312, 158 } }, { "AMP", { 14, 374, 516, 158 } },
        { "PHASER", { 538, 374, 309, 158 } }, { "CHORUS", { 855, 374, 311, 158 } }, { "TAPE", { 14, 540, 454, 158 } },
        { "ROOM", { 476, 540, 340, 158 } },  { "PLAY", { 824, 540, 342, 158 } },
    };
    ASSERT_EQ (editor->sections.size(), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (editor->sections[i].title, areas[i].first);
        EXPECT_EQ (editor->sections[i].area, areas[i].second) << areas[i].first;
    }

    const auto& first = *editor->sections[0].knobs[0];
    EXPECT_EQ (first.label.getBounds(), juce::Rectangle<int> (25, 229, 96, 15));
    EXPECT_EQ (first.slider.getBounds(), juce::Rectangle<int> (30, 259, 86, 86));
    // Every knob shares the same 86-pixel slider and 15-pixel caption.
    ASSERT_EQ (editor->knobs.size(), 32u);
    for (const auto& k : editor->knobs)
    {
        EXPECT_EQ (k->slider.getWidth(), 86) << k->label.getText();
        EXPECT_EQ (k->slider.getHeight(), 86) << k->label.getText();
        EXPECT_EQ (k->label.getHeight(), 15);
    }
}

TEST_F (Editor, EveryParameterHasExactlyOneKnobWithItsAccent)
{
    openEditor();

    // Turning each knob moves exactly one parameter, and no two knobs share one.
    std::set<std::string> bound;
    for (const auto& k : editor->knobs)
    {
        EXPECT_EQ (k->slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_TRUE (k->slider.isTextBoxEditable());

        const auto before = allValues();
        auto& s = k->slider;
        // Jumps to the minimum if already at the maximum, otherwise to the maximum, so the value
        // always changes and the bound parameter must move.
        s.setValue (juce::exactlyEqual (s.getValue(), s.getMaximum()) ? s.getMinimum() : s.getMaximum(), juce::sendNotificationSync);
        const auto after = allValues();
        std::vector<std::string> moved;
        for (size_t i = 0; i < after.size(); ++i)
            if (after[i] != before[i])
                moved.push_back (vl::parameterSpecs[i].id);
        // ASSERT stops at the first knob that moves none or several parameters.
        ASSERT_EQ (moved.size(), 1u) << k->label.getText();
        bound.insert (moved.front());
    }
    // Thirty-two distinct ids from thirty-two knobs means no parameter has two knobs.
    EXPECT_EQ (bound.size(), 32u);

    EXPECT_EQ (knobCaptioned ("TREMOLO", "Rate").slider.findColour (juce::Slider::rotarySliderFillColourId), vlui::kRust);
    EXPECT_EQ (knobCaptioned ("ROOM", "Size").slider.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffb9c7d6));
    EXPECT_EQ (knobCaptioned ("AMP", "Bass").slider.findColour (juce::Slider::rotarySliderFillColourId), vlui::kAmber);
}

TEST_F (Editor, SyncSwitchesSitInTheirTitleStripsAndTheRateKnobsShowWhatTheyPick)
{
    openEditor();
    // Reads the slider's value box, taken to be its first child; an empty string if it is not a
    // Label.
    const auto shownText = [] (juce::Slider& slider) {
        auto* box = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
        return box != nullptr ? box->getText() : juce::String();
    };

    const std::tuple<const char*, const char*, const char*> cases[] = { { "TREMOLO", "tremSync", "tremRate" }, { "PHASER", "phSync", "phRate" } };
    for (const auto& [title, switchId, rateId] : cases)
    {
        // The structured binding is copied into the capture because a lambda cannot capture a
        // binding directly before C++20.
        const auto& section = *std::find_if (editor->sections.begin(), editor->sections.end(), [title = title] (const vlui::Section& s) { return s.title == title; });
        ASSERT_NE (section.sync, nullptr) << title;
        auto& button = section.sync->button;
        auto& rate = knobCaptioned (title, "Rate");
        EXPECT_TRUE (section.area.contains (button.getBounds())) << title;
        EXPECT_LE (button.getBottom(), rate.label.getY()) << title << ": in the title strip, above the captions";
        EXPECT_TRUE (shownText (rate.slider).endsWith (" Hz")) << title;

        // The synchronous notification reaches the parameter before plain is checked.
        button.setToggleState (true, juce::sendNotificationSync); // as a click does
        EXPECT_EQ (plain (switchId), 1.0f) << title;
        // The rate's text switches from hertz to a note value only on a tick.
        editor->timerCallback();
        const auto noteValue = processor->parameters.getParameter (rateId)->getCurrentValueAsText();
        EXPECT_TRUE (noteValue.contains ("/")) << title << ": " << noteValue;
        EXPECT_EQ (shownText (rate.slider), noteValue) << title;

        // A host-side change flips the button at once, but the rate text again waits for the tick.
        setParameter (switchId, 0.0f); // the host's automation
        EXPECT_FALSE (button.getToggleState()) << title;
        editor->timerCallback();
        EXPECT_TRUE (shownText (rate.slider).endsWith (" Hz")) << title;
    }
    // Only TREMOLO and PHASER have a sync switch.
    EXPECT_EQ (std::count_if (editor->sections.begin(), editor->sections.end(), [] (const vlui::Section& s) { return s.sync != nullptr; }), 2);
}

TEST_F (Editor, DoubleClickAndAltClickReturnAKnobToItsDefault)
{
    openEditor();
    const std::tuple<const char*, const char*, const char*, float> cases[] = {
        { "PLAY", "Bend", "bendRange", 2.0f },
        { "ROOM", "Decay", "revDecay", 2.4f },
        { "AMP", "Treble", "treble", -1.0f },
    };
    for (const auto& [section, caption, id, defaultValue] : cases)
    {
        auto& slider = knobCaptioned (section, caption).slider;
        // Each case starts one unit above its default, so a reset is visible as a change.
        setParameter (id, defaultValue + 1.0f);
        slider.mouseDoubleClick (click (slider, {}, 2));
        EXPECT_NEAR (plain (id), defaultValue, 1.0e-5f) << caption << ", double-click";

        setParameter (id, defaultValue + 1.0f);
        // Alt-click is a down and an up with the alt modifier and one click.
        slider.mouseDown (click (slider, juce::ModifierKeys::altModifier, 1));
        slider.mouseUp (click (slider, juce::ModifierKeys::altModifier, 1));
        EXPECT_NEAR (plain (id), defaultValue, 1.0e-5f) << caption << ", alt-click";
    }
}

TEST_F (Editor, ValueBoxShowsUnitsAndTakesTypedText)
{
    openEditor();
    auto& rate = knobCaptioned ("TREMOLO", "Rate").slider;
    EXPECT_EQ (rate.getTextFromValue (rate.getValue()), "4.50 Hz");

    auto* box = dynamic_cast<juce::Label*> (rate.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    box->setText ("3.00 Hz", juce::sendNotificationSync);
    EXPECT_NEAR (plain ("tremRate"), 3.0f, 1.0e-4f);
    // A bare number with no unit is accepted as hertz.
    box->setText ("7", juce::sendNotificationSync);
    EXPECT_NEAR (plain ("tremRate"), 7.0f, 1.0e-4f);

    // The slider follows a host change without waiting for a tick.
    setParameter ("bass", -6.0f); // as the host would
    auto& bass = knobCaptioned ("AMP", "Bass").slider;
    EXPECT_NEAR (bass.getValue(), -6.0, 1.0e-5);
    EXPECT_EQ (bass.getTextFromValue (bass.getValue()), "-6.0 dB");
}

TEST_F (Editor, ProgramButtonsWrapAroundAndTheBoxFollowsWithinATick)
{
    openEditor();
    // From program 0, previous wraps to 25, the last of the 26 programs; next wraps back to 0.
    editor->prevButton.onClick();
    EXPECT_EQ (processor->getCurrentProgram(), 25);
    editor->nextButton.onClick();
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    editor->nextButton.onClick();
    // The box's selection and the description change only on the tick.
    editor->timerCallback();
    EXPECT_EQ (editor->presetBox.getSelectedItemIndex(), 1);
    EXPECT_EQ (editor->descLabel.getText(), "Stereo autopan suitcase, medium bark");

    // A change from elsewhere shows on the next tick without being applied again.
    processor->setCurrentProgram (9);
    setParameter ("bark", 0.1f);
    editor->timerCallback();
    EXPECT_EQ (editor->presetBox.getSelectedItemIndex(), 9);
    EXPECT_EQ (editor->descLabel.getText(), "Deep ping-pong suitcase vibrato");
    EXPECT_FLOAT_EQ (plain ("bark"), 0.1f);

    // The box's change message for the item already selected does nothing.
    editor->presetBox.onChange();
    EXPECT_FLOAT_EQ (plain ("bark"), 0.1f);

    // Choosing an item through the box, with a synchronous notification, applies that program.
    editor->presetBox.setSelectedItemIndex (13, juce::sendNotificationSync);
    EXPECT_EQ (processor->getCurrentProgram(), 13);
}

TEST_F (Editor, PickingTheProgramThatPlaysInTheMenuBringsBackItsOwnValues)
{
    // A song restored on program 9 with its bark moved: the host selecting program 9 again keeps it.
    processor->setCurrentProgram (9);
    setParameter ("bark", 0.1f);
    juce::MemoryBlock song;
    processor->getStateInformation (song);
    freshProcessor();
    processor->setStateInformation (song.getData(), (int) song.getSize());
    openEditor();
    editor->timerCallback();
    EXPECT_EQ (editor->presetBox.getSelectedItemIndex(), 9);
    // Selecting the program already playing keeps the edited bark.
    processor->setCurrentProgram (9);
    EXPECT_FLOAT_EQ (plain ("bark"), 0.1f);

    // The player picks it in the menu: program 9's own bark (its default) comes back.
    editor->presetBox.onChoose (9 + 1);
    EXPECT_EQ (processor->getCurrentProgram(), 9);
    EXPECT_FLOAT_EQ (plain ("bark"), 0.45f);
    EXPECT_FLOAT_EQ (plain ("tremDepth"), 0.8f);

    // And the arrows apply the program they step to.
    setParameter ("bark", 0.1f);
    editor->nextButton.onClick();
    // Stepping away and back applies program 9, so its own bark replaces the edit.
    editor->prevButton.onClick();
    EXPECT_EQ (processor->getCurrentProgram(), 9);
    EXPECT_FLOAT_EQ (plain ("bark"), 0.45f);
}

TEST_F (Editor, OpeningOnAProgramSelectsItWithoutApplyingIt)
{
    processor->setCurrentProgram (5);
    setParameter ("bark", 0.1f);
    openEditor();
    EXPECT_EQ (editor->presetBox.getSelectedItemIndex(), 5);
    EXPECT_EQ (editor->presetBox.getNumItems(), 27) << "the 26 programs, then saving";
    // Opening selects the processor's program without resetting edits made on it.
    EXPECT_FLOAT_EQ (plain ("bark"), 0.1f);
    EXPECT_EQ (editor->descLabel.getText(), "") << "the description arrives with the first tick";
    editor->timerCallback();
    EXPECT_EQ (editor->descLabel.getText(), "Barky vorls, quick tremolo, a touch of drive");
}

// Runs the action of the menu item with this text.
bool pick (const juce::PopupMenu& menu, const juce::String& text)
{
    // Runs the first top-level item whose text matches and that has an action. It returns false
    // when there is none, so ASSERT_TRUE fails instead of silently passing.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (auto& item = it.getItem(); item.text == text && item.action != nullptr)
        {
            item.action();
            return true;
        }
    return false;
}

juce::StringArray itemTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    // Section headers and separators are skipped, and ticked items get " *" so the current choice
    // shows in the joined string.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSectionHeader && ! it.getItem().isSeparator)
            texts.add (it.getItem().text + (it.getItem().isTicked ? " *" : ""));
    return texts;
}

TEST_F (Editor, ZoomScalesTheWholeLayoutAndTheNextEditorOpensAtIt)
{
    // The settings file is deleted first so this run starts at the default 100 %.
    const auto settings = juce::File (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {})).getChildFile ("Vorl/settings.xml");
    settings.deleteFile();
    openEditor();
    EXPECT_EQ (itemTexts (editor->zoomMenu()).joinIntoString (" "), "75% 100% * 125% 150% 175% 200%");

    // Where every control sits in the window at 100 %.
    std::vector<std::pair<juce::Component*, juce::Rectangle<float>>> designed;
    // Records each content child's rectangle in window coordinates at 100 %, to compare against
    // 1.5 times that once zoomed.
    for (auto* child : editor->content.getChildren())
        designed.emplace_back (child, editor->getLocalArea (child, child->getLocalBounds().toFloat()));
    const auto designedMeter = editor->meterStrip();

    ASSERT_TRUE (pick (editor->zoomMenu(), "150%"));
    // 1180 × 1.5 = 1770 and 780 × 1.5 = 1170.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1770, 1170));
    EXPECT_EQ (editor->zoomButton.getButtonText(), "150%");
    for (const auto& [child, area] : designed)
        EXPECT_EQ (editor->getLocalArea (child, child->getLocalBounds().toFloat()), area * 1.5f) << child->getName();
    // The meter strip is scaled in floats, then rounded outward to whole pixels.
    EXPECT_EQ (editor->meterStrip(), (designedMeter.toFloat() * 1.5f).getSmallestIntegerContainer());
    EXPECT_EQ (editor->keyboard.getKeyWidth(), 32.0f) << "the keyboard scales with the window, not its keys' count";

    // Remembered for the user: the next editor, in this or another process, opens at 150 %.
    EXPECT_TRUE (settings.loadFileAsString().contains ("zoom=\"150\""));
    // A fresh editor reads the zoom back from the settings file.
    openEditor();
    EXPECT_EQ (editor->zoomPercent(), 150);
    EXPECT_EQ (editor->getWidth(), 1770);
    // Index 3 in 75/100/125/150 is the 150 % item.
    EXPECT_EQ (itemTexts (editor->zoomMenu())[3], "150% *");

    // A host's scale multiplies the zoom: the knobs are drawn three times their designed size.
    editor->setScaleFactor (2.0f);
    // The host's 2 times the 150 % zoom gives 3.
    EXPECT_FLOAT_EQ (juce::Component::getApproximateScaleFactorForComponent (&editor->knobs.front()->slider), 3.0f);
    editor->setScaleFactor (1.0f);

    ASSERT_TRUE (pick (editor->zoomMenu(), "75%"));
    // 1180 × 0.75 = 885 and 780 × 0.75 = 585.
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 885, 585));

    // A settings file that cannot be read, or names no choice, opens at 100 %.
    for (const char* text : { "<VORLSETTINGS zoom=\"33\"/>", "<VORLSETTINGS zoom=\"150x\"/>", "<VORLSETTINGS zoom=\"150\"", "zoom=150",
                              "<OTHER zoom=\"150\"/>" })
    {
        // Covers in turn a value not in the menu, a value that is not a whole number, unclosed
        // XML, text that is not XML, and the wrong root tag.
        settings.replaceWithText (text);
        openEditor();
        EXPECT_EQ (editor->zoomPercent(), 100) << text;
        EXPECT_EQ (editor->getWidth(), 1180) << text;
    }
    // Removed so later tests open at 100 %.
    settings.deleteFile();
}

TEST_F (Editor, VoicesMenuSetsThePolyphonyAndTheButtonFollowsTheState)
{
    openEditor();
    EXPECT_EQ (editor->voicesButton.getButtonText(), "16 voices");
    EXPECT_EQ (itemTexts (editor->voicesMenu()).joinIntoString (", "), "8 voices, 16 voices *, 24 voices, 32 voices, 48 voices, 64 voices, MPE");

    ASSERT_TRUE (pick (editor->voicesMenu(), "32 voices"));
    EXPECT_EQ (processor->polyphony(), 32);
    EXPECT_EQ (editor->voicesButton.getButtonText(), "32 voices");
    // An empty block is run so the new count reaches the engine through processing before it is
    // checked.
    run ({});
    EXPECT_EQ (engine().polyphony(), 32);

    // A song restored while the editor is open brings its own count, shown within a tick.
    VorlProcessor other;
    other.setPolyphony (64);
    juce::MemoryBlock block;
    other.getStateInformation (block);
    // Restoring another processor's state, saved at 64 voices, while this editor is open.
    processor->setStateInformation (block.getData(), (int) block.getSize());
    editor->timerCallback();
    EXPECT_EQ (editor->voicesButton.getButtonText(), "64 voices");
    // Index 5 is the 64-voice item.
    EXPECT_EQ (itemTexts (editor->voicesMenu())[5], "64 voices *");
}

TEST_F (Editor, TuningMenuLoadsScalesAndMappingsOrSaysWhyAndTheHeaderNamesTheTuning)
{
    const juce::TemporaryFile scale (".scl"), mapping (".kbm"), broken (".scl");
    ASSERT_TRUE (scale.getFile().replaceWithText ("! 19.scl\n19 equal steps\n 19\n63.158\n126.316\n189.474\n252.632\n315.789\n"
                                                  "378.947\n442.105\n505.263\n568.421\n631.579\n694.737\n757.895\n"
                                                  "821.053\n884.211\n947.368\n1010.526\n1073.684\n1136.842\n2/1\n"));
    ASSERT_TRUE (mapping.getFile().replaceWithText ("0\n0\n127\n60\n69\n432.0\n0\n"));
    // This file declares three pitches but lists only two, so it must be rejected.
    ASSERT_TRUE (broken.getFile().replaceWithText ("Three notes, they say\n 3\n9/8\n5/4\n"));

    openEditor();
    editor->timerCallback();
    const auto description = editor->descLabel.getText();
    // With no file loaded, equal temperament is the ticked item.
    EXPECT_EQ (itemTexts (editor->tuningMenu.menu (editor->look)).joinIntoString (", "),
               "Load scale..., Load mapping..., Equal temperament *");

    using Kind = vlui::TuningMenu::FileKind;
    ASSERT_TRUE (editor->tuningMenu.load (Kind::scale, scale.getFile()));
    EXPECT_EQ (editor->view.statusText(), "Tuning: 19 equal steps.");
    ASSERT_TRUE (editor->tuningMenu.load (Kind::mapping, mapping.getFile()));
    // The mapping names key 69 at 432 Hz, and the status line joins it to the scale's description.
    EXPECT_EQ (editor->view.statusText(), "Tuning: 19 equal steps, key 69 at 432 Hz.");
    // Kept so the two failed loads below can be shown to leave the tuning as it was.
    const auto tuned = processor->tuning();

    // A file that is no scale changes nothing and says why; so does one that is not there.
    EXPECT_FALSE (editor->tuningMenu.load (Kind::scale, broken.getFile()));
    EXPECT_TRUE (editor->view.statusText().startsWith ("Could not use \"" + broken.getFile().getFileName() + "\": not a Scala scale: "))
        << editor->view.statusText();
    EXPECT_TRUE (editor->view.statusText().endsWith ("The tuning is unchanged."));
    // A file that does not exist fails the same way.
    EXPECT_FALSE (editor->tuningMenu.load (Kind::mapping, mapping.getFile().getSiblingFile ("missing.kbm")));
    EXPECT_TRUE (processor->tuning() == tuned);

    editor->timerCallback();
    // After a tick, the header adds the tuning on a new line, and equal temperament is no longer
    // ticked.
    EXPECT_EQ (editor->descLabel.getText(), description + "\nTuning: 19 equal steps, key 69 at 432 Hz");
    EXPECT_EQ (itemTexts (editor->tuningMenu.menu (editor->look)).joinIntoString (", "), "Load scale..., Load mapping..., Equal temperament");

    ASSERT_TRUE (pick (editor->tuningMenu.menu (editor->look), "Equal temperament"));
    EXPECT_TRUE (processor->tuning().isEqualTemperament());
    editor->timerCallback();
    EXPECT_EQ (editor->descLabel.getText(), description);
}

TEST_F (Editor, TheVoicesMenuSwitchesMpeAndTheHeaderSaysWhenItIsOn)
{
    openEditor();
    editor->timerCallback();
    const auto description = editor->descLabel.getText();

    ASSERT_TRUE (pick (editor->voicesMenu(), "MPE"));
    EXPECT_TRUE (processor->mpe() == vl::MpeZones::standard()) << "the lower zone, all fifteen members";
    EXPECT_EQ (itemTexts (editor->voicesMenu())[6], "MPE *");
    editor->timerCallback();
    EXPECT_EQ (editor->descLabel.getText(), description + "\nMPE");

    // Picking MPE a second time switches it off.
    ASSERT_TRUE (pick (editor->voicesMenu(), "MPE"));
    EXPECT_FALSE (processor->mpe().isOn());
    editor->timerCallback();
    EXPECT_EQ (editor->descLabel.getText(), description);
}

TEST_F (Editor, AKnobsMenuLearnsAndForgetsAndItsTooltipNamesTheController)
{
    openEditor();
    auto& depth = knobCaptioned ("TREMOLO", "Depth");
    auto& drive = knobCaptioned ("AMP", "Drive");
    editor->timerCallback();
    // Tremolo depth starts learned to CC 1; drive starts with no controller.
    EXPECT_EQ (depth.slider.getTooltip(), "MIDI CC 1 (modulation wheel)");
    EXPECT_EQ (drive.slider.getTooltip(), "");
    EXPECT_EQ (itemTexts (editor->knobMenu (depth)).joinIntoString ("|"), "Learn MIDI controller|Forget CC 1");
    EXPECT_EQ (itemTexts (editor->knobMenu (drive)).joinIntoString ("|"), "Learn MIDI controller");

    // While learning, the knob's menu offers only Stop learning.
    ASSERT_TRUE (pick (editor->knobMenu (drive), "Learn MIDI controller"));
    editor->timerCallback();
    EXPECT_EQ (editor->view.statusText(), "Move a MIDI controller to use it for Drive.");
    EXPECT_EQ (itemTexts (editor->knobMenu (drive)).joinIntoString ("|"), "Stop learning");

    // CC 21 at value 127 is the first controller moved, so it is learned for drive and sets it to
    // its maximum of 1.
    run ({ { 0, 0xB0, 21, 127 } });
    // Learned assignments and values are published from the processor before the tick can show
    // them.
    processor->publishControllerValues();
    editor->timerCallback();
    EXPECT_EQ (drive.slider.getTooltip(), "MIDI CC 21");
    EXPECT_EQ (editor->view.statusText(), "CC 21 now moves Drive.");
    EXPECT_FLOAT_EQ (plain ("drive"), 1.0f);

    ASSERT_TRUE (pick (editor->knobMenu (depth), "Forget CC 1"));
    editor->timerCallback();
    EXPECT_EQ (depth.slider.getTooltip(), "");
    // Forgetting removes the assignment from the processor's map, not only the tooltip.
    EXPECT_EQ (processor->controllers.parameterFor (1), vl::ControllerMap::none);
}

TEST_F (Editor, ARightClickOnAKnobOpensItsMenuWithoutMovingIt)
{
    openEditor();
    auto& bell = knobCaptioned ("VORL", "Bell");
    const float before = plain ("bell");
    int menus = 0;
    // Replaced by a counter so no real menu opens during the test.
    bell.slider.onMenu = [&menus] { ++menus; };
    const auto rightClick = click (bell.slider, juce::ModifierKeys::rightButtonModifier, 1);
    bell.slider.mouseDown (rightClick);
    // A 60-pixel upward drag with the right button held must not turn the knob.
    bell.slider.mouseDrag (rightClick.withNewPosition (rightClick.position + juce::Point<float> (0.0f, -60.0f)));
    bell.slider.mouseUp (rightClick);
    EXPECT_EQ (menus, 1);
    EXPECT_FLOAT_EQ (plain ("bell"), before);
}

TEST (EditorParts, MeterAndCpuReadout)
{
    // Peak against expected fill width and colour. The widths equal 90 × peak clamped to 0..90
    // (0.95 gives 85.5, 1.7 gives 90, -1 gives 0), and the colour turns rust between 0.95 and
    // 0.96.
    const std::tuple<float, float, juce::Colour> meters[] = {
        { 0.0f, 0.0f, vlui::kAmber }, { 0.95f, 85.5f, vlui::kAmber }, { 0.96f, 86.4f, vlui::kRust },
        { 1.7f, 90.0f, vlui::kRust }, { -1.0f, 0.0f, vlui::kAmber },
    };
    for (const auto& [peak, width, colour] : meters)
    {
        const auto fill = vlui::meterFill (peak);
        EXPECT_NEAR (fill.width, width, 1.0e-4f) << peak;
        EXPECT_EQ (fill.colour, colour) << peak;
    }
    EXPECT_EQ (vlui::cpuText (0.0f), "CPU 0.00%");
    // cpuText takes a fraction: 0.0325 shows as 3.25 %.
    EXPECT_EQ (vlui::cpuText (0.0325f), "CPU 3.25%");
}

TEST (EditorParts, StatusLineCountsRingingKeys)
{
    // One level per MIDI key; a key counts as ringing only above 0.002.
    std::array<std::atomic<float>, 128> levels {};
    EXPECT_EQ (vlui::ringingStatus (levels), "play a chord");
    levels[60] = 0.002f;
    EXPECT_EQ (vlui::ringingStatus (levels), "play a chord") << "at the threshold is not ringing";
    levels[60] = 0.005f;
    EXPECT_EQ (vlui::ringingStatus (levels), "1 vorl ringing");
    levels[10] = 0.5f;  // below the pictured range, still counted
    levels[120] = 0.3f; // above it
    EXPECT_EQ (vlui::ringingStatus (levels), "3 vorls ringing");
}

TEST (EditorParts, KnobFaceGeometry)
{
    // An 86 x 86 slider with its 15-pixel value box below gets an 86 x 71 face.
    const auto k = vlui::knobGeometry ({ 0, 0, 86, 71 }, 0.5f, 1.2f * juce::MathConstants<float>::pi,
                                       2.8f * juce::MathConstants<float>::pi, false);
    // The expected numbers keep lineWidth a tenth of radius, arcRadius equal to radius minus
    // lineWidth, and bodyRadius three quarters of radius.
    EXPECT_FLOAT_EQ (k.radius, 32.5f);
    EXPECT_FLOAT_EQ (k.lineWidth, 3.25f);
    EXPECT_FLOAT_EQ (k.arcRadius, 29.25f);
    EXPECT_FLOAT_EQ (k.bodyRadius, 24.375f);
    // The centre is the middle of the 86 × 71 rectangle.
    EXPECT_EQ (k.centre, juce::Point<float> (43.0f, 35.5f));

    const float start = 1.2f * juce::MathConstants<float>::pi, end = 2.8f * juce::MathConstants<float>::pi;
    const float middle = 2.0f * juce::MathConstants<float>::pi;
    EXPECT_FLOAT_EQ (vlui::knobGeometry ({ 0, 0, 20, 20 }, 0.0f, start, end, false).lineWidth, 2.0f) << "never thinner than 2";

    const auto atMinimum = vlui::knobGeometry ({ 0, 0, 86, 71 }, 0.0f, start, end, false);
    // At the minimum the value arc is empty; at the maximum it spans the whole sweep.
    EXPECT_EQ (atMinimum.arcFrom, atMinimum.arcTo);
    const auto atMaximum = vlui::knobGeometry ({ 0, 0, 86, 71 }, 1.0f, start, end, false);
    EXPECT_FLOAT_EQ (atMaximum.arcFrom, start);
    EXPECT_FLOAT_EQ (atMaximum.arcTo, end);

    // A bipolar knob's arc starts at 2π, the top of the sweep, so at 0.5 it is empty.
    const auto bipolarCentre = vlui::knobGeometry ({ 0, 0, 86, 71 }, 0.5f, start, end, true);
    EXPECT_FLOAT_EQ (bipolarCentre.arcFrom, middle);
    EXPECT_FLOAT_EQ (bipolarCentre.arcTo, middle);
    const auto bipolarDown = vlui::knobGeometry ({ 0, 0, 86, 71 }, 0.25f, start, end, true);
    EXPECT_LT (bipolarDown.arcFrom, middle);
    EXPECT_FLOAT_EQ (bipolarDown.arcTo, middle) << "turned down, the arc runs back from 12 o'clock";
}

TEST_F (Editor, SliderGivesItsFaceTheRectangleAboveTheValueBox)
{
    openEditor();
    auto& slider = editor->knobs.front()->slider;
    // Checks that the look-and-feel itself leaves 71 rows for the face above the value box.
    const auto layout = slider.getLookAndFeel().getSliderLayout (slider);
    EXPECT_EQ (layout.sliderBounds.getHeight(), 71);
    EXPECT_EQ (layout.sliderBounds.getWidth(), 86);
}

//==============================================================================
// Pixel facts that a broken paint would change.
class EditorPicture : public Editor
{
protected:
    // Runs a tick first so timer-driven text and meters are current, and renders at scale 1 so
    // pixel coordinates match the layout.
    juce::Image snapshot()
    {
        editor->timerCallback();
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    // Compares red, green and blue within the tolerance; alpha is ignored.
    static bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // Counts pixels in the area close to the colour, with a looser default tolerance than near.
    static int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += near (image.getPixelAt (x, y), colour, tolerance);
        return n;
    }
};

TEST_F (EditorPicture, SilentEditor)
{
    openEditor();
    const auto image = snapshot();
    EXPECT_TRUE (near (image.getPixelAt (700, 45), vlui::kBg));
    EXPECT_TRUE (near (image.getPixelAt (20, 360), vlui::kPanel)) << "inside the VORL panel";
    EXPECT_GT (countNear (image, { 26, 213, 60, 14 }, vlui::kAmber), 10) << "the VORL title";
    EXPECT_GT (countNear (image, { 866, 213, 80, 14 }, vlui::kRust), 10) << "the TREMOLO title";
    // A point inside the meter strip, which stays the dim track colour when nothing plays.
    EXPECT_TRUE (near (image.getPixelAt (1080, 30), vlui::kDim)) << "an empty meter track";
    EXPECT_EQ (countNear (image, { 14, 60, 1152, 80 }, vlui::kAmber, 40), 0) << "no vorl glows in silence";
}

TEST_F (EditorPicture, ASyncSwitchIsLitInItsSectionsAccentWhileOn)
{
    openEditor();
    // Sections 1 and 3 are TREMOLO and PHASER in layout order, each lit in its own accent.
    const std::pair<int, juce::Colour> switches[] = { { 1, vlui::kRust }, { 3, vlui::kAmber } };
    const auto litPixels = [this] (int section, juce::Colour accent) {
        // The button's rectangle is shrunk by two pixels so its border is not counted.
        return countNear (snapshot(), editor->sections[(size_t) section].sync->button.getBounds().reduced (2), accent);
    };
    for (const auto& [section, accent] : switches)
        EXPECT_EQ (litPixels (section, accent), 0) << editor->sections[(size_t) section].title << " off";

    // Switched through the parameters; the tick in snapshot carries the change to the buttons.
    setParameter ("tremSync", 1.0f);
    setParameter ("phSync", 1.0f);
    for (const auto& [section, accent] : switches)
        EXPECT_GT (litPixels (section, accent), 200) << editor->sections[(size_t) section].title << " on";
}

TEST_F (EditorPicture, VoiceViewBackgroundFillsItsRoundedFrame)
{
    // Between the rounded corners every row is covered edge to edge, opaque, in its gradient colour.
    for (const auto& [width, height] : { std::pair { 1152, 150 }, std::pair { 60, 25 }, std::pair { 30, 12 } })
    {
        vlui::VorlView view (*processor);
        view.setSize (width, height);
        const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        // The expected colour is sampled at each row's pixel centre: for height 150, row 75 uses
        // (75.5 / 150) ≈ 0.503 of the way from top to bottom.
        const juce::Colour top { 0xff2a1d15 }, bottom { 0xff120d0a };

        // Ten rows are skipped at top and bottom to stay clear of the rounded corners.
        for (int y = 10; y < height - 10; ++y)
            for (int x : { 0, width - 1 })
                ASSERT_EQ (image.getPixelAt (x, y), top.interpolatedWith (bottom, ((float) y + 0.5f) / (float) height))
                    << width << " x " << height << " at (" << x << ", " << y << ")";

        for (int x : { 0, width - 1 })
            for (int y : { 0, height - 1 })
                EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "corner (" << x << ", " << y << ")";
        EXPECT_EQ (image.getPixelAt (width / 2, 0).getAlpha(), 255) << "the top row between the corners";
    }
}

TEST_F (EditorPicture, RingingKeysGlowAndTheMeterFills)
{
    // Each note goes in its own block, then an empty block, so levels and peak are published
    // before the editor opens.
    for (int key : { 48, 55, 64 })
        run ({ { 0, 0x90, (juce::uint8) key, 120 } });
    run ({});
    openEditor();
    const auto image = snapshot();

    // Key 64 is vorl 28: x = 14 + 18 + 1116 / 61 x 28.5.
    const int x = 14 + 18 + (int) (1116.0f / 61.0f * 28.5f);
    EXPECT_GT (countNear (image, { x - 6, 80, 12, 60 }, vlui::kAmber, 40), 5) << "a ringing vorl turns amber";

    // The expected fill comes from the same peak the editor reads, so the check follows whatever
    // level the three notes produce.
    const auto fill = vlui::meterFill (processor->outputPeak.load());
    ASSERT_GT (fill.width, 4.0f);
    EXPECT_TRUE (near (image.getPixelAt (1180 - 104 + 2, 30), fill.colour)) << "the meter's fill";
}

} // namespace
