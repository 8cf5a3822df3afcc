/*
 * Builds the plug-in window at one fixed designed size inside `content`, wires its preset box,
 * step buttons, menus and knobs to the processor, and scales `content` for the zoom. A 33 ms timer
 * polls the processor and brings the window up to date: it repaints the view and the meter strip,
 * and re-syncs the preset box, knob tooltips, voice count, sync switches and description, each
 * only when its text changed. Saving a preset goes through an asynchronous name dialog and, for an
 * existing name, a replace confirmation; both callbacks hold a SafePointer and do nothing once the
 * editor has closed. Layout works by section index, so sections must be added in the constructor's
 * order.
 */
#include "PluginEditor.h"

#include "settings/UserSettings.h"
#include "state/PolyphonyState.h"
#include "ui/Palette.h"

#include <algorithm>

namespace vlui
{

// Clamps the peak to 0..1 and maps it onto the 90-pixel track that paint draws underneath. A peak
// of 0.5 gives a width of 45 in amber; a peak of 1.2 clamps to 1 and gives 90 in rust, because it
// is past 0.95.
MeterFill meterFill (float peak)
{
    const float p = juce::jlimit (0.0f, 1.0f, peak);
    return { 90.0f * p, p > 0.95f ? kRust : kAmber };
}

// The load is the time spent rendering divided by the block's duration, so 0.0325 prints as "CPU
// 3.25%" with two decimals; a load above 1 prints past 100%.
juce::String cpuText (float load)
{
    return "CPU " + juce::String (load * 100.0f, 2) + "%";
}

} // namespace vlui

namespace
{
// From note 36 to note 96 there are 36 white keys, and resized divides the keyboard's width by
// that count so the keys fill it exactly: 1152 / 36 gives 32 pixels a key.
constexpr int firstKeyboardNote = 36, lastKeyboardNote = 96, whiteKeys = 36;
constexpr int gap = 8;
const juce::Colour roomAccent { 0xffb9c7d6 };
// How long the transient status messages stay up; the waiting-for-controller prompt passes 0
// instead.
constexpr int messageMilliseconds = 6000;

juce::String quoted (const juce::String& name) { return "\"" + name + "\""; }

// Gives "CC 7" for controller 7; only the modulation wheel's number gets the extra words.
juce::String controllerName (int controller)
{
    return "CC " + juce::String (controller) + (controller == vl::ControllerMap::modulationWheel ? " (modulation wheel)" : "");
}
} // namespace

