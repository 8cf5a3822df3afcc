/*
 * Paints the row of vorls each frame from the processor's per-key levels and the millisecond
 * clock, and chooses the status line under them. paint draws the background, rail and base, then
 * for each vorl a glow, a bent body and a pickup, then the status text. statusText shows the
 * message set by showMessage until it expires or clearMessage empties it; otherwise it shows the
 * count from ringingStatus.
 */
#include "ui/VorlView.h"

#include "PluginProcessor.h"
#include "ui/Palette.h"

namespace vlui
{

namespace
{
constexpr int firstKey = 36, numVorls = 61;
constexpr float ringingLevel = 0.002f;

const juce::Colour backgroundTop { 0xff2a1d15 }, backgroundBottom { 0xff120d0a };
const juce::Colour railColour { 0xff8a7a6a }, baseColour { 0xff4a3b30 }, pickupColour { 0xff5a4a3e };
const juce::Colour quietVorl { 0x8cb8ab9c };
} // namespace

// Counts every key level above ringingLevel across all 128 keys, not only the 61 drawn; three such
// keys give "3 vorls ringing".
juce::String ringingStatus (const std::array<std::atomic<float>, 128>& keyLevels)
{
    int ringing = 0;
    for (const auto& level : keyLevels)
        ringing += level.load() > ringingLevel;

    if (ringing == 0)
        return "play a chord";
    return juce::String (ringing) + (ringing == 1 ? " vorl ringing" : " vorls ringing");
}

// The vertical gradient, drawn as one solid line per pixel row: the same picture as a gradient
// fill at a fraction of the cost, which matters 30 times a second. Only the rows that hold the
// rounded corners go through the frame's clip; between them the frame covers whole rows.
static void paintBackground (juce::Graphics& g, int w, int h)
{
    constexpr int cornerSize = 10;
    const auto fillRows = [&g, w, h] (int from, int to)
    {
        for (int y = from; y < to; ++y)
        {
            g.setColour (backgroundTop.interpolatedWith (backgroundBottom, ((float) y + 0.5f) / (float) h));
            g.fillRect (0, y, w, 1);
        }
    };

    // With h = 150, the plain rows are 10 to 139 and only rows 0 to 9 and 140 to 149 go through
    // the clip; at h of 20 or less the two bounds meet, and the corner passes cover every row.
    const int firstPlainRow = juce::jmin (cornerSize, h);
    const int endOfPlainRows = juce::jmax (firstPlainRow, h - cornerSize);
    fillRows (firstPlainRow, endOfPlainRows);

    // The saved state restores the clip when the function returns, so the rounded frame does not
    // clip what paint draws after the background.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path frame;
    frame.addRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, (float) cornerSize);
    g.reduceClipRegion (frame);
    fillRows (0, firstPlainRow);
    fillRows (endOfPlainRows, h);
}

VorlView::VorlView (VorlProcessor& p) : processor (p) {}
VorlView::~VorlView() = default;

void VorlView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float innerWidth = juce::jmax (w - 36.0f, 0.0f);
    const float innerHeight = juce::jmax (h - 28.0f, 0.0f);
    const float pitch = innerWidth / (float) numVorls;
    const float seconds = (float) (juce::Time::getMillisecondCounter() % 100000) * 0.001f;

    paintBackground (g, getWidth(), getHeight());
    g.setColour (railColour);
    g.fillRoundedRectangle (18.0f, 14.0f, innerWidth, 6.0f, 3.0f);
    g.setColour (baseColour);
    g.fillRoundedRectangle (18.0f, innerHeight - 2.0f, innerWidth, 10.0f, 3.0f);

    for (int i = 0; i < numVorls; ++i)
    {
        // A level of 0.5 gives t = 0.8, and any level from 0.625 up gives the full 1.
        const float t = juce::jlimit (0.0f, 1.0f, 1.6f * processor.keyLevels[(size_t) (firstKey + i)].load());
        const bool ringing = t > 0.01f;
        const float x = 18.0f + pitch * ((float) i + 0.5f);
        const float f = (float) i / 60.0f;
        // Low keys hang longer: with innerHeight 122, the first tip is at y 116 and the last at
        // about 63.
        const float tipY = 20.0f + (innerHeight - 26.0f) * (1.0f - 0.55f * f);

        // Higher keys are shorter and swing faster; each key starts a radian on from its neighbour.
        const float swing = std::sin (seconds * (18.0f + 30.0f * f) + (float) i);
        const float d = swing * pitch * t * 0.45f;

        if (ringing)
        {
            g.setColour (kAmber.withAlpha ((juce::uint8) juce::roundToInt (t * 0.18f * 255.0f)));
            g.fillEllipse (x - 1.4f * pitch, tipY - 1.4f * pitch, 2.8f * pitch, 2.8f * pitch);
        }

        const auto colour = ringing ? kCream.interpolatedWith (kAmber, t) : quietVorl;
        juce::Path body;
        body.startNewSubPath (x, 20.0f);
        // The control point sits halfway down but only 0.3 of the way out, so the body stays near
        // straight at the top and bends towards the swung tip.
        body.quadraticTo (x + 0.3f * d, (tipY + 20.0f) / 2.0f, x + d, tipY);
        g.setColour (colour);
        g.strokePath (body, juce::PathStrokeType (ringing ? 1.8f : 1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        g.fillEllipse (x + d - 2.0f, tipY - 2.0f, 4.0f, 4.0f);

        g.setColour (pickupColour);
        g.fillRect (x - 2.5f, innerHeight - 8.0f, 5.0f, 6.0f);
    }

    const float statusHeight = juce::jmin (innerHeight, 14.0f);
    g.setColour (kText);
    g.setFont (font (11.0f, false));
    g.drawText (statusText(),
                juce::Rectangle<float> (18.0f, innerHeight - statusHeight + 26.0f, innerWidth, statusHeight),
                juce::Justification::right);
}

void VorlView::showMessage (const juce::String& text, int forMilliseconds)
{
    message = text;
    // Zero means "until cleared", so a deadline that lands on zero when the 32-bit counter wraps
    // is moved to 1.
    messageEnds = forMilliseconds > 0 ? juce::jmax (1u, juce::Time::getMillisecondCounter() + (juce::uint32) forMilliseconds) : 0;
    repaint();
}

void VorlView::clearMessage()
{
    message.clear();
    repaint();
}

juce::String VorlView::statusText() const
{
    // The signed difference stays right across the counter's wrap, so a deadline just past the
    // wrap still reads as in the future.
    const bool expired = messageEnds != 0 && (juce::int32) (juce::Time::getMillisecondCounter() - messageEnds) >= 0;
    return message.isEmpty() || expired ? ringingStatus (processor.keyLevels) : message;
}

} // namespace vlui
