// The pictures the intro should show, built from the generated images and
// the rules of each layer, independently of the intro's drawing code.
#pragma once

#include <cstdint>
#include <vector>

// Picture n (from 0) of a run from the start with no key pressed, as
// 0xRRGGBB pixels, 640 to a row.
std::vector<uint32_t> expected_intro_picture(int n);