// The tuning menu reports its problems and results through the view's status line, with the same
// duration as the editor's own messages.
VorlEditor::VorlEditor (VorlProcessor& p)
    : AudioProcessorEditor (p),
      processor (p),
      view (p),
      keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard),
      tuningMenu (p, [this] (const juce::String& message) { view.showMessage (message, messageMilliseconds); })
{
    using namespace vlui;

    // Every child inherits this look; the destructor detaches it before `look` is destroyed.
    setLookAndFeel (&look);
    // Clicks between the controls fall through to the editor, for its zoom menu.
    content.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (content);
    content.addAndMakeVisible (view);

    // The items must exist before the box can select the current program or user preset.
    refreshUserPresets();
    showProgramInBox();

    // A change message passes false, so a box update that lands on the program already playing
    // does not re-apply it; a pick from the popup passes true.
    presetBox.onChange = [this] { chooseItem (presetBox.getSelectedId(), false); };
    presetBox.onChoose = [this] (int itemId) { chooseItem (itemId, true); };
    // The preset folder is rescanned each time the popup opens, so files added or removed outside
    // the plug-in show up.
    presetBox.beforePopup = [this] { refreshUserPresets(); };
    prevButton.onClick = [this] { stepProgram (-1); };
    nextButton.onClick = [this] { stepProgram (+1); };
    content.addAndMakeVisible (presetBox);
    content.addAndMakeVisible (prevButton);
    content.addAndMakeVisible (nextButton);

    zoomButton.setTooltip ("Zoom");
    zoomButton.onClick = [this] {
        zoomMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&zoomButton));
    };
    content.addAndMakeVisible (zoomButton);

    voicesButton.setTooltip ("Voices: how many notes ring at once");
    voicesButton.onClick = [this] {
        voicesMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&voicesButton));
    };
    content.addAndMakeVisible (voicesButton);
    // Sets the initial text; the timer keeps it current afterwards.
    showPolyphony();

    tuningButton.setTooltip ("Tuning: a Scala scale and keyboard mapping, or equal temperament");
    tuningButton.onClick = [this] {
        tuningMenu.menu (look).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&tuningButton));
    };
    content.addAndMakeVisible (tuningButton);

    descLabel.setFont (font (11.5f, false));
    descLabel.setColour (juce::Label::textColourId, kAmber);
    descLabel.setInterceptsMouseClicks (false, false);
    content.addAndMakeVisible (descLabel);

    // The order of these calls fixes the section indices used below (1 is TREMOLO, 3 PHASER, 6
    // ROOM) and the rows that resized lays out ({0,1}, {2,3,4}, {5,6,7}). Reordering them shifts
    // both.
    addSection ("VORL", { { "bell", "Bell" }, { "bark", "Bark" }, { "tone", "Pickup" }, { "hammer", "Hammer" },
                          { "tonebar", "Tonebar" }, { "decay", "Decay" }, { "release", "Release" }, { "velCurve", "Velocity" } });
    addSection ("TREMOLO", { { "tremDepth", "Depth" }, { "tremRate", "Rate" }, { "tremStereo", "Autopan" } });
    addSection ("AMP", { { "drive", "Drive" }, { "bass", "Bass" }, { "treble", "Treble" }, { "warmth", "Warmth" }, { "spread", "Spread" } });
    addSection ("PHASER", { { "phMix", "Mix" }, { "phRate", "Rate" }, { "phFb", "Feedback" } });
    addSection ("CHORUS", { { "chMix", "Mix" }, { "chRate", "Rate" }, { "chDepth", "Depth" } });
    addSection ("TAPE", { { "wow", "Wow" }, { "age", "Age" }, { "hiss", "Hiss" }, { "tapeSat", "Saturation" } });
    addSection ("ROOM", { { "revMix", "Reverb" }, { "revSize", "Size" }, { "revDecay", "Decay" } });
    addSection ("PLAY", { { "drift", "Drift" }, { "bendRange", "Bend" }, { "output", "Output" } });

    for (auto* k : sections[1].knobs)
        k->slider.setColour (juce::Slider::rotarySliderFillColourId, kRust);
    for (auto* k : sections[6].knobs)
        k->slider.setColour (juce::Slider::rotarySliderFillColourId, roomAccent);
    // Each switch is tied to the rate knob of its own section; addSyncSwitch asserts if the rate
    // id is not found in that section.
    addSyncSwitch (sections[1], "tremSync", "tremRate", kRust);
    addSyncSwitch (sections[3], "phSync", "phRate", kAmber);

    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, kCream);
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, kBg);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, kAmber);
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, kAmber.withAlpha ((juce::uint8) 0x4c));
    keyboard.setAvailableRange (firstKeyboardNote, lastKeyboardNote);
    content.addAndMakeVisible (keyboard);

    // `content` always keeps the designed size; zooming only changes its transform.
    content.setBounds (0, 0, editorWidth, editorHeight);
    // Sizes the window from the saved zoom. setZoom ignores a value that is not one of the
    // choices.
    setZoom (vl::loadZoomPercent());
    // Started last, so the first tick sees fully built controls.
    startTimer (tickMilliseconds);
}

VorlEditor::~VorlEditor()
{
    // Stopped first, so no tick runs while members are being torn down.
    stopTimer();
    // Open menus draw with this editor's look; they go first.
    juce::PopupMenu::dismissAllActiveMenus();
    setLookAndFeel (nullptr);
}

