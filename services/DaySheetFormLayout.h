#pragma once
// Where the day's sheet's controls stand, in twips. DaySheetForm is built
// from these places and the end-to-end tests click by them.
#include "widgets/Geometry.h"

namespace DaySheetFormLayout {

inline constexpr int kClientWidth = 9000, kClientHeight = 8160;
inline constexpr Place Label1{7920, 150, 960, 315};
inline constexpr Place Text1{6480, 150, 1335, 315};
inline constexpr Place Cmd_Show{5040, 120, 1335, 375};
inline constexpr Place DataGrid1{120, 600, 8760, 3600};
inline constexpr Place Label2{120, 600, 8760, 375};
inline constexpr Place Chart1{120, 4320, 8760, 2700};
inline constexpr Place Label3{120, 7020, 8760, 315};
// The bottom bar, right to left.
inline constexpr Place Cmd_Preview{6840, 7500, 2040, 495};
inline constexpr Place Cmd_Pdf{5280, 7500, 1455, 495};
inline constexpr Place Cmd_Csv{3720, 7500, 1455, 495};
inline constexpr Place Cmd_back{120, 7500, 615, 495};

}  // namespace DaySheetFormLayout
