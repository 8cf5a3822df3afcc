#include "PluginProcessor.h"
#include "Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

struct Render
{
    std::vector<float> left, right;
};

// A held chord through the renderer, with one control set; everything else at its default.
Render renderChord (const std::vector<std::pair<std::string, float>>& settings)
{
    VorlProcessor processor;
    vr::Options options;
    for (const auto& [id, value] : settings)
        options.settings.emplace_back (id, std::to_string (value));
    std::string error;
    EXPECT_TRUE (vr::applySettings (processor, options, [] (const std::string&) {}, error)) << error;

    // Struck together, let go after half a second; the render runs a second.
    std::vector<vr::TimedEvent> events;
    for (int key : { 48, 60, 64, 67, 72 })
        events.push_back ({ 0, { 0x90, (uint8_t) key, 100 }, 3 });
    for (int key : { 48, 60, 64, 67, 72 })
        events.push_back ({ 24000, { 0x80, (uint8_t) key, 0 }, 3 });

    vr::RenderPlan plan;
    plan.lengthSamples = 48000;
    Render out;
    vr::RenderStats stats;
    vr::renderEvents (
        processor, events, plan,
        [&out] (const float* const* ch, int, int n) {
            out.left.insert (out.left.end(), ch[0], ch[0] + n);
            out.right.insert (out.right.end(), ch[1], ch[1] + n);
            return true;
        },
        {}, stats);
    EXPECT_TRUE (stats.allFinite);
    return out;
}

double energy (const std::vector<float>& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return sum;
}

double level (const Render& r) { return std::sqrt ((energy (r.left) + energy (r.right)) / (2.0 * (double) r.left.size())); }

// Share of the energy in the second difference: rises steeply with high-frequency content.
double brightness (const Render& r)
{
    std::vector<float> diff (r.left.size() - 2);
    for (size_t i = 2; i < r.left.size(); ++i)
        diff[i - 2] = r.left[i] - 2.0f * r.left[i - 1] + r.left[i - 2];
    return energy (diff) / energy (r.left);
}

// Energy below about 150 Hz relative to the whole: two one-pole low-passes, so that the chord's
// upper notes leak in at 12 dB an octave rather than 6.
double lowShare (const Render& r)
{
    std::vector<float> low (r.left.size());
    float first = 0.0f, second = 0.0f;
    const float c = 1.0f - std::exp (-6.2831853f * 150.0f / 48000.0f);
    for (size_t i = 0; i < r.left.size(); ++i)
    {
        first += c * (r.left[i] - first);
        low[i] = second += c * (first - second);
    }
    return energy (low) / energy (r.left);
}

// Side energy relative to mid energy.
double width (const Render& r)
{
    double mid = 0.0, side = 0.0;
    for (size_t i = 0; i < r.left.size(); ++i)
    {
        mid += std::pow (0.5 * (r.left[i] + r.right[i]), 2.0);
        side += std::pow (0.5 * (r.left[i] - r.right[i]), 2.0);
    }
    return side / mid;
}

// How much the level moves from one 10 ms window to the next, relative to the level.
double levelWobble (const Render& r)
{
    std::vector<double> windows;
    for (size_t start = 4800; start + 480 <= r.left.size(); start += 480)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + 480; ++i)
            sum += (double) r.left[i] * r.left[i];
        windows.push_back (std::sqrt (sum / 480.0));
    }
    double change = 0.0, total = 0.0;
    for (size_t i = 1; i < windows.size(); ++i)
    {
        change += std::abs (windows[i] - windows[i - 1]);
        total += windows[i];
    }
    return change / total;
}

// Relative difference between two renders.
double difference (const Render& a, const Render& b)
{
    std::vector<float> d (2 * a.left.size());
    for (size_t i = 0; i < a.left.size(); ++i)
    {
        d[2 * i] = a.left[i] - b.left[i];
        d[2 * i + 1] = a.right[i] - b.right[i];
    }
    return std::sqrt (energy (d) / (energy (a.left) + energy (a.right)));
}

struct ControlCase
{
    const char* id;
    float low, high;
    std::vector<std::pair<std::string, float>> context; // other controls the change needs to be heard
    std::function<double (const Render&)> measure;      // empty: the two renders differ markedly
    double minRatio;                                    // measure(high) / measure(low) must exceed this
};

TEST (StageControls, EveryEffectControlAudiblyChangesARenderedChord)
{
    const std::vector<ControlCase> cases = {
        { "drive", 0.0f, 1.0f, {}, brightness, 1.15 },
        { "bass", -12.0f, 12.0f, {}, lowShare, 3.0 },
        { "treble", -12.0f, 12.0f, {}, brightness, 1.3 },
        { "warmth", 1.0f, 0.0f, {}, brightness, 1.3 },
        { "phMix", 0.0f, 1.0f, { { "revMix", 0.0f } }, width, 5.0 }, // the two sweeps differ
        { "phRate", 0.05f, 4.0f, { { "phMix", 1.0f } }, {}, 0 },
        { "phFb", 0.0f, 1.0f, { { "phMix", 1.0f } }, {}, 0 },
        { "tremDepth", 0.0f, 1.0f, { { "tremStereo", 0.0f }, { "tremRate", 6.0f }, { "revMix", 0.0f } }, levelWobble, 1.5 },
        { "tremRate", 0.2f, 10.0f, { { "tremDepth", 1.0f }, { "tremStereo", 0.0f }, { "revMix", 0.0f } }, levelWobble, 1.5 },
        { "tremStereo", 0.0f, 1.0f, { { "tremDepth", 1.0f }, { "spread", 0.0f }, { "revMix", 0.0f } }, width, 10.0 },
        { "chMix", 0.0f, 1.0f, { { "revMix", 0.0f } }, width, 10.0 }, // quadrature delays widen
        { "chRate", 0.1f, 3.0f, { { "chMix", 1.0f } }, {}, 0 },
        { "chDepth", 0.0f, 1.0f, { { "chMix", 1.0f } }, {}, 0 },
        { "wow", 0.0f, 1.0f, {}, {}, 0 },
        { "age", 0.0f, 1.0f, {}, [] (const Render& r) { return 1.0 / brightness (r); }, 1.3 },
        { "tapeSat", 0.0f, 1.0f, {}, [] (const Render& r) { return 1.0 / level (r); }, 1.3 },
    };

    for (const auto& c : cases)
    {
        auto settingsFor = [&c] (float value) {
            auto s = c.context;
            s.emplace_back (c.id, value);
            return s;
        };
        const auto low = renderChord (settingsFor (c.low));
        const auto high = renderChord (settingsFor (c.high));

        EXPECT_GT (difference (low, high), 0.02) << c.id << " makes no audible difference";
        if (c.measure)
        {
            EXPECT_GT (c.measure (high) / c.measure (low), c.minRatio) << c.id;
        }
    }
}

TEST (StageControls, HissIsHeardOnceTheNotesHaveGone)
{
    auto tail = [] (float hiss) {
        const auto r = renderChord ({ { "hiss", hiss }, { "revMix", 0.0f } });
        return Render { { r.left.end() - 4800, r.left.end() }, { r.right.end() - 4800, r.right.end() } };
    };
    EXPECT_LT (level (tail (0.0f)), 1.0e-4);
    EXPECT_GT (level (tail (1.0f)), 1.0e-3);
}

} // namespace