// Creates a knob owned by `knobs` and returns a raw pointer to it. The pointer stays valid even as
// the vector grows, because the vector holds unique_ptrs. The SliderAttachment keeps the slider
// and the parameter following each other. The double-click value is converted from normalised to
// plain because the slider shows plain values.
vlui::Knob* VorlEditor::knob (const char* parameterId, const char* caption)
{
    using namespace vlui;
    auto k = std::make_unique<Knob>();
    auto& slider = k->slider;

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 15);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxTextColourId, kCream);
    slider.setColour (juce::Slider::rotarySliderFillColourId, kAmber);

    k->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.parameters, parameterId, slider);
    if (auto* parameter = processor.parameters.getParameter (parameterId))
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()));

    k->label.setText (juce::String::fromUTF8 (caption), juce::dontSendNotification);
    k->label.setJustificationType (juce::Justification::centred);
    k->label.setFont (font (11.5f, false));
    k->label.setInterceptsMouseClicks (false, false);

    // This index matches knobs to ControllerMap entries and to the rate ids in addSyncSwitch.
    k->parameter = vl::parameterIndex (parameterId);
    // Captures the raw knob pointer, which lives in `knobs` for as long as the editor does.
    slider.onMenu = [this, knob = k.get()] { showKnobMenu (*knob); };

    content.addAndMakeVisible (slider);
    content.addAndMakeVisible (k->label);
    knobs.push_back (std::move (k));
    return knobs.back().get();
}

void VorlEditor::addSection (const char* title, std::initializer_list<std::pair<const char*, const char*>> knobsInOrder)
{
    // A section holds non-owning pointers to knobs that `knobs` owns; its area is filled in later
    // by layoutRow.
    vlui::Section section { title, {}, {} };
    for (const auto& [id, caption] : knobsInOrder)
        section.knobs.push_back (knob (id, caption));
    sections.push_back (std::move (section));
}

// The switch gets the rate knob's slider so it can redraw it. `syncSwitches` is declared after
// `knobs`, so the switches are destroyed before the sliders they hold.
void VorlEditor::addSyncSwitch (vlui::Section& section, const char* switchId, const char* rateId, juce::Colour accent)
{
    const auto rate = std::find_if (section.knobs.begin(), section.knobs.end(),
                                    [index = vl::parameterIndex (rateId)] (const vlui::Knob* k) { return k->parameter == index; });
    jassert (rate != section.knobs.end());
    syncSwitches.push_back (std::make_unique<vlui::SyncSwitch> (processor.parameters, switchId, (*rate)->slider, accent));
    // A non-owning pointer; layoutSection places the button in the section's title strip.
    section.sync = syncSwitches.back().get();
    content.addAndMakeVisible (section.sync->button);
}

//==============================================================================
void VorlEditor::chooseItem (int id, bool fromMenu)
{
    // The box first returns to what is playing, so "Save preset..." never stays shown as the
    // selection, and then the name dialog opens.
    if (id == saveItemId)
    {
        showProgramInBox();
        askForPresetName();
        return;
    }
    // User preset ids run up from 1001, one for each listed file: with 3 presets they are 1001 to
    // 1003, and 1004 fails this bound. Program ids are index + 1, so the factory programs must
    // stay under 1000 for the two ranges not to overlap.
    if (id >= firstUserPresetId && id - firstUserPresetId < (int) userPresets.size())
    {
        loadUserPreset (userPresets[(size_t) (id - firstUserPresetId)].file);
        return;
    }

    // A program picked in the menu is applied even when it plays already, bringing back its own
    // values after the player's edits or a preset of the user's. The box's own change message
    // applies a program only when it is not the one that plays.
    const int chosen = id - 1;
    // Box ids start at 1, so id 3 means program 2. If program 2 already plays, no user preset is
    // loaded and the id arrived as a change message, nothing is applied.
    if (chosen >= 0 && chosen < processor.getNumPrograms()
        && (fromMenu || chosen != processor.getCurrentProgram() || processor.userPresetName().isNotEmpty()))
        processor.applyProgram (chosen);
}

// Rebuilds the whole list on every call. Clearing without notification keeps chooseItem from
// firing while items are removed and added.
void VorlEditor::refreshUserPresets()
{
    userPresets = vl::listUserPresets (vl::userPresetFolder());

    presetBox.clear (juce::dontSendNotification);
    // A program with an empty name is left out, but the others keep the id index + 1, so ids can
    // skip numbers.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (const auto name = processor.getProgramName (i); name.isNotEmpty())
            presetBox.addItem (name, i + 1);

    if (! userPresets.empty())
    {
        presetBox.addSeparator();
        presetBox.addSectionHeading ("Your presets");
        for (size_t i = 0; i < userPresets.size(); ++i)
            presetBox.addItem (userPresets[i].name, firstUserPresetId + (int) i);
    }
    presetBox.addSeparator();
    presetBox.addItem ("Save preset...", saveItemId);
    // Clearing dropped the selection, so it is restored here.
    showProgramInBox();
}

