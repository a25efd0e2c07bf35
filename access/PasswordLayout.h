#pragma once
// Where the password box, its caption, hint and picture stand on the upper
// panel of both password screens, in twips. BuildPasswordControls places them
// so and the end-to-end tests click by them.
#include "widgets/Geometry.h"

// On the upper panel of either screen; the hint and the picture stand at the
// screen's own height (HintTop).
namespace PasswordLayout {

inline constexpr Place Text1{240, 360, 1815, 315};  // the password
inline constexpr Place Label1{2085, 360, 1095, 360};
inline constexpr int HintLeft = 810, HintWidth = 2295, HintHeight = 255;  // Label2
inline constexpr int ImageLeft = 3120, ImageSize = 240;                   // Image1

}  // namespace PasswordLayout
