#pragma once
// Where the service editor's controls stand, in twips. NewService is built
// from these places and the end-to-end tests click by them.
#include "widgets/Geometry.h"

namespace NewServiceLayout {

inline constexpr Place Client{0, 0, 5535, 2505};
inline constexpr int Left = 8160, Top = 6345;  // on the screen

inline constexpr Place Panel1{120, 120, 5295, 1335};  // the fields
// On Panel1.
inline constexpr Place Label1{4080, 240, 975, 255};
inline constexpr Place Text1{2880, 240, 1215, 315};  // subscriber code
inline constexpr Place Label2{2085, 240, 615, 255};
inline constexpr Place DataCombo1{240, 240, 1815, 330};  // driver
inline constexpr Place Label3{4200, 720, 855, 255};
inline constexpr Place Text2{2880, 720, 1215, 315};  // departure time
inline constexpr Place Label4{2160, 720, 495, 255};
inline constexpr Place Text3{600, 720, 1455, 315};  // date
inline constexpr Place Cmd_GetDate{240, 705, 345, 330};

inline constexpr Place Panel2{120, 1560, 5295, 855};  // the commands
// On Panel2.
inline constexpr Place Cmd_OK{240, 120, 1335, 615};
inline constexpr Place Cmd_Cancel{3720, 120, 1335, 615};

}  // namespace NewServiceLayout