// The box names what plays: the user's preset while one is loaded, else the current program.
void VorlEditor::showProgramInBox()
{
    // A loaded preset whose file is no longer listed (renamed or deleted meanwhile) is still
    // named, as free text in the box.
    if (const auto name = processor.userPresetName(); name.isNotEmpty())
    {
        for (size_t i = 0; i < userPresets.size(); ++i)
            if (userPresets[i].name == name)
            {
                // Called on every tick, so the selection is only set when it differs.
                if (presetBox.getSelectedId() != firstUserPresetId + (int) i)
                    presetBox.setSelectedId (firstUserPresetId + (int) i, juce::dontSendNotification);
                return;
            }
        if (presetBox.getText() != name)
            presetBox.setText (name, juce::dontSendNotification);
        return;
    }

    const int current = processor.getCurrentProgram();
    // Selects the current program's item, whose id is the program index + 1.
    if (presetBox.getSelectedId() != current + 1)
        presetBox.setSelectedId (current + 1, juce::dontSendNotification);
}

// On success the preset takes the file's base name, which showProgramInBox then looks for among
// the listed presets. On failure readUserPreset fills `message`, and nothing is applied.
void VorlEditor::loadUserPreset (const juce::File& file)
{
    juce::String message;
    if (const auto values = vl::readUserPreset (file, message))
    {
        processor.applyUserPreset (*values, file.getFileNameWithoutExtension());
        view.clearMessage();
    }
    else
    {
        view.showMessage (message, messageMilliseconds);
    }
    // Called in both cases, so after a failure the box goes back to naming what plays.
    showProgramInBox();
}

// Writes nothing for a name that presetNameProblem rejects, or for an existing file when `replace`
// is false; each case leaves its reason in the status line.
bool VorlEditor::savePreset (const juce::String& name, bool replace)
{
    if (const auto problem = vl::presetNameProblem (name))
    {
        view.showMessage (*problem, messageMilliseconds);
        return false;
    }

    const auto file = vl::presetFile (vl::userPresetFolder(), name);
    if (file.exists() && ! replace)
    {
        view.showMessage ("A preset called " + quoted (name) + " exists already.", messageMilliseconds);
        return false;
    }

    vl::PresetValues values;
    // Stores plain values for every parameter, the same form applyUserPreset converts back to 0..1
    // on load.
    for (const auto& spec : vl::parameterSpecs)
        values.emplace_back (spec.id, processor.parameters.getRawParameterValue (spec.id)->load());

    juce::String message;
    if (! vl::writeUserPreset (file, values, message))
    {
        view.showMessage (message, messageMilliseconds);
        return false;
    }

    // The list is rebuilt before the preset is marked as loaded, so the new file already has an id
    // for showProgramInBox to select.
    refreshUserPresets();
    processor.applyUserPreset (values, name);
    showProgramInBox();
    view.showMessage ("Saved preset " + quoted (name) + ".", messageMilliseconds);
    return true;
}

