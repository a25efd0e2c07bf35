#pragma once
// Where the driver screen's panel, grid and bottom row stand, in twips.
// DriverForm is built from these places and the end-to-end tests click by
// them.
#include "widgets/Geometry.h"

namespace DriverFormLayout {

inline constexpr Place Panel{120, 120, 7815, 4575};
// On Panel.
inline constexpr Place DataGrid1{5280, 530, 2415, 3330};
inline constexpr Place Cmd_GetDate{240, 3360, 345, 315};
// The bottom row, right to left.
inline constexpr Place Cmd_Cancel{5280, 3960, 495, 495};
inline constexpr Place Cmd_New{4200, 3960, 975, 495};
inline constexpr Place Cmd_Edit{3000, 3960, 1095, 495};
inline constexpr Place Cmd_Del{1920, 3960, 975, 495};
inline constexpr Place Cmd_Save{840, 3960, 975, 495};
inline constexpr Place Cmd_back{120, 3960, 615, 495};

}  // namespace DriverFormLayout
