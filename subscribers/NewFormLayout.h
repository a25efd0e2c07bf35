#pragma once
// Where the subscriber editor's controls stand, in twips. NewForm is built
// from these places and the end-to-end tests click by them.
#include "widgets/Geometry.h"

namespace NewFormLayout {

inline constexpr Place Client{0, 0, 5895, 3270};
inline constexpr int Left = 8925, Top = 7365;  // on the screen

inline constexpr Place Panel{0, 0, 5895, 3255};
// On Panel (which covers the client area from its corner).
inline constexpr Place Label1{4410, 255, 975, 255};
inline constexpr Place Text1{2855, 240, 1575, 315};  // code, shown only
inline constexpr Place Label2{5055, 975, 375, 255};
inline constexpr Place Text2{2855, 960, 2055, 315};  // name
inline constexpr Place Label4{4935, 1455, 495, 255};
inline constexpr Place Text3{2855, 1440, 2055, 315};  // telephone
inline constexpr Place Label3{4935, 1920, 495, 255};
inline constexpr Place Text4{215, 1920, 4695, 315};  // address
inline constexpr Place Cmd_OK{210, 2520, 1335, 615};
inline constexpr Place Cmd_Cancel{4290, 2520, 1335, 615};
inline constexpr Place Image1{5490, 255, 240, 240};
inline constexpr Place Image5{5490, 990, 240, 240};
inline constexpr Place Image3{5490, 1470, 240, 240};
inline constexpr Place Image4{5490, 1950, 240, 240};

}  // namespace NewFormLayout