void VorlEditor::askForPresetName()
{
    using namespace vlui;
    // The field starts with the loaded preset's name, so re-saving it takes only the Return key,
    // which maps to result 1.
    auto* window = new juce::AlertWindow ("Save preset", "A name for the preset:", juce::MessageBoxIconType::NoIcon, this);
    window->setColour (juce::AlertWindow::backgroundColourId, kPanel);
    window->setColour (juce::AlertWindow::textColourId, kCream);
    window->setColour (juce::AlertWindow::outlineColourId, kDim);
    window->addTextEditor ("name", processor.userPresetName());
    if (auto* field = window->getTextEditor ("name"))
    {
        field->setColour (juce::TextEditor::backgroundColourId, kPanel2);
        field->setColour (juce::TextEditor::textColourId, kCream);
        field->setColour (juce::TextEditor::outlineColourId, kDim);
        field->setColour (juce::TextEditor::focusedOutlineColourId, kAmber);
        field->setColour (juce::TextEditor::highlightColourId, kAmber.withAlpha ((juce::uint8) 0x4c));
        field->setColour (juce::CaretComponent::caretColourId, kCream);
    }
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::Component::SafePointer<VorlEditor> editor (this);
    // If the editor has closed, or the dialog was cancelled (result 0), nothing happens. A name
    // that presetNameProblem rejects goes straight to savePreset, which reports the problem; a
    // valid name that already exists asks before anything is overwritten.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([editor, window] (int result) {
        if (editor == nullptr || result != 1)
            return;
        const auto name = window->getTextEditorContents ("name");
        if (! vl::presetNameProblem (name) && vl::presetFile (vl::userPresetFolder(), name).exists())
            editor->confirmReplacing (name);
        else
            editor->savePreset (name, false);
    }), true);
}

// Only the Replace button (result 1) saves, and it saves with `replace` set; Cancel leaves the
// existing file as it is.
void VorlEditor::confirmReplacing (const juce::String& name)
{
    const auto options = juce::MessageBoxOptions::makeOptionsOkCancel (juce::MessageBoxIconType::QuestionIcon, "Replace preset",
                                                                       "A preset called " + quoted (name) + " exists already. Replace it?",
                                                                       "Replace", "Cancel", this);
    juce::Component::SafePointer<VorlEditor> editor (this);
    juce::AlertWindow::showAsync (options, [editor, name] (int result) {
        if (editor != nullptr && result == 1)
            editor->savePreset (name, true);
    });
}

//==============================================================================
void VorlEditor::setZoom (int percent)
{
    // Anything outside vl::isZoomChoice is ignored. A choice of 150, for example, gives a scale of
    // 1.5 and a window of 1770 by 1170.
    if (! vl::isZoomChoice (percent))
        return;

    zoom = percent;
    const float scale = (float) percent / 100.0f;
    content.setTransform (juce::AffineTransform::scale (scale));
    zoomButton.setButtonText (juce::String (percent) + "%");
    setSize (juce::roundToInt ((float) editorWidth * scale), juce::roundToInt ((float) editorHeight * scale));
    repaint();
}

// `choose` is a plain function pointer, so the callers pass lambdas without captures and receive
// the editor as an argument. Each item checks its own SafePointer, because a menu can outlive the
// editor.
template <typename Choices>
juce::PopupMenu VorlEditor::choiceMenu (const char* header, const Choices& choices, int current, const char* unit,
                                        void (*choose) (VorlEditor&, int))
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    menu.addSectionHeader (header);
    juce::Component::SafePointer<VorlEditor> editor (this);
    for (const int choice : choices)
        menu.addItem (juce::String (choice) + unit, true, choice == current, [editor, choice, choose] {
            if (editor != nullptr)
                choose (*editor, choice);
        });
    return menu;
}

juce::PopupMenu VorlEditor::zoomMenu()
{
    // A choice is applied to this window and also saved for the next editor that opens.
    return choiceMenu ("Zoom", vl::zoomChoices, zoom, "%", [] (VorlEditor& editor, int percent) {
        editor.setZoom (percent);
        vl::saveZoomPercent (percent);
    });
}

// The voice counts, and how the voices are played: MPE on or off.
juce::PopupMenu VorlEditor::voicesMenu()
{
    // setPolyphony only stores a request that the audio thread picks up on its next block;
    // showPolyphony updates the button straight away, and the timer keeps it in step.
    auto menu = choiceMenu ("Voices", vl::polyphonyChoices, processor.polyphony(), " voices", [] (VorlEditor& editor, int voices) {
        editor.processor.setPolyphony (voices);
        editor.showPolyphony();
    });
    // The MPE state is read when the menu is built. Choosing the item then switches to empty zones
    // if MPE was on, or to the standard zones if it was off.
    const bool mpeOn = processor.mpe().isOn();
    menu.addSeparator();
    menu.addItem ("MPE", true, mpeOn, [editor = juce::Component::SafePointer<VorlEditor> (this), mpeOn] {
        if (editor != nullptr)
            editor->processor.setMpe (mpeOn ? vl::MpeZones {} : vl::MpeZones::standard());
    });
    return menu;
}

