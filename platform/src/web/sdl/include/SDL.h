/*
 * SDL.h - the part of SDL 1.2's video interface that Kelvra uses, for the
 * browser: memory surfaces of 32-bit pixels, fills, blits with clipping and
 * colour keys, BMP loading, and a window that is the page's first canvas,
 * shown with one putImageData per update. Events come from the page.
 *
 * Every surface is 32 bits per pixel and opaque; per-surface alpha is not
 * blended (the intro sets its surfaces opaque).
 */
#ifndef KELVRA_WEB_SDL_H
#define KELVRA_WEB_SDL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t Uint8;
typedef uint16_t Uint16;
typedef uint32_t Uint32;
typedef int16_t Sint16;
typedef int32_t Sint32;

enum { SDL_INIT_VIDEO = 0x20 };

/* Surface flags. */
enum {
    SDL_SWSURFACE = 0,
    SDL_HWSURFACE = 0x1,
    SDL_SRCCOLORKEY = 0x1000,
    SDL_RLEACCEL = 0x4000,
    SDL_SRCALPHA = 0x10000
};
enum { SDL_ALPHA_OPAQUE = 255 };
enum { SDL_DISABLE = 0, SDL_ENABLE = 1, SDL_QUERY = -1 };

typedef struct SDL_Rect {
    Sint16 x, y;
    Uint16 w, h;
} SDL_Rect;

typedef struct SDL_PixelFormat {
    Uint8 BitsPerPixel;
    Uint8 BytesPerPixel;
    Uint8 Rshift, Gshift, Bshift, Ashift;
    Uint32 Rmask, Gmask, Bmask, Amask;
    Uint32 colorkey;
    Uint8 alpha;
} SDL_PixelFormat;

typedef struct SDL_Surface {
    Uint32 flags;
    SDL_PixelFormat *format;
    int w, h;
    Uint16 pitch;
    void *pixels;
    SDL_Rect clip_rect;
    int locked;
} SDL_Surface;

/* A file opened for reading; SDL_LoadBMP_RW may close it. */
typedef struct SDL_RWops SDL_RWops;

typedef struct SDL_version {
    Uint8 major, minor, patch;
} SDL_version;

/* Event types. */
enum {
    SDL_NOEVENT = 0,
    SDL_KEYDOWN = 2,
    SDL_KEYUP = 3,
    SDL_MOUSEMOTION = 4,
    SDL_MOUSEBUTTONDOWN = 5,
    SDL_MOUSEBUTTONUP = 6,
    SDL_QUIT = 12
};
enum { SDL_BUTTON_LEFT = 1, SDL_BUTTON_MIDDLE = 2, SDL_BUTTON_RIGHT = 3 };
#define SDL_BUTTON(X) (1u << ((X)-1))
#define SDL_BUTTON_LMASK SDL_BUTTON(SDL_BUTTON_LEFT)
#define SDL_BUTTON_MMASK SDL_BUTTON(SDL_BUTTON_MIDDLE)
#define SDL_BUTTON_RMASK SDL_BUTTON(SDL_BUTTON_RIGHT)

typedef struct SDL_KeyboardEvent {
    Uint8 type;
    Uint8 state;
    Uint32 key; /* the page's key code */
} SDL_KeyboardEvent;

typedef struct SDL_MouseButtonEvent {
    Uint8 type;
    Uint8 button;
    Uint8 state;
    Uint16 x, y;
} SDL_MouseButtonEvent;

typedef union SDL_Event {
    Uint8 type;
    SDL_KeyboardEvent key;
    SDL_MouseButtonEvent button;
} SDL_Event;

/* There is one video driver, "canvas", whatever SDL_VIDEODRIVER says. */
int SDL_Init(Uint32 flags);
void SDL_Quit(void);
char *SDL_GetError(void);
void SDL_SetError(const char *fmt, ...);
char *SDL_VideoDriverName(char *namebuf, int maxlen);
const SDL_version *SDL_Linked_Version(void);

SDL_Surface *SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags);
void SDL_UpdateRect(SDL_Surface *screen, Sint32 x, Sint32 y, Uint32 w, Uint32 h);
void SDL_WM_SetCaption(const char *title, const char *icon);
int SDL_ShowCursor(int toggle);

SDL_Surface *SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask, Uint32 Gmask,
                                  Uint32 Bmask, Uint32 Amask);
void SDL_FreeSurface(SDL_Surface *surface);
int SDL_LockSurface(SDL_Surface *surface);
void SDL_UnlockSurface(SDL_Surface *surface);
SDL_Surface *SDL_ConvertSurface(SDL_Surface *src, SDL_PixelFormat *fmt, Uint32 flags);
SDL_Surface *SDL_DisplayFormat(SDL_Surface *surface);
int SDL_SetColorKey(SDL_Surface *surface, Uint32 flag, Uint32 key);
int SDL_SetAlpha(SDL_Surface *surface, Uint32 flag, Uint8 alpha);
Uint32 SDL_MapRGB(const SDL_PixelFormat *format, Uint8 r, Uint8 g, Uint8 b);
void SDL_GetRGB(Uint32 pixel, const SDL_PixelFormat *format, Uint8 *r, Uint8 *g, Uint8 *b);

int SDL_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color);
int SDL_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect);
#define SDL_BlitSurface SDL_UpperBlit

SDL_RWops *SDL_RWFromFile(const char *file, const char *mode);
SDL_Surface *SDL_LoadBMP_RW(SDL_RWops *src, int freesrc);
#define SDL_LoadBMP(file) SDL_LoadBMP_RW(SDL_RWFromFile(file, "rb"), 1)

int SDL_PollEvent(SDL_Event *event);
Uint8 SDL_GetMouseState(int *x, int *y);

#ifdef __cplusplus
}
#endif

#endif
