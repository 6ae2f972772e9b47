// The stages of a voice's per-tick update that live outside frame.cpp: square and
// filter modulation, the square rendering and the choice of wave sources.
#pragma once

#include "orv_replay.h"

namespace orv
{

void modulate_square(orv_voice *voice);
void modulate_filter(orv_voice *voice);
void render_square(orv_tune *ht, orv_voice *voice);
void select_ring_source(const orv_tune *ht, orv_voice *voice);
void select_wave_source(const orv_tune *ht, orv_voice *voice);

} // namespace orv
