/* Memory surfaces of 32-bit pixels: creation, formats, keys and locks. */
#include "sdl_internal.h"

#include <stdlib.h>
#include <string.h>

/* Creates and frees surfaces, and converts pixels between layouts by way of 8-bit red, green and
   blue. A surface owns its format and its pixel memory, so a key or alpha set on one does not
   touch another. The shifts are worked out once from the masks at creation; SDL_MapRGB and
   SDL_GetRGB rely on the two agreeing, and SDL_ConvertSurface is built on both. */
static Uint8 shift_of(Uint32 mask)
{
    Uint8 shift = 0;
    if (!mask)
        return 0;
    /* Ends because a zero mask has already returned; 0x0000FF00 takes 8 steps. */
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

void sdl_default_format(SDL_PixelFormat *format)
{
    memset(format, 0, sizeof *format);
    format->BitsPerPixel = 32;
    format->BytesPerPixel = 4;
    format->Rmask = 0x00FF0000u;
    format->Gmask = 0x0000FF00u;
    format->Bmask = 0x000000FFu;
    format->Rshift = 16;
    format->Gshift = 8;
    format->alpha = SDL_ALPHA_OPAQUE;
}

SDL_Surface *SDL_CreateRGBSurface(Uint32 flags, int width, int height, int depth, Uint32 Rmask, Uint32 Gmask,
                                  Uint32 Bmask, Uint32 Amask)
{
    if (depth != 32) {
        sdl_set_error("Only 32-bit surfaces are supported");
        return NULL;
    }
    if (width < 0 || height < 0 || width > 16384 || height > 16384) {
        sdl_set_error("Surface size out of range");
        return NULL;
    }
    SDL_Surface *s = calloc(1, sizeof *s);
    SDL_PixelFormat *f = calloc(1, sizeof *f);
    /* One spare pixel keeps the request above zero bytes for an empty surface, as calloc may
       return null for zero and that would pass for lack of memory. */
    void *pixels = calloc((size_t)width * (size_t)height + 1, 4);
    /* Tested together after all three requests; free ignores the ones that are null. */
    if (!s || !f || !pixels) {
        free(s);
        free(f);
        free(pixels);
        sdl_set_error("Out of memory");
        return NULL;
    }
    /* Four zero masks ask for the display's layout. */
    if (!Rmask && !Gmask && !Bmask && !Amask) {
        sdl_default_format(f);
    } else {
        f->BitsPerPixel = 32;
        f->BytesPerPixel = 4;
        f->Rmask = Rmask;
        f->Gmask = Gmask;
        f->Bmask = Bmask;
        f->Amask = Amask;
        f->Rshift = shift_of(Rmask);
        f->Gshift = shift_of(Gmask);
        f->Bshift = shift_of(Bmask);
        f->Ashift = shift_of(Amask);
        f->alpha = SDL_ALPHA_OPAQUE;
    }
    /* Other flags passed in are dropped: a colour key is switched on by SDL_SetColorKey, and
       SDL_SRCALPHA here follows from an alpha mask. */
    s->flags = flags & SDL_HWSURFACE;
    if (Amask)
        s->flags |= SDL_SRCALPHA;
    s->format = f;
    s->w = width;
    s->h = height;
    s->pitch = (Uint16)(4 * width);
    s->pixels = pixels;
    s->clip_rect.w = (Uint16)width;
    s->clip_rect.h = (Uint16)height;
    return s;
}

void SDL_FreeSurface(SDL_Surface *surface)
{
    if (!surface)
        return;
    free(surface->pixels);
    free(surface->format);
    free(surface);
}

/* Locking only counts, since the pixels are plain memory and can be reached at any time. */
int SDL_LockSurface(SDL_Surface *surface)
{
    ++surface->locked;
    return 0;
}

void SDL_UnlockSurface(SDL_Surface *surface)
{
    if (surface->locked > 0)
        --surface->locked;
}

Uint32 SDL_MapRGB(const SDL_PixelFormat *format, Uint8 r, Uint8 g, Uint8 b)
{
    /* Or-ing in the whole alpha mask makes the pixel opaque where the layout has alpha. In the
       default layout 1, 2, 3 gives 0x00010203. */
    return ((Uint32)r << format->Rshift) | ((Uint32)g << format->Gshift) | ((Uint32)b << format->Bshift) |
           format->Amask;
}

void SDL_GetRGB(Uint32 pixel, const SDL_PixelFormat *format, Uint8 *r, Uint8 *g, Uint8 *b)
{
    *r = (Uint8)((pixel & format->Rmask) >> format->Rshift);
    *g = (Uint8)((pixel & format->Gmask) >> format->Gshift);
    *b = (Uint8)((pixel & format->Bmask) >> format->Bshift);
}

int SDL_SetColorKey(SDL_Surface *surface, Uint32 flag, Uint32 key)
{
    if (!surface)
        return sdl_set_error("SDL_SetColorKey: passed a NULL surface");
    if (flag & SDL_SRCCOLORKEY) {
        surface->flags |= SDL_SRCCOLORKEY | (flag & SDL_RLEACCEL);
        /* The key is a pixel value in this surface's own layout, not an RGB triple. */
        surface->format->colorkey = key;
    } else {
        surface->flags &= ~(Uint32)(SDL_SRCCOLORKEY | SDL_RLEACCEL);
        surface->format->colorkey = 0;
    }
    return 0;
}

int SDL_SetAlpha(SDL_Surface *surface, Uint32 flag, Uint8 alpha)
{
    if (!surface)
        return sdl_set_error("SDL_SetAlpha: passed a NULL surface");
    /* Refused before anything changes. With the flag clear, any alpha is accepted and just stored. */
    if ((flag & SDL_SRCALPHA) && alpha != SDL_ALPHA_OPAQUE)
        return sdl_set_error("Blending is not supported");
    surface->flags &= ~(Uint32)SDL_SRCALPHA;
    surface->flags |= flag & SDL_SRCALPHA;
    surface->format->alpha = alpha;
    return 0;
}

/* Returns a new surface the caller must free; src is left as it was. Null comes back for a null
   argument or when creation fails. */
SDL_Surface *SDL_ConvertSurface(SDL_Surface *src, SDL_PixelFormat *fmt, Uint32 flags)
{
    if (!src || !fmt)
        return NULL;
    SDL_Surface *dst =
        SDL_CreateRGBSurface(flags, src->w, src->h, 32, fmt->Rmask, fmt->Gmask, fmt->Bmask, fmt->Amask);
    if (!dst)
        return NULL;
    for (int y = 0; y < src->h; ++y) {
        const Uint32 *from = sdl_row(src, y);
        Uint32 *to = sdl_row(dst, y);
        for (int x = 0; x < src->w; ++x) {
            Uint8 r, g, b;
            SDL_GetRGB(from[x], src->format, &r, &g, &b);
            to[x] = SDL_MapRGB(dst->format, r, g, b);
        }
    }
    /* The key has to be mapped like the pixels, or it would no longer match them: a red key
       0x00FF0000 becomes 0x000000FF in a layout with red in the low byte. */
    if (src->flags & SDL_SRCCOLORKEY) {
        Uint8 r, g, b;
        SDL_GetRGB(src->format->colorkey, src->format, &r, &g, &b);
        SDL_SetColorKey(dst, src->flags & (SDL_SRCCOLORKEY | SDL_RLEACCEL), SDL_MapRGB(dst->format, r, g, b));
    }
    return dst;
}
