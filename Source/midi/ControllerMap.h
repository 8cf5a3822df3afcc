#pragma once

#include <array>
#include <atomic>

namespace vl
{

// Which MIDI controller moves which parameter, and the knob waiting to learn one. Each controller
// moves at most one parameter and each parameter follows at most one controller, so learning a
// controller again moves it. The editor changes the map on the message thread while the audio
// thread reads it and learns: every entry is atomic, and nothing here allocates or locks.
class ControllerMap
{
public:
    static constexpr int none = -1;
    static constexpr int numControllers = 128;
    static constexpr int modulationWheel = 1;

    ControllerMap() noexcept;

    // Bank select (0, 32), the pedal (64) and the channel mode messages (120 to 127) keep their
    // meaning and are never learned.
    static bool isLearnable (int controller) noexcept;

    // Out of the box the modulation wheel moves Tremolo Depth.
    void resetToDefault() noexcept;
    bool isDefault() const noexcept;
    void clear() noexcept;

    int parameterFor (int controller) const noexcept;
    int controllerFor (int parameter) const noexcept;

    // Maps a learnable controller to a parameter, taking each from any earlier pairing.
    void assign (int controller, int parameter) noexcept;
    void forget (int parameter) noexcept;

    // The next learnable controller message that arrives takes this parameter.
    void startLearning (int parameter) noexcept;
    void cancelLearning() noexcept;
    int learningParameter() const noexcept;

    // Audio thread, for each controller message: the parameter it moves, or none. A knob that
    // waits to learn takes the controller first.
    int take (int controller) noexcept;

private:
    std::array<std::atomic<int>, numControllers> parameterOf;
    std::atomic<int> learning { none };
};

} // namespace vl
