#pragma once
// Where the return-time entry's controls stand, in twips. EndForm is built
// from these places and the end-to-end tests click by them.
#include "widgets/Geometry.h"

namespace EndFormLayout {

inline constexpr Place Client{0, 0, 5310, 1200};
inline constexpr int Left = 225, Top = 480;  // on the screen

inline constexpr Place Panel1{120, 120, 5055, 975};
// On Panel1.
inline constexpr Place Label5{3720, 375, 1095, 255};
inline constexpr Place Text1{2640, 360, 1095, 315};  // return time
inline constexpr Place Cmd_GetTime{2265, 345, 345, 330};
inline constexpr Place Cmd_OK{240, 240, 735, 495};
inline constexpr Place Cmd_Cancel{1200, 240, 735, 495};

}  // namespace EndFormLayout