void VorlEditor::showPolyphony()
{
    const auto text = juce::String (processor.polyphony()) + " voices";
    if (voicesButton.getButtonText() != text)
        voicesButton.setButtonText (text);
}

// Only right-clicks that reach the editor itself open this menu; `content` lets clicks between the
// controls fall through to it. The menu opens at the mouse, using a 1-by-1 screen area.
void VorlEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        zoomMenu().showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ e.getScreenX(), e.getScreenY(), 1, 1 }));
}

//==============================================================================
juce::PopupMenu VorlEditor::knobMenu (const vlui::Knob& k)
{
    // The item lambdas capture the processor's controller map by reference rather than the editor.
    auto& map = processor.controllers;
    const int parameter = k.parameter;
    const int controller = map.controllerFor (parameter);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    // The knob that is currently learning offers to stop; any other knob offers to learn. "Forget"
    // appears only when a controller is already assigned.
    if (map.learningParameter() == parameter)
        menu.addItem ("Stop learning", [&map] { map.cancelLearning(); });
    else
        menu.addItem ("Learn MIDI controller", [&map, parameter] { map.startLearning (parameter); });

    if (controller != vl::ControllerMap::none)
        menu.addItem ("Forget CC " + juce::String (controller), [&map, parameter] { map.forget (parameter); });
    return menu;
}

void VorlEditor::showKnobMenu (vlui::Knob& k)
{
    knobMenu (k).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&k.slider));
}

// Tooltips name each knob's controller; the status line says when a knob waits for one, and
// which controller it took.
void VorlEditor::showLearningState()
{
    // Each tooltip is in one of three states: waiting for a controller, naming its controller, or
    // empty. A tooltip is set only when its text changed.
    const auto& map = processor.controllers;
    for (auto& k : knobs)
    {
        const int controller = map.controllerFor (k->parameter);
        const auto tip = map.learningParameter() == k->parameter ? juce::String ("Waiting for a MIDI controller")
                         : controller != vl::ControllerMap::none ? "MIDI " + controllerName (controller)
                                                                  : juce::String();
        if (k->slider.getTooltip() != tip)
            k->slider.setTooltip (tip);
    }

    // The status message changes only when the learning parameter changes, and `lastLearning`
    // holds the previous one. When learning starts, a prompt with a duration of 0 appears. When it
    // ends with a controller, for example CC 74 on Bell, the line reads "CC 74 now moves Bell.";
    // when it ends with none, the line is cleared.
    const int learning = map.learningParameter();
    if (learning == lastLearning)
        return;

    // Finds the knob's caption by its parameter index, or gives an empty string if no knob has
    // that index.
    const auto captionOf = [this] (int parameter) {
        for (auto& k : knobs)
            if (k->parameter == parameter)
                return k->label.getText();
        return juce::String();
    };
    if (learning != vl::ControllerMap::none)
        view.showMessage ("Move a MIDI controller to use it for " + captionOf (learning) + ".", 0);
    else if (const int learned = map.controllerFor (lastLearning); learned != vl::ControllerMap::none)
        view.showMessage (controllerName (learned) + " now moves " + captionOf (lastLearning) + ".", messageMilliseconds);
    else
        view.clearMessage();
    lastLearning = learning;
}

void VorlEditor::stepProgram (int direction)
{
    // The combo box catches up on the next tick.
    const int count = processor.getNumPrograms();
    // Adding the count before the modulo makes the steps wrap in both directions. With 10
    // programs, going back from 0 gives (10 + 0 - 1) % 10 = 9, and going forward from 9 gives 0.
    processor.applyProgram ((count + processor.getCurrentProgram() + direction) % count);
}

void VorlEditor::timerCallback()
{
    // Only the view and the meter strip are repainted on each tick; the other updates below change
    // their controls only when the text differs.
    view.repaint();
    repaint (meterStrip());
    showProgramInBox();
    showLearningState();
    showPolyphony();
    for (auto& sync : syncSwitches)
        sync->followSwitch();
    showDescription();
}

