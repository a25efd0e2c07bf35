#pragma once
// Where the main window's panels, command buttons and search boxes stand, in
// twips. MainForm is built from these places and the end-to-end tests click
// by them.
#include "widgets/Geometry.h"

namespace MainFormLayout {

inline constexpr Place Client{0, 0, 9150, 6975};

inline constexpr Place CommandColumn{6960, 0, 2175, 6975};
// On CommandColumn: Button1 at the top, each next button CommandStep lower.
inline constexpr Place Button1{120, 120, 1935, 735};
inline constexpr int CommandStep = 840;
// The place of the command button index (0 for Button1 ... 7 for Button8).
constexpr Place Command(int index) {
  return {Button1.left, Button1.top + CommandStep * index, Button1.width, Button1.height};
}

inline constexpr Place SearchBar{0, 6120, 6975, 855};
// On SearchBar.
inline constexpr Place Text1{4395, 240, 1095, 375};  // subscriber code
inline constexpr Place Text2{1395, 240, 1575, 375};  // subscriber name

}  // namespace MainFormLayout
