#pragma once

#include "tuning/KeyTuning.h"

#include <optional>
#include <string>

namespace vl
{

// A tuning as a song keeps it: the text of a .scl scale and of a .kbm keyboard mapping, each
// empty for the default (twelve equal steps to the octave; key 60 plays the first degree and key
// 69 sounds 440 Hz). The text travels with the song, so it plays the same on another machine.
struct TuningFiles
{
    std::string scaleText;
    std::string mappingText;

    bool isEqualTemperament() const noexcept { return scaleText.empty() && mappingText.empty(); }
    bool operator== (const TuningFiles& other) const noexcept
    {
        return scaleText == other.scaleText && mappingText == other.mappingText;
    }
};

// Beyond any real scale or mapping file, so a wrong choice of file is refused before it is read.
inline constexpr long long maxTuningFileBytes = 256 * 1024;

// The key table the files make: equal temperament itself (every offset exactly 0) when both are
// empty. Nothing, with the reason in plain words, when either is not valid or they do not fit.
std::optional<KeyTuning> buildKeyTuning (const TuningFiles& files, std::string& error);

// A short name for the tuning: the scale's description (or its note count when it has none), and
// the mapping's reference when only a mapping is loaded. Empty for equal temperament.
std::string tuningName (const TuningFiles& files);

} // namespace vl
