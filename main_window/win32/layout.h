// Where Form1's controls stand: their rectangles in twips from the client area's top-left
// corner, and their size in pixels at a monitor's density (15 twips make one pixel at 96 dpi).
#pragma once

#include <array>
#include <string_view>

#include "win32_api.h"

namespace win32_window {

// Control ids; none is IDOK or IDCANCEL, which the dialog manager sends for Return and Escape.
enum ControlId : int {
  kDir1 = 101,
  kFile1,
  kDrive1,
  kDecouper,
  kJoindre,
  kLabel1,
  kCombo1,
};

struct ControlPlace {
  ControlId id;
  std::string_view name;
  RECT twips;  // left, top, right, bottom
};

// In the order they are created, which is the focus order (the label takes no focus and stands
// before the size box, so that screen readers name the box by it).
inline constexpr std::array<ControlPlace, 7> kPlaces = {{
    {kDir1, "Dir1", {720, 840, 720 + 1995, 840 + 1665}},
    {kFile1, "File1", {3480, 840, 3480 + 1995, 840 + 2040}},
    {kDrive1, "Drive1", {720, 2640, 720 + 2055, 2640 + 315}},
    {kDecouper, "Decouper", {3240, 240, 3240 + 2625, 240 + 495}},
    {kJoindre, "Joindre", {360, 240, 360 + 2625, 240 + 495}},
    {kLabel1, "Label1", {1080, 3240, 1080 + 1695, 3240 + 255}},
    {kCombo1, "Combo1", {2880, 3240, 2880 + 2415, 3240 + 315}},
}};

inline constexpr SIZE kClientTwips = {6030, 3765};
// The layout was drawn for texts of this size.
inline constexpr int kFontPoints = 8;
inline constexpr int kTwipsPerInch = 1440;

// A length in twips as pixels at dpi dots per inch, rounded to the nearest.
inline int Pixels(long twips, unsigned dpi) {
  return MulDiv(static_cast<int>(twips), static_cast<int>(dpi), kTwipsPerInch);
}
inline RECT Pixels(const RECT& twips, unsigned dpi) {
  return {Pixels(twips.left, dpi), Pixels(twips.top, dpi), Pixels(twips.right, dpi),
          Pixels(twips.bottom, dpi)};
}

}  // namespace win32_window
