/* Rectangle fills and blits, clipped as SDL 1.2 clips them: the source
 * rectangle to the source surface (moving the destination along when it
 * starts at negative coordinates), then the result to the destination's
 * clip rectangle. Colour-keyed source pixels are skipped. */
#include "sdl_internal.h"

#include <string.h>

/* Fills and copies rectangles of 32-bit pixels after trimming them to what both surfaces can hold.
   Both entry points refuse locked surfaces and write the trimmed rectangle back into the caller's
   dstrect, so a caller that reuses it must set it again. SDL_UpperBlit does all the clipping, and
   copy_pixels trusts its numbers without checking bounds. */
int SDL_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color)
{
    if (!dst)
        return sdl_set_error("SDL_FillRect: passed a NULL surface");
    const SDL_Rect *clip = &dst->clip_rect;
    int x0 = clip->x, y0 = clip->y, x1 = clip->x + clip->w, y1 = clip->y + clip->h;
    if (dstrect) {
        if (dstrect->x > x0)
            x0 = dstrect->x;
        if (dstrect->y > y0)
            y0 = dstrect->y;
        if (dstrect->x + dstrect->w < x1)
            x1 = dstrect->x + dstrect->w;
        if (dstrect->y + dstrect->h < y1)
            y1 = dstrect->y + dstrect->h;
        /* A rectangle outside the clip would give a negative size, which wraps in Uint16. With a
           clip of 0..100 and x 120, w 10, x0 is 120 and x1 100, so x1 becomes 120 and the width 0. */
        if (x1 < x0)
            x1 = x0;
        if (y1 < y0)
            y1 = y0;
        dstrect->x = (Sint16)x0;
        dstrect->y = (Sint16)y0;
        dstrect->w = (Uint16)(x1 - x0);
        dstrect->h = (Uint16)(y1 - y0);
    }
    if (dst->locked)
        return sdl_set_error("Surfaces must not be locked during fill");
    for (int y = y0; y < y1; ++y) {
        Uint32 *row = sdl_row(dst, y);
        for (int x = x0; x < x1; ++x)
            row[x] = color;
    }
    return 0;
}

static void copy_pixels(const SDL_Surface *src, int sx, int sy, SDL_Surface *dst, int dx, int dy, int w,
                        int h)
{
    const int keyed = (src->flags & SDL_SRCCOLORKEY) != 0;
    const Uint32 key = src->format->colorkey;
    for (int j = 0; j < h; ++j) {
        const Uint32 *from = sdl_row(src, sy + j) + sx;
        Uint32 *to = sdl_row(dst, dy + j) + dx;
        if (!keyed) {
            memmove(to, from, (size_t)w * 4);
            continue;
        }
        /* The key is compared with all 32 bits, so a pixel differing only in its unused or alpha
           bits is copied. */
        for (int i = 0; i < w; ++i)
            if (from[i] != key)
                to[i] = from[i];
    }
}

int SDL_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect)
{
    if (!src || !dst)
        return sdl_set_error("SDL_UpperBlit: passed a NULL surface");
    if (src->locked || dst->locked)
        return sdl_set_error("Surfaces must not be locked during blit");
    SDL_Rect whole = {0, 0, 0, 0};
    /* Without a dstrect the blit goes to 0,0 and the write-back lands in this local. */
    if (!dstrect)
        dstrect = &whole;
    /* Only the position is read; the size comes from the source. */
    int dx = dstrect->x, dy = dstrect->y;
    int sx, sy, w, h;
    if (srcrect) {
        sx = srcrect->x;
        w = srcrect->w;
        /* For x -5, w 20 and dx 10 this gives sx 0, w 15 and dx 15, so the remaining pixels land
           where they would have unclipped. */
        if (sx < 0) {
            w += sx;
            dx -= sx;
            sx = 0;
        }
        if (src->w - sx < w)
            w = src->w - sx;
        sy = srcrect->y;
        h = srcrect->h;
        if (sy < 0) {
            h += sy;
            dy -= sy;
            sy = 0;
        }
        if (src->h - sy < h)
            h = src->h - sy;
    } else {
        sx = sy = 0;
        w = src->w;
        h = src->h;
    }
    const SDL_Rect *clip = &dst->clip_rect;
    int cut = clip->x - dx;
    if (cut > 0) {
        w -= cut;
        dx += cut;
        sx += cut;
    }
    /* Uses the dx and w already trimmed on the left: clip 0..100, dx 90 and w 20 give a cut of 10. */
    cut = dx + w - clip->x - clip->w;
    if (cut > 0)
        w -= cut;
    cut = clip->y - dy;
    if (cut > 0) {
        h -= cut;
        dy += cut;
        sy += cut;
    }
    cut = dy + h - clip->y - clip->h;
    if (cut > 0)
        h -= cut;
    dstrect->x = (Sint16)dx;
    dstrect->y = (Sint16)dy;
    /* Nothing visible counts as success; w or h may be negative here. */
    if (w <= 0 || h <= 0) {
        dstrect->w = dstrect->h = 0;
        return 0;
    }
    dstrect->w = (Uint16)w;
    dstrect->h = (Uint16)h;
    copy_pixels(src, sx, sy, dst, dx, dy, w, h);
    return 0;
}
