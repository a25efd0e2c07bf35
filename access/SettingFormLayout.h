#pragma once
// Where the password settings screen's controls stand, in twips. SettingForm
// is built from these places and the end-to-end tests click by them.
#include "widgets/Geometry.h"

namespace SettingFormLayout {

inline constexpr Place Client{0, 0, 3735, 2775};
inline constexpr Place Check1{1800, 120, 1815, 255};
inline constexpr Place UpperPanel{120, 360, 3495, 1455};
inline constexpr int HintTop = 1005;
inline constexpr Place LowerPanel{120, 1920, 3495, 735};
// On LowerPanel.
inline constexpr Place Cmd_Cancel{2520, 120, 735, 495};
inline constexpr Place Cmd_OK{240, 120, 735, 495};

}  // namespace SettingFormLayout
