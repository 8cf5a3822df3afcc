#pragma once

#include <array>

namespace vl
{

// The editor's sizes, in percent of its designed size.
inline constexpr std::array<int, 6> zoomChoices { 75, 100, 125, 150, 175, 200 };
inline constexpr int defaultZoom = 100;

bool isZoomChoice (int percent);

// The user's choices that outlive any one song, in settings.xml in the config folder: read
// whenever an editor opens, written when the user changes one. A missing or unreadable file, or
// a value that is not one of the choices, reads as the default.
int loadZoomPercent();
void saveZoomPercent (int percent);

} // namespace vl
