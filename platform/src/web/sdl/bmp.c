/* Windows BMP files (uncompressed, 24 or 32 bits per pixel) read into
 * surfaces of the display's layout. */
#include "sdl_internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Decodes an uncompressed BMP into a new 32-bit surface. SDL_RWFromFile wraps an open stdio file;
   SDL_LoadBMP_RW checks the header, creates the surface and lets read_rows fill it. A failure
   leaves an error text and returns null. The caller owns the returned surface, and keeps the file
   handle unless freesrc is set, which closes it after success and failure alike. */
struct SDL_RWops {
    FILE *file;
};

SDL_RWops *SDL_RWFromFile(const char *file, const char *mode)
{
    if (!file || !mode) {
        sdl_set_error("SDL_RWFromFile: no file or mode");
        return NULL;
    }
    FILE *f = fopen(file, mode);
    if (!f) {
        sdl_set_error("Couldn't open file");
        return NULL;
    }
    SDL_RWops *rw = malloc(sizeof *rw);
    if (!rw) {
        fclose(f);
        sdl_set_error("Out of memory");
        return NULL;
    }
    rw->file = f;
    return rw;
}

static void close_rw(SDL_RWops *rw)
{
    fclose(rw->file);
    free(rw);
}

/* Built from single bytes, so neither the host's byte order nor the alignment of p matters; the
   header fields at 10, 18 and 22 are not on 4-byte boundaries. */
static Uint32 le32(const Uint8 *p)
{
    return (Uint32)p[0] | ((Uint32)p[1] << 8) | ((Uint32)p[2] << 16) | ((Uint32)p[3] << 24);
}

static Uint16 le16(const Uint8 *p)
{
    return (Uint16)(p[0] | (p[1] << 8));
}

/* Reads the pixel rows at offset into s; bottom-up unless top_down. */
static int read_rows(FILE *f, long offset, SDL_Surface *s, int bytes_per_pixel, int top_down)
{
    /* File rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, stored as 16. */
    const size_t stride = ((size_t)s->w * (size_t)bytes_per_pixel + 3) & ~(size_t)3;
    Uint8 *line = malloc(stride ? stride : 1);
    if (!line || fseek(f, offset, SEEK_SET) != 0) {
        free(line);
        return -1;
    }
    for (int r = 0; r < s->h; ++r) {
        if (fread(line, 1, stride, f) != stride) {
            free(line);
            return -1;
        }
        /* In a bottom-up file of 3 rows, the first row read lands in row 2. */
        Uint32 *row = sdl_row(s, top_down ? r : s->h - 1 - r);
        for (int x = 0; x < s->w; ++x) {
            const Uint8 *p = line + (size_t)x * (size_t)bytes_per_pixel;
            /* The file stores blue, green, red; a fourth byte, at 32 bits, is skipped. */
            row[x] = SDL_MapRGB(s->format, p[2], p[1], p[0]);
        }
    }
    free(line);
    return 0;
}

SDL_Surface *SDL_LoadBMP_RW(SDL_RWops *src, int freesrc)
{
    if (!src) {
        sdl_set_error("SDL_LoadBMP_RW: no file");
        return NULL;
    }
    Uint8 head[54];
    SDL_Surface *s = NULL;
    if (fread(head, 1, sizeof head, src->file) != sizeof head || head[0] != 'B' || head[1] != 'M') {
        sdl_set_error("File is not a Windows BMP file");
    } else {
        const long offset = (long)le32(head + 10);
        const int width = (int)le32(head + 18);
        const int height = (int)le32(head + 22);
        const int bits = le16(head + 28);
        const Uint32 compression = le32(head + 30);
        /* A negative height marks rows stored top first. */
        const int top_down = height < 0;
        const int rows = top_down ? -height : height;
        if ((bits != 24 && bits != 32) || compression != 0 || width <= 0 || rows <= 0) {
            sdl_set_error("Unsupported BMP file");
        } else if ((s = SDL_CreateRGBSurface(0, width, rows, 32, 0, 0, 0, 0)) != NULL &&
                   read_rows(src->file, offset, s, bits / 8, top_down) != 0) {
            SDL_FreeSurface(s);
            s = NULL;
            sdl_set_error("Error reading from BMP file");
        }
    }
    if (freesrc)
        close_rw(src);
    return s;
}