// The program's description, and under it how the instrument plays when that is not as usual.
void VorlEditor::showDescription()
{
    const int current = processor.getCurrentProgram();
    const auto& table = vl::presets();
    // The index is clamped into the preset table. While a user preset plays, the program's
    // description is left out, because it describes the program and not the preset.
    const auto& preset = table[(size_t) juce::jlimit (0, (int) table.size() - 1, current)];
    juce::String description (processor.userPresetName().isNotEmpty() ? "" : preset.description != nullptr ? preset.description : "");

    juce::StringArray playing;
    if (processor.mpe().isOn())
        playing.add ("MPE");
    if (const auto tuning = tuningMenu.tuningName(); tuning.isNotEmpty())
        playing.add ("Tuning: " + tuning);
    // The line break is added only when there is a description for the playing state to follow.
    if (! playing.isEmpty())
        description << (description.isEmpty() ? "" : "\n") << playing.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));
    if (descLabel.getText() != description)
        descLabel.setText (description, juce::dontSendNotification);
}

juce::Rectangle<int> VorlEditor::meterStrip() const
{
    // Maps the designed-size rectangle through `content`'s transform. At 200% it becomes (2130,
    // 16, 220, 60); the intersection keeps it within the window.
    return getLocalArea (&content, juce::Rectangle<int> (editorWidth - 115, 8, 110, 30)).getIntersection (getLocalBounds());
}

//==============================================================================
void VorlEditor::paint (juce::Graphics& g)
{
    using namespace vlui;
    // Filled before the transform is added, so the background covers the whole scaled window.
    g.fillAll (kBg);

    // Drawn at the designed size, like the controls in `content`.
    if (zoom != 100)
        g.addTransform (content.getTransform());
    const int w = editorWidth;

    g.setColour (kCream);
    g.setFont (font (27.0f, true));
    g.drawText ("Vorl", juce::Rectangle<int> (16, 9, 80, 32), juce::Justification::left, true);

    g.setColour (kAmber);
    g.setFont (font (11.0f, false));
    g.drawText (juce::String::fromUTF8 ("modelled electric piano  \xc2\xb7  warm keys"), juce::Rectangle<int> (84, 21, 200, 14),
                juce::Justification::left, true);

    g.setColour (kText);
    g.setFont (font (10.0f, false));
    // Both the CPU load and the peak are atomics that the audio thread writes; these are their
    // latest values.
    g.drawText (cpuText (processor.cpuLoad.load()), juce::Rectangle<int> (w - 110, 12, 96, 12), juce::Justification::right, true);

    g.setColour (kDim);
    // The dim track is the full 90 pixels; meterFill's bar is drawn over it.
    g.fillRoundedRectangle ((float) (w - 104), 28.0f, 90.0f, 5.0f, 2.5f);
    const auto meter = meterFill (processor.outputPeak.load());
    g.setColour (meter.colour);
    g.fillRoundedRectangle ((float) (w - 104), 28.0f, meter.width, 5.0f, 2.5f);

    for (const auto& section : sections)
    {
        const auto& area = section.area;
        g.setColour (kPanel);
        g.fillRoundedRectangle (area.toFloat(), 8.0f);
        g.setColour (section.title == "TREMOLO" ? kRust : kAmber);
        g.setFont (font (11.0f, true));
        // The title box is kept non-negative and at most 14 high, so sections squeezed very small
        // still draw.
        g.drawText (section.title,
                    juce::Rectangle<int> (area.getX() + 12, area.getY() + 5, juce::jmax (area.getWidth() - 24, 0),
                                          juce::jmin (juce::jmax (area.getHeight() - 10, 0), 14)),
                    juce::Justification::left, true);
    }
}

