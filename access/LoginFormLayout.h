#pragma once
// Where the login screen's controls stand, in twips. LoginForm is built from
// these places and the end-to-end tests click by them.
#include "widgets/Geometry.h"

namespace LoginFormLayout {

inline constexpr Place Client{0, 0, 3735, 2535};  // centred on the screen
inline constexpr Place UpperPanel{120, 120, 3495, 1335};
inline constexpr int HintTop = 885;
inline constexpr Place LowerPanel{120, 1560, 3495, 855};
// On LowerPanel.
inline constexpr Place Cmd_OK{1680, 120, 1575, 615};
inline constexpr Place Cmd_Exit{240, 120, 1215, 615};

}  // namespace LoginFormLayout
