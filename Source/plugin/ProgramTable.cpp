#include "plugin/ProgramTable.h"

#include "presets/Presets.h"

#include <algorithm>

namespace vl
{

ProgramTable::ProgramTable (const ToNormalised& toNormalised, const ToPlain& toPlain)
    : numPrograms ((int) std::min (presets().size(), (size_t) maxPrograms)),
      outputParameter (parameterIndex ("output"))
{
    for (int program = 0; program < numPrograms; ++program)
    {
        auto& normalisedOf = normalisedValues[(size_t) program];
        for (int i = 0; i < numParameters; ++i)
            normalisedOf[(size_t) i] = toNormalised (i, parameterSpecs[(size_t) i].defaultValue);

        // In the preset's order: an ID listed twice keeps its last value, one without a
        // parameter is skipped.
        for (const auto& [id, value] : presets()[(size_t) program].values)
            if (const int i = parameterIndex (id); i >= 0)
                normalisedOf[(size_t) i] = toNormalised (i, value);

        for (int i = 0; i < numParameters; ++i)
            plainValues[(size_t) program][(size_t) i] = toPlain (i, normalisedOf[(size_t) i]);
    }
}

} // namespace vl
