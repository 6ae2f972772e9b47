/*
 * orv_sequencer.h - the sequencer (replayer/src/sequencer): the tick, rows,
 * positions and step effects, subsong starts, and the command hook the
 * dispatch of step effects and list commands reports to.
 */
#ifndef ORV_SEQUENCER_H
#define ORV_SEQUENCER_H

#include "orv_replay.h"

#ifdef __cplusplus
extern "C" {
#endif

void orv_reset_some_stuff(orv_tune *ht);
/* One tick. */
void orv_play_irq(orv_tune *ht);
/* orv_play_irq without the voices' orv_set_audio: rows, positions, song end
 * and every voice's per-tick update. */
void orv_play_course(orv_tune *ht);

void orv_process_step(orv_tune *ht, orv_voice *voice);
void orv_process_stepfx_1(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t FXParam);
void orv_process_stepfx_2(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t FXParam, int32_t *Note);
void orv_process_stepfx_3(orv_tune *ht, orv_voice *voice, int32_t FX, int32_t FXParam);

/* Where a command acts: a pass of the step processing, orv_process_step
 * itself (the note delay, which holds the whole step back), or a
 * performance-list entry. */
enum {
    ORV_PASS_1 = 1 << 0,  /* orv_process_stepfx_1, before the instrument start */
    ORV_PASS_2 = 1 << 1,  /* orv_process_stepfx_2, on the note */
    ORV_PASS_3 = 1 << 2,  /* orv_process_stepfx_3, after the note */
    ORV_IN_STEP = 1 << 3, /* orv_process_step */
    ORV_IN_PLIST = 1 << 4 /* orv_plist_command_parse */
};
/* Step effects are coded by their number 0x0..0xF, the sub-commands of
 * effect E as 0xE0 | sub-command (0xEC is the note cut). This gives the
 * places (ORV_PASS_ bits) the dispatch tables list for a code, 0 for a
 * command that does nothing. */
uint32_t orv_step_effect_passes(int32_t code);
/* Called with every command the dispatch runs, before it acts: its code,
 * where it acts (one ORV_PASS_ bit) and its parameter. The command acts
 * only if the hook returns true; a vetoed command does what an empty
 * column or list slot does. The duration scan of the player reports the
 * course's commands the same way. The hook belongs to the calling thread
 * and sees only the tunes it plays; null removes it, and without one every
 * command acts. For tests and tools that measure what a module uses and
 * what each command changes. */
typedef bool (*orv_command_hook)(void *context, int32_t code, uint32_t where, int32_t param);
void orv_set_command_hook(orv_command_hook hook, void *context);

#ifdef __cplusplus
}
#endif

#endif
