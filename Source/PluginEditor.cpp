#include "PluginEditor.h"

#include "ui/Palette.h"

namespace vlui
{

MeterFill meterFill (float peak)
{
    const float p = juce::jlimit (0.0f, 1.0f, peak);
    return { 90.0f * p, p > 0.95f ? kRust : kAmber };
}

juce::String cpuText (float load)
{
    return "CPU " + juce::String (load * 100.0f, 2) + "%";
}

} // namespace vlui

namespace
{
constexpr int firstKeyboardNote = 36, lastKeyboardNote = 96, whiteKeys = 36;
constexpr int gap = 8;
const juce::Colour roomAccent { 0xffb9c7d6 };
} // namespace

VorlEditor::VorlEditor (VorlProcessor& p)
    : AudioProcessorEditor (p),
      processor (p),
      view (p),
      keyboard (p.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    using namespace vlui;

    setLookAndFeel (&look);
    addAndMakeVisible (view);

    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (const auto name = processor.getProgramName (i); name.isNotEmpty())
            presetBox.addItem (name, i + 1);
    presetBox.setSelectedItemIndex (processor.getCurrentProgram(), juce::dontSendNotification);

    presetBox.onChange = [this] { onPresetChosen(); };
    prevButton.onClick = [this] { stepProgram (-1); };
    nextButton.onClick = [this] { stepProgram (+1); };
    addAndMakeVisible (presetBox);
    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);

    descLabel.setFont (font (11.5f, false));
    descLabel.setColour (juce::Label::textColourId, kAmber);
    addAndMakeVisible (descLabel);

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

    keyboard.setColour (juce::MidiKeyboardComponent::whiteNoteColourId, kCream);
    keyboard.setColour (juce::MidiKeyboardComponent::blackNoteColourId, kBg);
    keyboard.setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, kAmber);
    keyboard.setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, kAmber.withAlpha ((juce::uint8) 0x4c));
    keyboard.setAvailableRange (firstKeyboardNote, lastKeyboardNote);
    addAndMakeVisible (keyboard);

    setSize (editorWidth, editorHeight);
    startTimer (tickMilliseconds);
}

VorlEditor::~VorlEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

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

    addAndMakeVisible (slider);
    addAndMakeVisible (k->label);
    knobs.push_back (std::move (k));
    return knobs.back().get();
}

void VorlEditor::addSection (const char* title, std::initializer_list<std::pair<const char*, const char*>> knobsInOrder)
{
    vlui::Section section { title, {}, {} };
    for (const auto& [id, caption] : knobsInOrder)
        section.knobs.push_back (knob (id, caption));
    sections.push_back (std::move (section));
}

//==============================================================================
void VorlEditor::onPresetChosen()
{
    const int chosen = presetBox.getSelectedItemIndex();
    if (chosen >= 0 && chosen != processor.getCurrentProgram())
        processor.setCurrentProgram (chosen);
}

void VorlEditor::stepProgram (int direction)
{
    // The combo box catches up on the next tick.
    const int count = processor.getNumPrograms();
    processor.setCurrentProgram ((count + processor.getCurrentProgram() + direction) % count);
}

void VorlEditor::timerCallback()
{
    view.repaint();
    repaint (meterStrip());

    const int current = processor.getCurrentProgram();
    if (current != presetBox.getSelectedItemIndex())
        presetBox.setSelectedItemIndex (current, juce::dontSendNotification);

    const auto& table = vl::presets();
    const auto& preset = table[(size_t) juce::jlimit (0, (int) table.size() - 1, current)];
    const juce::String description (preset.description != nullptr ? preset.description : "");
    if (descLabel.getText() != description)
        descLabel.setText (description, juce::dontSendNotification);
}

juce::Rectangle<int> VorlEditor::meterStrip() const
{
    return juce::Rectangle<int> (getWidth() - 115, 8, 110, 30).getIntersection (getLocalBounds());
}

//==============================================================================
void VorlEditor::paint (juce::Graphics& g)
{
    using namespace vlui;
    const int w = getWidth();
    g.fillAll (kBg);

    g.setColour (kCream);
    g.setFont (font (27.0f, true));
    g.drawText ("Vorl", juce::Rectangle<int> (16, 9, 80, 32), juce::Justification::left, true);

    g.setColour (kAmber);
    g.setFont (font (11.0f, false));
    g.drawText (juce::String::fromUTF8 ("modelled electric piano  \xc2\xb7  warm keys"), juce::Rectangle<int> (84, 21, 200, 14),
                juce::Justification::left, true);

    g.setColour (kText);
    g.setFont (font (10.0f, false));
    g.drawText (cpuText (processor.cpuLoad.load()), juce::Rectangle<int> (w - 110, 12, 96, 12), juce::Justification::right, true);

    g.setColour (kDim);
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
        g.drawText (section.title,
                    juce::Rectangle<int> (area.getX() + 12, area.getY() + 5, juce::jmax (area.getWidth() - 24, 0),
                                          juce::jmin (juce::jmax (area.getHeight() - 10, 0), 14)),
                    juce::Justification::left, true);
    }
}

void VorlEditor::resized()
{
    auto a = juce::Rectangle<int> (14, 0, juce::jmax (getWidth() - 28, 0), getHeight());

    auto header = a.removeFromTop (50);
    header.removeFromLeft (280); // title and tagline
    header.removeFromRight (120); // CPU readout and meter
    auto strip = juce::Rectangle<int> (header.getX(), 10, header.getWidth(), juce::jmax (header.getHeight() - 20, 0));
    prevButton.setBounds (strip.removeFromLeft (28));
    strip.removeFromLeft (4);
    presetBox.setBounds (strip.removeFromLeft (220));
    strip.removeFromLeft (4);
    nextButton.setBounds (strip.removeFromLeft (28));
    strip.removeFromLeft (14);
    descLabel.setBounds (strip);

    keyboard.setBounds (a.removeFromBottom (78).reduced (0, 6));
    const float keyWidth = (float) keyboard.getWidth() / (float) whiteKeys;
    if (! juce::exactlyEqual (keyboard.getKeyWidth(), keyWidth))
        keyboard.setKeyWidth (keyWidth);

    view.setBounds (a.removeFromTop (150));
    a.removeFromTop (gap);

    const int rowHeight = (a.getHeight() - 20) / 3;
    layoutRow (a, { 0, 1 }, rowHeight);
    layoutRow (a, { 2, 3, 4 }, rowHeight);
    layoutRow (a, { 5, 6, 7 }, rowHeight);
}

void VorlEditor::layoutRow (juce::Rectangle<int>& area, std::initializer_list<int> sectionIndices, int rowHeight)
{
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
    inner.removeFromTop (16); // the title strip
    const int columnWidth = inner.getWidth() / juce::jmax ((int) section.knobs.size(), 1);

    for (auto* k : section.knobs)
    {
        auto column = inner.removeFromLeft (columnWidth).reduced (3, 0);
        k->label.setBounds (column.removeFromTop (15));

        const int w = column.getWidth(), h = column.getHeight();
        const int size = juce::jmin (h, w, 86);
        const int sliderWidth = juce::jmax (size, 62);
        k->slider.setBounds (column.getX() + (w - sliderWidth) / 2, column.getY() + (h - size) / 2, sliderWidth, size);
    }
}
