// The stages of a voice's frame that live outside frame.cpp: square and
// filter modulation, the square rendering and the choice of wave sources.
#ifndef KELVRA_FRAME_STAGES_H
#define KELVRA_FRAME_STAGES_H

#include "orv_replay.h"

namespace frame_stage
{

void modulate_square(orv_voice *voice);
void modulate_filter(orv_voice *voice);
void render_square(orv_tune *ht, orv_voice *voice);
void select_ring_source(const orv_tune *ht, orv_voice *voice);
void select_wave_source(const orv_tune *ht, orv_voice *voice);

} // namespace frame_stage

#endif
