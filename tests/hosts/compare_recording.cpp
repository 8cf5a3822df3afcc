// Compares a host's recording of Vorl with the renderer's version of the same events: aligned at
// their first sound, the two must have the same level and the same loudness contour.
//   vorl-compare-recording RECORDING.wav REFERENCE.wav SECONDS
// Or checks that a recording of one played key sounds at that key's pitch:
//   vorl-compare-recording --pitch RECORDING.wav HERTZ
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>

namespace
{
juce::AudioBuffer<float> load (const juce::String& path, double& rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (path)));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

int onset (const juce::AudioBuffer<float>& audio, float threshold = 1.0e-4f)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            if (std::abs (audio.getSample (c, i)) > threshold)
                return i;
    return -1;
}

// RMS of each 20 ms window from `start`, over both channels.
std::vector<double> contour (const juce::AudioBuffer<float>& audio, int start, int length, int window)
{
    std::vector<double> levels;
    for (int w = start; w + window <= start + length && w + window <= audio.getNumSamples(); w += window)
    {
        double sum = 0.0;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = w; i < w + window; ++i)
                sum += (double) audio.getSample (c, i) * audio.getSample (c, i);
        levels.push_back (std::sqrt (sum / (window * audio.getNumChannels())));
    }
    return levels;
}
// Magnitude of one frequency in a Hann-windowed stretch of both channels' sum (Goertzel).
double magnitudeAt (const juce::AudioBuffer<float>& audio, int start, int length, double hertz, double rate)
{
    const double coefficient = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * hertz / rate);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (length - 1));
        double x = 0.0;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            x += audio.getSample (c, start + i);
        const double s0 = window * x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt (s1 * s1 + s2 * s2 - coefficient * s1 * s2);
}

// The strongest partial between 50 Hz and 2 kHz in the half second after the hammer's attack
// must be the expected fundamental.
int checkPitch (const char* path, double expected)
{
    double rate = 0.0;
    const auto recording = load (path, rate);
    // Relative to the peak, so the quiet tail of earlier notes does not count as the attack.
    const int start = recording.getNumSamples() > 0 ? onset (recording, 0.1f * recording.getMagnitude (0, recording.getNumSamples())) : -1;
    const int skip = (int) (0.05 * rate), length = (int) (0.5 * rate);
    if (start < 0 || start + skip + length > recording.getNumSamples())
    {
        std::cerr << "pitch: the recording is missing, silent or too short\n";
        return 1;
    }

    double strongest = 0.0, peak = 0.0;
    for (double hertz = 50.0; hertz <= 2000.0; hertz += 0.5)
    {
        const double magnitude = magnitudeAt (recording, start + skip, length, hertz, rate);
        if (magnitude > peak)
        {
            peak = magnitude;
            strongest = hertz;
        }
    }

    std::cout << "pitch: strongest partial " << strongest << " Hz, expected " << expected << " Hz\n";
    return std::abs (strongest - expected) <= 0.01 * expected ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && juce::String (argv[1]) == "--pitch")
        return checkPitch (argv[2], std::atof (argv[3]));

    if (argc != 4)
    {
        std::cerr << "usage: vorl-compare-recording RECORDING.wav REFERENCE.wav SECONDS\n"
                     "       vorl-compare-recording --pitch RECORDING.wav HERTZ\n";
        return 2;
    }
    double rateA = 0.0, rateB = 0.0;
    const auto recording = load (argv[1], rateA);
    const auto reference = load (argv[2], rateB);
    const int startA = onset (recording), startB = onset (reference);
    if (recording.getNumSamples() == 0 || reference.getNumSamples() == 0 || startA < 0 || startB < 0 || rateA != rateB)
    {
        std::cerr << "compare: a file is missing, silent, or at another rate\n";
        return 1;
    }

    const int length = (int) (std::atof (argv[3]) * rateA);
    const auto a = contour (recording, startA, length, (int) (0.02 * rateA));
    const auto b = contour (reference, startB, length, (int) (0.02 * rateA));
    const size_t n = std::min (a.size(), b.size());
    if (n < 10)
    {
        std::cerr << "compare: the recording is too short\n";
        return 1;
    }

    double energyA = 0, energyB = 0, cross = 0, meanA = 0, meanB = 0;
    for (size_t i = 0; i < n; ++i)
    {
        meanA += a[i] / (double) n;
        meanB += b[i] / (double) n;
    }
    for (size_t i = 0; i < n; ++i)
    {
        energyA += a[i] * a[i];
        energyB += b[i] * b[i];
        cross += (a[i] - meanA) * (b[i] - meanB);
    }
    double varA = 0, varB = 0;
    for (size_t i = 0; i < n; ++i)
    {
        varA += (a[i] - meanA) * (a[i] - meanA);
        varB += (b[i] - meanB) * (b[i] - meanB);
    }
    const double levelDifference = 10.0 * std::log10 (energyA / energyB);
    const double correlation = cross / std::sqrt (varA * varB);

    std::cout << "compare: level difference " << levelDifference << " dB, contour correlation " << correlation << "\n";
    return std::abs (levelDifference) < 1.0 && correlation > 0.95 ? 0 : 1;
}
