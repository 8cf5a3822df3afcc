#pragma once

namespace sn
{

// Eight-line feedback-delay-network room reverb.
class SornEngine
{
public:
    // Settings the owner writes between calls. When it changes one that shapes the room it sets
    // needsRebuild; width and mix act from the next call without a rebuild.
    float sampleRate = 48000.0f;
    float size = 0.5f;
    float decay = 2.0f;
    float predelayMs = 0.0f;
    float diffusion = 0.0f;
    float earlyLevel = 0.0f;
    float hfRatio = 1.0f;
    float lfRatio = 1.0f;
    float lowCutHz = 10.0f;
    float highCutHz = 20000.0f;
    float modDepth = 0.0f;
    float modRate = 0.0f;
    float width = 1.0f;
    float mix = 0.0f;
    bool needsRebuild = true;

    void prepare (float newSampleRate);

    // Carries out a pending rebuild, then reverberates the stretch in place.
    void process (float* left, float* right, int numSamples) noexcept;

private:
    void rebuild() noexcept;
};

} // namespace sn
