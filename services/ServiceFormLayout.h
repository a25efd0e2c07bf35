#pragma once
// Where the service list's grid and bottom bar stand, in twips. ServiceForm
// is built from these places and the end-to-end tests click by them.
#include "widgets/Geometry.h"

namespace ServiceFormLayout {

inline constexpr Place DataGrid1{120, 120, 7335, 4815};
// The bottom bar, right to left.
inline constexpr Place Cmd_refresh{6840, 5040, 615, 495};
inline constexpr Place Cmd_Edit{5640, 5040, 1095, 495};
inline constexpr Place Cmd_Del{4440, 5040, 1095, 495};
inline constexpr Place Cmd_End{2520, 5040, 1815, 495};
inline constexpr Place Cmd_back{120, 5040, 615, 495};

}  // namespace ServiceFormLayout
