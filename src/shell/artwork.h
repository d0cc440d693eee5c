// The pictures carried in the executable: the splash (850 x 470, RGB) and the window icon.
#pragma once

#include <span>

namespace korvex {

std::span<const unsigned char> splash_png();
std::span<const unsigned char> icon_png();

}  // namespace korvex
