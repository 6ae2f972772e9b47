/* Start and stop, the window (the page's first canvas) and its display
 * surface. An update converts the surface's 0x00RRGGBB pixels to RGBA and
 * hands them to the canvas in one putImageData. */
#include "canvas.h"
#include "sdl_internal.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Keeps the library's one error text and one window. SDL_Init must find the canvas before
   SDL_SetVideoMode can create the display surface and its RGBA buffer, which are replaced and
   freed as a pair. Drawing goes to the surface alone; the page sees it once SDL_UpdateRect has
   converted a rectangle and presented it. SDL_Quit undoes all this, and a second call does
   nothing. */
static char error_text[256];
static int started;
static SDL_Surface *screen;
/* Same width and height as screen, 4 bytes a pixel, with no padding between rows. */
static Uint8 *rgba;
static int cursor_shown = 1;

int sdl_set_error(const char *text)
{
    /* Passing text through "%s" keeps a percent sign in it from being read as a format; longer
       texts are cut to 255 characters. */
    snprintf(error_text, sizeof error_text, "%s", text);
    return -1;
}

char *SDL_GetError(void)
{
    return error_text;
}

void SDL_SetError(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vsnprintf(error_text, sizeof error_text, fmt, args);
    va_end(args);
}

char *SDL_VideoDriverName(char *namebuf, int maxlen)
{
    if (!started || !namebuf || maxlen <= 0)
        return NULL;
    snprintf(namebuf, (size_t)maxlen, "canvas");
    return namebuf;
}

const SDL_version *SDL_Linked_Version(void)
{
    static const SDL_version version = {1, 2, 15};
    return &version;
}

int SDL_Init(Uint32 flags)
{
    if (flags & SDL_INIT_VIDEO) {
        if (kelvra_canvas_find() != 0)
            return sdl_set_error("No canvas on the page");
        started = 1;
    }
    return 0;
}

void SDL_Quit(void)
{
    if (!started)
        return;
    /* Still null if no mode was set, which SDL_FreeSurface accepts. */
    SDL_FreeSurface(screen);
    screen = NULL;
    free(rgba);
    rgba = NULL;
    sdl_events_reset();
    kelvra_canvas_close();
    started = 0;
}

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    if (!started) {
        sdl_set_error("Video subsystem has not been initialized");
        return NULL;
    }
    if ((bpp != 32 && bpp != 0) || width <= 0 || height <= 0) {
        sdl_set_error("Only 32-bit video modes are supported");
        return NULL;
    }
    SDL_Surface *s = SDL_CreateRGBSurface(flags, width, height, 32, 0, 0, 0, 0);
    Uint8 *buffer = malloc((size_t)width * (size_t)height * 4);
    /* The old surface and buffer are still in place here, so a failure frees just the new ones and
       screen stays valid. */
    if (!s || !buffer || kelvra_canvas_open(width, height) != 0) {
        SDL_FreeSurface(s);
        free(buffer);
        sdl_set_error("Couldn't set the video mode");
        return NULL;
    }
    /* Pointers from an earlier call are dead from here on. The returned surface belongs to this
       module, which frees it at the next mode change or SDL_Quit. */
    SDL_FreeSurface(screen);
    free(rgba);
    screen = s;
    rgba = buffer;
    return screen;
}

SDL_Surface *SDL_DisplayFormat(SDL_Surface *surface)
{
    if (!screen) {
        sdl_set_error("No video mode has been set");
        return NULL;
    }
    /* A null surface gets flags 0 and then null from SDL_ConvertSurface. */
    return SDL_ConvertSurface(surface, screen->format, surface ? surface->flags & SDL_HWSURFACE : 0);
}

void SDL_UpdateRect(SDL_Surface *s, Sint32 x, Sint32 y, Uint32 w, Uint32 h)
{
    if (!s || s != screen)
        return;
    /* Four zeros stand for the whole surface. */
    if (x == 0 && y == 0 && w == 0 && h == 0) {
        w = (Uint32)s->w;
        h = (Uint32)s->h;
    }
    /* A rectangle that sticks out is ignored, not clipped: on a 640-wide screen, x 600 with w 50
       shows nothing. */
    if (x < 0 || y < 0 || x + (Sint32)w > s->w || y + (Sint32)h > s->h)
        return;
    for (Uint32 r = 0; r < h; ++r) {
        const Uint32 *from = sdl_row(s, y + (Sint32)r) + x;
        /* At width 320, pixel (10, 2) starts at byte (2 * 320 + 10) * 4 = 2600. */
        Uint8 *to = rgba + ((size_t)(y + (Sint32)r) * (size_t)s->w + (size_t)x) * 4;
        for (Uint32 i = 0; i < w; ++i, to += 4) {
            const Uint32 p = from[i];
            to[0] = (Uint8)(p >> 16);
            to[1] = (Uint8)(p >> 8);
            to[2] = (Uint8)p;
            /* The surface's top byte is no alpha, so full opacity is written here. */
            to[3] = 255;
        }
    }
    kelvra_canvas_present(rgba, s->w, s->h, x, y, (int)w, (int)h);
}

void SDL_WM_SetCaption(const char *title, const char *icon)
{
    (void)icon;
    if (title)
        kelvra_canvas_title(title);
}

int SDL_ShowCursor(int toggle)
{
    const int was = cursor_shown;
    /* Any other value, such as SDL_QUERY, changes nothing and just reports the state. */
    if (toggle == SDL_ENABLE || toggle == SDL_DISABLE) {
        cursor_shown = toggle;
        kelvra_canvas_cursor(toggle);
    }
    return was;
}
