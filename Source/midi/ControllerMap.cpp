/*
 * Keeps, for each controller number, the index of the parameter it moves in an array of atomics,
 * with none marking a free controller. Reads and changes go through parameterFor, assign and
 * forget, so an out-of-range controller reads as none and an out-of-range or unlearnable pairing
 * is ignored. take lets a pending learn claim the controller before it reports what the controller
 * moves.
 */
#include "midi/ControllerMap.h"

#include "params/ParameterSpecs.h"

namespace vl
{

namespace
{
bool isParameter (int parameter) noexcept { return parameter >= 0 && parameter < numParameters; }
bool isController (int controller) noexcept { return controller >= 0 && controller < ControllerMap::numControllers; }
// The ID is looked up on each call; if it were missing this gives -1, which assign ignores.
int defaultParameter() noexcept { return parameterIndex ("tremDepth"); }
} // namespace

ControllerMap::ControllerMap() noexcept
{
    resetToDefault();
}

bool ControllerMap::isLearnable (int controller) noexcept
{
    // Controller 0 and anything from 120 up fail the range test, and 32 and 64 are excluded by
    // number; the modulation wheel (1) passes.
    return controller > 0 && controller < 120 && controller != 32 && controller != 64;
}

void ControllerMap::clear() noexcept
{
    for (auto& entry : parameterOf)
        entry.store (none);
}

void ControllerMap::resetToDefault() noexcept
{
    clear();
    assign (modulationWheel, defaultParameter());
}

bool ControllerMap::isDefault() const noexcept
{
    for (int controller = 0; controller < numControllers; ++controller)
        if (parameterFor (controller) != (controller == modulationWheel ? defaultParameter() : none))
            return false;
    return true;
}

int ControllerMap::parameterFor (int controller) const noexcept
{
    return isController (controller) ? parameterOf[(size_t) controller].load() : none;
}

int ControllerMap::controllerFor (int parameter) const noexcept
{
    if (isParameter (parameter))
        for (int controller = 0; controller < numControllers; ++controller)
            if (parameterFor (controller) == parameter)
                return controller;
    return none;
}

void ControllerMap::assign (int controller, int parameter) noexcept
{
    if (! isLearnable (controller) || ! isParameter (parameter))
        return;

    // The parameter leaves any earlier controller first; this controller's own earlier parameter
    // is simply overwritten by the store.
    forget (parameter);
    parameterOf[(size_t) controller].store (parameter);
}

void ControllerMap::forget (int parameter) noexcept
{
    for (auto& entry : parameterOf)
    {
        int expected = parameter;
        // Only an entry still holding this parameter is cleared, so an entry another thread has
        // just changed is left alone.
        entry.compare_exchange_strong (expected, none);
    }
}

void ControllerMap::startLearning (int parameter) noexcept
{
    learning.store (isParameter (parameter) ? parameter : none);
}

void ControllerMap::cancelLearning() noexcept
{
    learning.store (none);
}

int ControllerMap::learningParameter() const noexcept
{
    return learning.load();
}

int ControllerMap::take (int controller) noexcept
{
    if (! isLearnable (controller))
        return none;

    // The exchange reads and clears the learning knob in one step, so of two messages racing here
    // only one can learn it.
    if (const int learner = learning.exchange (none); learner != none)
        assign (controller, learner);

    return parameterFor (controller);
}

} // namespace vl
