#pragma once

#include <cstdint>

namespace vl
{

// One per-note value moving toward where its controller last put it: in a straight line over a
// glide's chunks, landing on the target exactly, so a value that jumps is heard without zipper.
struct ExpressionGlide
{
    float value = 0.0f, target = 0.0f, step = 0.0f;
    int32_t chunksLeft = 0;

    void snapTo (float newValue) noexcept
    {
        value = target = newValue;
        step = 0.0f;
        chunksLeft = 0;
    }

    void glideTo (float newTarget, int32_t chunks) noexcept
    {
        target = newTarget;
        chunksLeft = newTarget == value ? 0 : chunks;
        step = (newTarget - value) / (float) chunks;
    }

    bool isMoving() const noexcept { return chunksLeft > 0; }

    void advance() noexcept
    {
        --chunksLeft;
        value = chunksLeft > 0 ? value + step : target;
    }
};

// What a player does to one note after striking it: bend it, press it, move along it. Each
// value is neutral until a controller moves it (a bend of 0, no pressure, the timbre where it
// was at the strike) and then leaves the voice's sound exactly as it would be without it.
struct NoteExpression
{
    static constexpr float centreTimbre = 64.0f / 127.0f;

    ExpressionGlide bend;     // semitones added to the note's pitch
    ExpressionGlide pressure; // 0..1: raises the pickup's bark toward its full amount
    ExpressionGlide timbre;   // the timbre controller's distance from where it stood at the strike

    float timbreAtStrike = centreTimbre;
    float bellGain = 1.0f; // what the timbre makes of the bell partial's level
    int32_t glideChunks = 30;

    // The glide's length in chunks of `chunkSize` samples at the rate: ParamGlide's time.
    void prepare (float sampleRate, int chunkSize) noexcept;

    // Every value neutral at once, for a new note.
    void reset() noexcept;

    // Starts the note where its channel's controllers stand, without a glide.
    void strike (float bendSemitones, float pressureAmount, float channelTimbre) noexcept;

    // New targets from the note's controllers.
    void bendTo (float semitones) noexcept { bend.glideTo (semitones, glideChunks); }
    void pressTo (float amount) noexcept { pressure.glideTo (amount, glideChunks); }
    void timbreTo (float channelTimbre) noexcept { timbre.glideTo (channelTimbre - timbreAtStrike, glideChunks); }

    // Every value back to neutral, in a glide.
    void glideToNeutral() noexcept;

    // Moves the values on by a chunk: once per chunk, before the chunk reads them.
    void advance() noexcept
    {
        if (bend.isMoving())
            bend.advance();
        if (pressure.isMoving())
            pressure.advance();
        if (timbre.isMoving())
        {
            timbre.advance();
            updateBellGain();
        }
    }

private:
    void updateBellGain() noexcept;
};

} // namespace vl
