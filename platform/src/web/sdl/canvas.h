/* The page's side of the window (sdl_canvas.js): the first canvas on the
 * page. */
#ifndef KELVRA_WEB_CANVAS_H
#define KELVRA_WEB_CANVAS_H

#include <stdint.h>

/* 0 when the page has a canvas. */
int kelvra_canvas_find(void);
/* Sizes the canvas; 0 when done. */
int kelvra_canvas_open(int width, int height);
/* Shows the rectangle (x, y, w, h) of an RGBA picture of width x height. */
void kelvra_canvas_present(const uint8_t *rgba, int width, int height, int x, int y, int w, int h);
void kelvra_canvas_title(const char *title);
void kelvra_canvas_cursor(int shown);
void kelvra_canvas_close(void);

#endif