void VorlEditor::resized()
{
    // Works in designed coordinates, not in the window's, because `content` carries the zoom. The
    // usable width is 1180 - 28 = 1152.
    auto a = juce::Rectangle<int> (14, 0, editorWidth - 28, editorHeight);

    auto header = a.removeFromTop (50);
    header.removeFromLeft (280); // title and tagline
    header.removeFromRight (120); // CPU readout and meter
    // The header strip starts at x = 294 and is 30 high. The left-hand controls take 298 pixels
    // and the right-hand buttons 212, which leaves 752 - 298 - 212 = 242 pixels for the
    // description.
    auto strip = juce::Rectangle<int> (header.getX(), 10, header.getWidth(), juce::jmax (header.getHeight() - 20, 0));
    prevButton.setBounds (strip.removeFromLeft (28));
    strip.removeFromLeft (4);
    presetBox.setBounds (strip.removeFromLeft (220));
    strip.removeFromLeft (4);
    nextButton.setBounds (strip.removeFromLeft (28));
    strip.removeFromLeft (14);
    zoomButton.setBounds (strip.removeFromRight (48).reduced (0, 4));
    strip.removeFromRight (6);
    voicesButton.setBounds (strip.removeFromRight (72).reduced (0, 4));
    strip.removeFromRight (6);
    tuningButton.setBounds (strip.removeFromRight (72).reduced (0, 4));
    strip.removeFromRight (8);
    descLabel.setBounds (strip);

    // The keyboard is 78 high minus 6 at the top and bottom, so 66 pixels tall.
    keyboard.setBounds (a.removeFromBottom (78).reduced (0, 6));
    const float keyWidth = (float) keyboard.getWidth() / (float) whiteKeys;
    if (! juce::exactlyEqual (keyboard.getKeyWidth(), keyWidth))
        keyboard.setKeyWidth (keyWidth);

    view.setBounds (a.removeFromTop (150));
    a.removeFromTop (gap);

    // What remains is 780 - 50 - 78 - 150 - 8 = 494 pixels, so each row is (494 - 20) / 3 = 158
    // high. The last row's trailing gap is clipped, since removeFromTop takes no more than is
    // left.
    const int rowHeight = (a.getHeight() - 20) / 3;
    layoutRow (a, { 0, 1 }, rowHeight);
    layoutRow (a, { 2, 3, 4 }, rowHeight);
    layoutRow (a, { 5, 6, 7 }, rowHeight);
}

void VorlEditor::layoutRow (juce::Rectangle<int>& area, std::initializer_list<int> sectionIndices, int rowHeight)
{
    // Returns until all eight sections exist, so the fixed indices below are valid.
    if (sections.size() < 8)
        return;

    auto row = area.removeFromTop (rowHeight);
    area.removeFromTop (gap);

    int knobCount = 0;
    for (int i : sectionIndices)
        knobCount += (int) sections[(size_t) i].knobs.size();

    // Widths follow the knob counts; the last section takes what is left.
    const int available = row.getWidth() - gap * ((int) sectionIndices.size() - 1);
    int placed = 0;
    for (int i : sectionIndices)
    {
        auto& section = sections[(size_t) i];
        const bool last = ++placed == (int) sectionIndices.size();
        const int width = last ? row.getWidth() : available * (int) section.knobs.size() / knobCount;
        section.area = row.removeFromLeft (width);
        row.removeFromLeft (gap);
        layoutSection (section);
    }
}

void VorlEditor::layoutSection (vlui::Section& section)
{
    auto inner = section.area.reduced (8, 5);
    const auto titleStrip = inner.removeFromTop (16);
    if (section.sync != nullptr)
        section.sync->button.setBounds (titleStrip.withTrimmedRight (4).removeFromRight (40).withTrimmedBottom (1));

    // jmax avoids dividing by zero for a section without knobs.
    const int columnWidth = inner.getWidth() / juce::jmax ((int) section.knobs.size(), 1);

    for (auto* k : section.knobs)
    {
        auto column = inner.removeFromLeft (columnWidth).reduced (3, 0);
        k->label.setBounds (column.removeFromTop (15));

        const int w = column.getWidth(), h = column.getHeight();
        // Knobs are square, at most 86 pixels, but the slider is never narrower than 62. In a
        // 60-pixel column with a height of 128, the size is 60, the slider is 62 wide, and it sits
        // 1 pixel to the left of the column.
        const int size = juce::jmin (h, w, 86);
        const int sliderWidth = juce::jmax (size, 62);
        k->slider.setBounds (column.getX() + (w - sliderWidth) / 2, column.getY() + (h - size) / 2, sliderWidth, size);
    }
}
