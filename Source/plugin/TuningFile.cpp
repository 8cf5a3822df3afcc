/*
 * Reads a tuning file's text after checking, in order, that it exists, is no larger than
 * maxTuningFileBytes and loads; the first failed check sets reason.
 */
#include "plugin/TuningFile.h"

#include "tuning/TuningFiles.h"

namespace vl
{

std::optional<std::string> readTuningFile (const juce::File& file, juce::String& reason)
{
    if (! file.existsAsFile())
    {
        reason = "there is no such file";
        return std::nullopt;
    }
    // The size is checked before loading, so an oversized file is never read into memory.
    if (file.getSize() > maxTuningFileBytes)
    {
        reason = "the file is larger than any scale or mapping (" + juce::String (maxTuningFileBytes / 1024) + " KB at most)";
        return std::nullopt;
    }
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        reason = "the file cannot be read";
        return std::nullopt;
    }
    return bytes.toString().toStdString();
}

} // namespace vl
