// Writes an LV2 state directory that loads into Vorl the way a host restores a song or applies
// one of the plug-in's program presets, and prints the value every parameter must then have.
//   vorl-lv2-state --state BLOCK_FILE DIR     a saved state block, as the wrapper stores it
//   vorl-lv2-state --program N DIR            factory program N, as its LV2 preset selects it
// Output: one "ID VALUE" line per parameter, in plain units.
#include "PluginProcessor.h"

#include <cstdio>
#include <iostream>

namespace
{
constexpr const char* header = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                               "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                               "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                               "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                               "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";
} // namespace

int main (int argc, char** argv)
{
    const juce::String mode = argc == 4 ? argv[1] : "";
    if (mode != "--state" && mode != "--program")
    {
        std::cerr << "usage: vorl-lv2-state --state BLOCK_FILE DIR | --program N DIR\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto dir = cwd.getChildFile (argv[3]);
    const juce::String uri = JucePlugin_LV2URI;

    VorlProcessor expected;
    juce::String property;
    if (mode == "--state")
    {
        juce::MemoryBlock block;
        if (! cwd.getChildFile (argv[2]).loadFileAsData (block))
        {
            std::cerr << "vorl-lv2-state: cannot read " << argv[2] << "\n";
            return 1;
        }
        expected.setStateInformation (block.getData(), (int) block.getSize());
        // The wrapper keeps the block as a string in the framework's own base-64 form.
        property = "\t\t<" + uri + ":StateString> \"" + block.toBase64Encoding() + "\"\n";
    }
    else
    {
        const int program = juce::String (argv[2]).getIntValue();
        expected.setCurrentProgram (program);
        property = "\t\t<" + uri + ":Program> \"" + juce::String (program) + "\"^^xsd:int\n";
    }

    dir.createDirectory();
    const bool written = dir.getChildFile ("manifest.ttl").replaceWithText (
                             juce::String (header) + "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri
                             + "> ;\n\trdfs:seeAlso <state.ttl> .\n")
                         && dir.getChildFile ("state.ttl").replaceWithText (
                             juce::String (header) + "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri + "> ;\n\tstate:state [\n"
                             + property + "\t] .\n");
    if (! written)
    {
        std::cerr << "vorl-lv2-state: cannot write into " << dir.getFullPathName() << "\n";
        return 1;
    }

    for (const auto& spec : vl::parameterSpecs)
        std::printf ("%s %.9g\n", spec.id, (double) expected.parameters.getRawParameterValue (spec.id)->load());
    return 0;
}
