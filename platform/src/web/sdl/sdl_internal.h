/* State shared by the parts of the browser's SDL subset. */
#ifndef KELVRA_WEB_SDL_INTERNAL_H
#define KELVRA_WEB_SDL_INTERNAL_H

#include "SDL.h"

/* Sets the text SDL_GetError returns; always returns -1. */
int sdl_set_error(const char *text);

/* The 32-bit layout of the display: 0x00RRGGBB. */
void sdl_default_format(SDL_PixelFormat *format);

/* Pixel pointer of row y. */
static inline Uint32 *sdl_row(const SDL_Surface *s, int y)
{
    return (Uint32 *)((Uint8 *)s->pixels + (long)y * s->pitch);
}

/* Events from the page, queued until SDL_PollEvent takes them; also called
 * when the video part shuts down. */
void sdl_events_reset(void);

#endif
