/* Input from the page: key presses, mouse buttons and the page going away,
 * queued as SDL events. The button state changes when the page reports it,
 * so a press and release that both arrive between two looks at the queue
 * leave the state as it was, as with SDL's own event pump. */
#include "sdl_internal.h"

#include <emscripten.h>

enum { kQueueSize = 128 };

static SDL_Event queue[kQueueSize];
static unsigned head, count;
static Uint8 buttons;

static void push(const SDL_Event *event)
{
    if (count == kQueueSize)
        return; /* a full queue drops new events, as SDL's does */
    queue[(head + count) % kQueueSize] = *event;
    ++count;
}

void sdl_events_reset(void)
{
    head = count = 0;
    buttons = 0;
}

int SDL_PollEvent(SDL_Event *event)
{
    if (count == 0)
        return 0;
    if (event) {
        *event = queue[head];
        head = (head + 1) % kQueueSize;
        --count;
    }
    return 1;
}

Uint8 SDL_GetMouseState(int *x, int *y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
    return buttons;
}

EMSCRIPTEN_KEEPALIVE void kelvra_sdl_key(int down, int code)
{
    SDL_Event e = {0};
    e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? 1 : 0;
    e.key.key = (Uint32)code;
    push(&e);
}

/* button: 1 left, 2 middle, 3 right, as SDL numbers them. */
EMSCRIPTEN_KEEPALIVE void kelvra_sdl_button(int down, int button, int x, int y)
{
    if (button < 1 || button > 8)
        return;
    if (down)
        buttons |= (Uint8)SDL_BUTTON(button);
    else
        buttons &= (Uint8)~SDL_BUTTON(button);
    SDL_Event e = {0};
    e.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = (Uint8)button;
    e.button.state = down ? 1 : 0;
    e.button.x = (Uint16)(x < 0 ? 0 : x);
    e.button.y = (Uint16)(y < 0 ? 0 : y);
    push(&e);
}

EMSCRIPTEN_KEEPALIVE void kelvra_sdl_quit(void)
{
    SDL_Event e = {0};
    e.type = SDL_QUIT;
    push(&e);
}
