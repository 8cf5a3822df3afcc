/*
 * Saves a ControllerMap's controller-to-parameter pairs as CC children of one CONTROLLERS element,
 * and restores them. writeControllers appends the element only for a map that is not the default.
 * readControllers removes every such element from the state, has readPairs validate the first one
 * it meets, and either assigns its pairs or falls back to the default map.
 */
#include "state/ControllerState.h"

#include "params/ParameterSpecs.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace vl
{

namespace
{
const juce::Identifier ccTag ("CC"), numberAttribute ("number"), idAttribute ("id");

// Every pairing the element names, or nothing when any part of it is wrong.
std::optional<std::vector<std::pair<int, int>>> readPairs (const juce::ValueTree& element)
{
    std::vector<std::pair<int, int>> pairs;
    std::array<bool, ControllerMap::numControllers> controllerSeen {};
    std::array<bool, numParameters> parameterSeen {};

    for (const auto& child : element)
    {
        const auto number = child.getProperty (numberAttribute).toString();
        const auto id = child.getProperty (idAttribute).toString();
        // A limit of three digits keeps getIntValue from overflowing; a child of any other type
        // makes the whole element unreadable.
        if (! child.hasType (ccTag) || number.isEmpty() || number.length() > 3 || ! number.containsOnly ("0123456789"))
            return std::nullopt;

        const int controller = number.getIntValue();
        const int parameter = parameterIndex (id.toRawUTF8());
        // By short-circuit order, the seen arrays are indexed only after the learnable check and
        // parameter >= 0 have passed.
        if (! ControllerMap::isLearnable (controller) || parameter < 0 || controllerSeen[(size_t) controller]
            || parameterSeen[(size_t) parameter])
            return std::nullopt;

        // Marking both sides rejects a controller or a parameter that is named twice.
        controllerSeen[(size_t) controller] = parameterSeen[(size_t) parameter] = true;
        pairs.emplace_back (controller, parameter);
    }
    return pairs;
}
} // namespace

void writeControllers (const ControllerMap& map, juce::ValueTree& state)
{
    // A default map writes nothing at all.
    if (map.isDefault())
        return;

    juce::ValueTree element (controllersTag);
    for (int controller = 0; controller < ControllerMap::numControllers; ++controller)
        if (const int parameter = map.parameterFor (controller); parameter != ControllerMap::none)
            element.appendChild (juce::ValueTree (ccTag, { { numberAttribute, controller },
                                                          { idAttribute, parameterSpecs[(size_t) parameter].id } }),
                                 nullptr);
    state.appendChild (element, nullptr);
}

void readControllers (juce::ValueTree& state, ControllerMap& map)
{
    std::optional<std::vector<std::pair<int, int>>> pairs;
    int elementsSeen = 0;
    // Walking backwards lets removeChild drop an element without shifting children not yet
    // visited.
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);
        if (! child.hasType (controllersTag))
            continue;
        // Two elements are as unreadable as one broken one.
        pairs = ++elementsSeen == 1 ? readPairs (child) : std::nullopt;
        // Every CONTROLLERS element is removed, so none stays in the tree for later readers.
        state.removeChild (i, nullptr);
    }

    // An empty but valid element clears the map and assigns nothing, which differs from the
    // default.
    map.clear();
    if (! pairs)
    {
        map.resetToDefault();
        return;
    }
    for (const auto& [controller, parameter] : *pairs)
        map.assign (controller, parameter);
}

} // namespace vl
