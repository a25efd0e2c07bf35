#pragma once
// A control's place on its parent in twips (15 to a pixel at 96 dpi), as the
// screens' layout headers give it. Plain numbers and no Qt type, so that the
// end-to-end tests click by the same tables the screens are built from.

struct Place {
  int left, top, width, height;

  constexpr int CentreX() const { return left + width / 2; }
  constexpr int CentreY() const { return top + height / 2; }
  // The same place as seen from the parent's parent, the parent standing at
  // outer on it (a control on a panel, as the window's client area has it).
  constexpr Place On(const Place& outer) const {
    return {outer.left + left, outer.top + top, width, height};
  }
};
