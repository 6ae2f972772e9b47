// The intro module without its program entry: its state and the steps of
// the audio stream, the twister, the scroller and the frame loop, as the
// program's main (entry.cpp) and the tests use them. Defined in main.cpp.
#pragma once

#include "exec.h"
#include "orv_replay.h"

#include <SDL.h>

#include <array>
#include <cstdint>

namespace kelvra
{

// ---- program state ----

extern SDL_Surface *screen;
extern SDL_Surface *background; // grass tile
extern SDL_Surface *logo;       // twister texture
extern SDL_Surface *font;       // scroller glyph sheet
extern SDL_Surface *logo_dest;  // 322x100 work surface of the twister
extern int16_t sound_ok;
extern int32_t quit;

constexpr uint32_t kSkyBlue = 0x5DA0F7;
constexpr uint32_t kImageFlags = SDL_SRCCOLORKEY | SDL_RLEACCEL | SDL_SRCALPHA;

// ---- audio stream: two buffers of one replay frame, alternating ----

extern int32_t audiobuflen;
extern int8_t *audiobuffer[2];
extern MsgPort *ahi_mp;
extern AHIRequest *ahi_io[2];
extern int32_t ahi_dev;
extern Device *AHIBase;
extern Interface *IAHI;
extern uint32_t ahisig;
extern int16_t need_wait[2];
extern int32_t nextbuf;
extern AHIRequest *prev_req;

// Our request record is larger than the 80 bytes of the original system
// (64-bit pointers), so its own size is used wherever one is made or copied.
constexpr uint32_t kRequestSize = sizeof(AHIRequest);

int init();
void queue_buffer(int32_t n);
void mix_and_play(orv_tune *tune);
void shut();

// ---- twister logo ----

constexpr int kWorkWidth = 322;
extern int32_t sineList[16384];
extern int32_t rot_log;
extern double amp;
extern double amp_st;

int32_t sine_at(int64_t k);
void twister_start();
int floor_div(int a, int b);
const std::array<uint8_t, 256> &lit_by(int shade);
void drawLine(uint32_t *src, uint32_t *dst, int x, int top, int bottom, int dx, int dy, int sr, int sg,
              int sb);
int face_shade(int rot, double v, int o);
void twister_frame();

// ---- sine scroller ----

extern char scrolltext[1127];
extern int32_t scrollpos;
extern uint32_t finscroll;
extern double dy;
extern double da;

void Update_Scroller(SDL_Surface *font, SDL_Surface *dest);

// ---- images, events and the frame loop ----

SDL_Surface *loadimage(const char *name, int r, int g, int b);
SDL_Surface *in_twister_layout(SDL_Surface *image);
SDL_Surface *opaque(SDL_Surface *surface);
void take_events();
void compose_picture();
void draw_picture();
bool pace(orv_tune *tune, Timer *pacer);
int start_video();
void present_cheaply();
int fail_start(orv_tune *tune);

// Everything the program does, from the music's start to the last surface
// released; its exit status.
int run_intro();

} // namespace kelvra
