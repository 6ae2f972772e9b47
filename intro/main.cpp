// Kelvra: the intro. Starts the music, opens the window and shows, once
// per finished audio buffer, a sky-blue picture with a row of grass, the
// twisting logo bar and the sine scroller.
//
// Everything lives at file scope, as the effects share their state with the
// frame loop; tests include this file (with main renamed) to reach it.
#include "display.h"
#include "exec.h"
#include "orv_replay.h"
#include "progdir.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{

// ---- program state ----

SDL_Surface *screen;
SDL_Surface *background; // grass tile
SDL_Surface *logo;       // twister texture
SDL_Surface *font;       // scroller glyph sheet
SDL_Surface *logo_dest;  // 322x100 work surface of the twister
int16_t sound_ok;
int32_t quit;

constexpr uint32_t kSkyBlue = 0x5DA0F7;
constexpr uint32_t kImageFlags = SDL_SRCCOLORKEY | SDL_RLEACCEL | SDL_SRCALPHA;

// ---- audio stream: two buffers of one replay frame, alternating ----

int32_t audiobuflen;
int8_t *audiobuffer[2];
MsgPort *ahi_mp;
AHIRequest *ahi_io[2];
int32_t ahi_dev = -1;
Device *AHIBase;
Interface *IAHI;
uint32_t ahisig;
int16_t need_wait[2];
int32_t nextbuf;
AHIRequest *prev_req;

// Our request record is larger than the 80 bytes of the original system
// (64-bit pointers), so its own size is used wherever one is made or copied.
constexpr uint32_t kRequestSize = sizeof(AHIRequest);

int init()
{
    audiobuflen = 3840;
    audiobuffer[0] = static_cast<int8_t *>(AllocVec(2 * audiobuflen, MEMF_ANY));
    if (!audiobuffer[0]) {
        std::printf("Out of memory!\n");
        return 0;
    }
    audiobuffer[1] = audiobuffer[0] + audiobuflen;
    std::memset(audiobuffer[0], 0, audiobuflen);
    ahi_mp = CreateMsgPort();
    if (!ahi_mp) {
        std::printf("Unable to create message port!\n");
        return 0;
    }
    ahi_io[0] = reinterpret_cast<AHIRequest *>(CreateIORequest(ahi_mp, kRequestSize));
    if (!ahi_io[0])
        return 0;
    ahi_io[0]->ahir_Version = 4;
    ahi_dev = OpenDevice("ahi.device", 0, &ahi_io[0]->ahir_Std, 0);
    if (ahi_dev == -1)
        return 0;
    AHIBase = ahi_io[0]->ahir_Std.io_Device;
    IAHI = GetInterface(AHIBase, "main", 1, nullptr);
    if (!IAHI)
        return 0;
    ahi_io[1] = static_cast<AHIRequest *>(AllocVec(kRequestSize, MEMF_ANY));
    if (!ahi_io[1])
        return 0;
    CopyMem(ahi_io[0], ahi_io[1], kRequestSize);
    ahisig = 1u << ahi_mp->mp_SigBit;
    return 1;
}

// Hands buffer n to the device, behind the write queued before it.
void queue_buffer(int32_t n)
{
    AHIRequest *req = ahi_io[n];
    req->ahir_Std.io_Command = CMD_WRITE;
    req->ahir_Std.io_Data = audiobuffer[n];
    req->ahir_Std.io_Length = audiobuflen;
    req->ahir_Std.io_Offset = 0;
    req->ahir_Type = AHIST_S16S;
    req->ahir_Frequency = 48000;
    req->ahir_Volume = 0x10000;
    req->ahir_Position = 0x8000;
    req->ahir_Link = prev_req;
    SendIO(&req->ahir_Std);
    need_wait[n] = 1;
    prev_req = req;
    nextbuf = n ^ 1;
}

void mix_and_play(orv_tune *tune)
{
    const int32_t n = nextbuf;
    if (need_wait[n])
        WaitIO(&ahi_io[n]->ahir_Std); // its earlier write must be over before it is overwritten
    orv_DecodeFrame(tune, audiobuffer[n], audiobuffer[n] + 2, 4);
    queue_buffer(n);

    // When the other buffer has run out as well, refill it at once.
    const int32_t m = nextbuf;
    if (need_wait[m] == 1 && CheckIO(&ahi_io[m]->ahir_Std)) {
        WaitIO(&ahi_io[m]->ahir_Std);
        need_wait[m] = 0;
    }
    if (need_wait[m])
        return;
    orv_DecodeFrame(tune, audiobuffer[m], audiobuffer[m] + 2, 4);
    queue_buffer(m);
}

void shut()
{
    // The device may still hold both writes: end them and collect each before
    // their requests, the port or the buffers are released.
    for (int n = 0; n < 2; ++n)
        if (need_wait[n])
            AbortIO(&ahi_io[n]->ahir_Std);
    for (int n = 0; n < 2; ++n)
        if (need_wait[n]) {
            WaitIO(&ahi_io[n]->ahir_Std);
            need_wait[n] = 0;
        }
    if (ahi_io[1])
        FreeVec(ahi_io[1]);
    if (IAHI)
        DropInterface(IAHI);
    if (ahi_dev != -1)
        CloseDevice(&ahi_io[0]->ahir_Std);
    if (ahi_io[0])
        DeleteIORequest(&ahi_io[0]->ahir_Std); // made even when the device did not open
    if (ahi_mp)
        DeleteMsgPort(ahi_mp);
    if (audiobuffer[0])
        FreeVec(audiobuffer[0]); // both buffers
    ahi_io[0] = ahi_io[1] = nullptr;
    IAHI = nullptr;
    AHIBase = nullptr;
    ahi_dev = -1;
    ahi_mp = nullptr;
    audiobuffer[0] = audiobuffer[1] = nullptr;
    ahisig = 0;
    nextbuf = 0;
    prev_req = nullptr;
}

// ---- twister logo ----

constexpr int kWorkWidth = 322;
int32_t sineList[16384];
int32_t rot_log;
double amp = 0.05;
double amp_st = 0.05;

// Columns far out on a wide logo would index past the table; they read 0.
int32_t sine_at(int64_t k)
{
    return k >= 0 && k < 16384 ? sineList[k] : 0;
}

void twister_start()
{
    const int half = logo ? logo->h / 2 : 0;
    for (int k = 0; k < 4096; ++k) {
        const int v = static_cast<int>(std::sin(k * 3.14159265 / 180) * static_cast<double>(half)) + half;
        sineList[k] = std::clamp(v, 0, 2000);
    }
    rot_log = 0;
    amp = 0.05;
    amp_st = 0.05;
}

// Rounds toward minus infinity, for the limits of a span below the surface.
int floor_div(int a, int b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// A channel lit by a shade: the value plus 2 * shade - 254, held at 0..255.
// One row per shade from -1 (all dark) to 255 (all light); a shade beyond
// them lights like the row at their end. Made once at start (65,792 entries
// are more than compilers will evaluate as a constant).
const auto kLit = [] {
    std::array<std::array<uint8_t, 256>, 257> lit{};
    for (int s = -1; s <= 255; ++s)
        for (int v = 0; v < 256; ++v)
            lit[s + 1][v] = static_cast<uint8_t>(std::clamp(v + 2 * s - 254, 0, 255));
    return lit;
}();

const std::array<uint8_t, 256> &lit_by(int shade)
{
    return kLit[std::clamp(shade, -1, 255) + 1];
}

// One face of one logo column: the whole column stretched over rows
// top..bottom-1, lightened or darkened by the shade (127 copies).
//
// Row j shows logo row int(j * h / length), the product taken in doubles.
// The rows are stepped in integers instead: away from the points where
// j * h / length is a whole number it lies at least 1/length from one, so
// truncating the double product gives the same row; at those points the
// product is taken as written. Only rows inside the surface's limits are
// visited, which the indices grow with, so they form one range.
void drawLine(uint32_t *src, uint32_t *dst, int x, int top, int bottom, int dx, int dy, int sr, int sg,
              int sb)
{
    const int w = logo->w, h = logo->h;
    const int length = bottom - top;
    if (length <= 0 || x < 1 || x > 589)
        return;
    const double f = static_cast<double>(h) / static_cast<double>(length);
    const int base = x + dx + dy * kWorkWidth; // index of row 0
    const int first = std::max({0, 1 - top, -floor_div(base - 1, kWorkWidth) - top});
    const int last = std::min({length - 1, 499 - top, floor_div(24793 - base, kWorkWidth) - top});
    if (first > last)
        return;
    const auto &red = lit_by(sr), &green = lit_by(sg), &blue = lit_by(sb);
    const int step = h / length, carry = h % length;
    int row = static_cast<int>(static_cast<int64_t>(first) * h / length);
    int left = static_cast<int>(static_cast<int64_t>(first) * h % length);
    uint32_t *out = dst + base + (top + first) * kWorkWidth;
    for (int j = first; j <= last; ++j, out += kWorkWidth) {
        const int r = left == 0 ? static_cast<int>(j * f) : row;
        const uint32_t c = src[x + w * r];
        *out = uint32_t{red[(c >> 16) & 0xFF]} << 16 | uint32_t{green[(c >> 8) & 0xFF]} << 8 | blue[c & 0xFF];
        row += step;
        left += carry;
        if (left >= length) {
            left -= length;
            ++row;
        }
    }
}

// Light of the face that starts at angle o, for the column at v.
int face_shade(int rot, double v, int o)
{
    double t = static_cast<double>(rot) + v;
    if (o != 0)
        t = t + o;
    t = t + 135;
    const int n = static_cast<int>(t + t);
    return 255 - (n % 360) / 2;
}

void twister_frame()
{
    const int rot = rot_log;
    if (logo && logo_dest) { // without a logo there is nothing to twist
        SDL_LockSurface(logo);
        SDL_LockSurface(logo_dest);
        auto *src = static_cast<uint32_t *>(logo->pixels);
        auto *dst = static_cast<uint32_t *>(logo_dest->pixels);
        for (int x = 0; x < logo->w; ++x) {
            double v = x;
            if (amp != 0)
                v = v / amp;
            const int64_t k = static_cast<int64_t>(v) + rot;
            int e[4] = {sine_at(k), sine_at(k + 90), sine_at(k + 180), sine_at(k + 270)};
            for (int i = 0; i < 4; ++i)
                if (static_cast<uint32_t>(e[i]) > 400)
                    e[i] = 10 * (i + 1);
            for (int i = 0; i < 4; ++i) {
                const int from = e[i], to = e[(i + 1) % 4];
                if (from < to) {
                    const int s = face_shade(rot, v, 90 * i);
                    drawLine(src, dst, x, from, to, 0, 0, s, s, s);
                }
            }
        }
        SDL_UnlockSurface(logo_dest);
        SDL_UnlockSurface(logo);
    }
    rot_log = rot_log + 1;
    if (rot_log > 360)
        rot_log = 0;
    amp = amp + amp_st;
    if (amp > 9)
        amp_st = -0.05;
    if (amp < 0.5)
        amp_st = 0.05;
}

// ---- sine scroller ----

char scrolltext[] =
    "                          "
    "HELLO AND WELCOME TO KELVRA, A SMALL INTRO MADE FOR THE FUN OF IT. THE TUNE IS MIRAVELA IN A "
    "MINOR, 8 CHANNELS, KICK, SNARE, HATS, BASS, CHORDS, LEAD, PAD, ECHO, BELL, CRASH, ALL PLAYED "
    "BY A REPLAYER OF OUR OWN AT 48000 HZ, 16 BIT, 960 SAMPLES AT A TIME, SO THE FRAMES KEEP IN "
    "STEP WITH THE BEAT. IT WAS TYPED IN AS TEXT, NOTE BY NOTE, ON A COLD NIGHT, AND THE BELL IS "
    "TUNED ODD SO IT IS NO ORGAN. UP ON TOP THE LOGO, BLUE AND GOLD CHROME ON A DARK BAR WITH "
    "RIMS OF GOLD, GOLD IN THE LOWER HALF OF EACH LETTER, TWISTS AS A RIBBON IN A HIGH WIND, AND "
    "THE LETTERS RIDE A SINE WAVE OVER THE GRASS, WHICH GROWS BACK EVERY HUNDRED AND TWENTY EIGHT "
    "PIXELS, OR SO WE SAY. HIT A KEY TO GIVE THE BAR A PUSH, AND PRESS THE MIDDLE MOUSE BUTTON, "
    "OR CLOSE THE WINDOW, TO GO. GREETINGS GO OUT TO ALL DEMO MAKERS, TO ALL CHIPTUNE COMPOSERS, "
    "TO PIXEL ARTISTS, TO PARTY ORGANISERS, TO ALL WHO CODE A TINY INTRO, TO ALL WHO LOVE A GOOD "
    "OLD SCROLLER, AND TO YOU, YES YOU, AS YOU SIT AND READ IT ALL, WE HAD ONLY FIVE FULL STOPS "
    "AND NOW THEY ARE ALL GONE, SO THE TEXT JUST WRAPS"
    "                                          ";
static_assert(sizeof scrolltext == 1127, "1126 characters and the terminating zero");

int32_t scrollpos;
uint32_t finscroll;
double dy;
double da;

void Update_Scroller(SDL_Surface *font, SDL_Surface *dest)
{
    if (dy >= 360)
        dy = 0;
    dy = dy + 4;
    da = 0;
    int32_t i = scrollpos;
    for (int k = 0; k < 21; ++k) {
        const int off = 32 * k;
        char ch = scrolltext[i];
        if (ch != 0) {
            i = i + 1;
        } else { // a row that runs past the end goes on with the beginning
            ch = scrolltext[0];
            i = 1;
        }
        da = da + 4;

        SDL_Rect src;
        src.w = 32;
        src.h = 32;
        if (ch == '.') {
            src.x = 264;
            src.y = 64;
        } else if (ch == ',') {
            src.x = 0;
            src.y = 96;
        } else {
            // Characters without a glyph (the space) land on cells at negative
            // coordinates, which the blit clips away.
            const int n = (ch >= '0' && ch <= '9') ? ch - 10 : ch - 65;
            src.x = static_cast<Sint16>(33 * (n % 9));
            src.y = static_cast<Sint16>(32 * (n / 9));
        }
        SDL_Rect at;
        at.x = static_cast<Sint16>(off - static_cast<int>(finscroll));
        at.y = static_cast<Sint16>(std::sin((da + dy) * 3.141592653589793 / 180) * 100 + 270);
        at.w = at.h = 0;
        SDL_BlitSurface(font, &src, dest, &at);
    }
    if (finscroll > 30) {
        finscroll = 0;
        scrollpos = scrollpos + 1;
        if (scrolltext[scrollpos] == 0)
            scrollpos = 0;
    } else {
        finscroll = finscroll + 3;
    }
}

// ---- the frame loop ----

SDL_Surface *loadimage(const char *name, int r, int g, int b)
{
    char path[256];
    std::snprintf(path, sizeof path, "PROGDIR:gfx/%s.bmp", name);
    char real[4096];
    SDL_RWops *file = ResolveProgDir(path, real, sizeof real) ? SDL_RWFromFile(real, "rb") : nullptr;
    SDL_Surface *surface = file ? SDL_LoadBMP_RW(file, 1) : nullptr;
    if (!surface) {
        std::fprintf(stderr, "Can't load image %s", path);
        return nullptr;
    }
    SDL_SetColorKey(surface, kImageFlags, SDL_MapRGB(surface->format, r, g, b));
    SDL_Surface *result = SDL_DisplayFormat(surface);
    SDL_FreeSurface(surface);
    return result;
}

// The twister reads its texture as 0x00RRGGBB words; a display whose 32-bit
// layout differs gets the logo converted to that layout.
SDL_Surface *in_twister_layout(SDL_Surface *image)
{
    const SDL_PixelFormat *f = image ? image->format : nullptr;
    if (!f || (f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF))
        return image;
    SDL_Surface *layout = SDL_CreateRGBSurface(0, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_Surface *converted = layout ? SDL_ConvertSurface(image, layout->format, 0) : nullptr;
    SDL_FreeSurface(layout);
    SDL_FreeSurface(image);
    return converted;
}

// The work surface has no alpha channel and replaces what lies beneath it;
// SDL's 1.2 layer would still blend it pixel by pixel for the alpha flag it
// was made with, at 50 times the cost of a copy.
SDL_Surface *opaque(SDL_Surface *surface)
{
    if (surface)
        SDL_SetAlpha(surface, 0, SDL_ALPHA_OPAQUE);
    return surface;
}

void take_events()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_MMASK)
            quit = 1;
        switch (event.type) {
        case SDL_KEYDOWN:
            rot_log = rot_log + 1;
            break;
        case SDL_QUIT:
            quit = 1;
            break;
        default:
            break;
        }
    }
}

// Everything of one picture but showing it.
void compose_picture()
{
    SDL_FillRect(screen, nullptr, kSkyBlue);
    if (logo_dest)
        SDL_FillRect(logo_dest, nullptr, kSkyBlue);
    for (int x = 0; x <= 512; x += 128) {
        SDL_Rect at = {static_cast<Sint16>(x), 400, 0, 0};
        SDL_BlitSurface(background, nullptr, screen, &at);
    }
    twister_frame();
    SDL_Rect at = {160, 50, 0, 0};
    SDL_BlitSurface(logo_dest, nullptr, screen, &at);
    Update_Scroller(font, screen);
}

void draw_picture()
{
    compose_picture();
    SDL_UpdateRect(screen, 0, 0, 0, 0);
}

// Sleeps until the next picture is due: on the audio clock while the music
// plays, else on a 20 ms timer. False when the break signal came.
bool pace(orv_tune *tune, Timer *pacer)
{
    if (sound_ok && tune) {
        const uint32_t got = Wait(ahisig | SIGBREAKF_CTRL_C);
        if (got & ahisig)
            mix_and_play(tune);
        return !(got & SIGBREAKF_CTRL_C);
    }
    if (!pacer)
        return true;
    return !(Wait(TimerSignal(pacer) | SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C);
}

// SDL with a video driver that shows the intro to someone. Without a display
// SDL would fall back to drivers that show nothing: the SDL 1.2 layer on SDL2
// (versions 1.2.50 and up) to an invisible off-screen surface, the classic
// SDL 1.2 to drawing in characters on the terminal (which also takes the
// terminal over, or ends the process when it cannot). So only the drivers
// that show a window or a screen are tried, unless the user names one: the
// layer on SDL2 takes them as one list, the classic library one at a time.
int start_video()
{
    if (std::getenv("SDL_VIDEODRIVER"))
        return SDL_Init(SDL_INIT_VIDEO);
    if (SDL_Linked_Version()->patch >= 50) {
        setenv("SDL_VIDEODRIVER", "x11,wayland,kmsdrm", 1);
        return SDL_Init(SDL_INIT_VIDEO);
    }
    for (const char *driver : {"x11", "dga", "fbcon"}) {
        setenv("SDL_VIDEODRIVER", driver, 1);
        if (SDL_Init(SDL_INIT_VIDEO) == 0)
            return 0;
        // The hold on the display keeps a bare X server from resetting, yet
        // on a busy machine a new server still drops a connection now and
        // then; the classic library starts again cleanly, so x11 gets a few
        // more tries while a display is named.
        for (int again = 0; again < 10 && std::strcmp(driver, "x11") == 0 && std::getenv("DISPLAY");
             ++again) {
            usleep(20000);
            if (SDL_Init(SDL_INIT_VIDEO) == 0)
                return 0;
        }
    }
    SDL_SetError("x11,dga,fbcon not available");
    return -1;
}

// On X11 the SDL 1.2 layer on SDL2 presents each picture through OpenGL by
// default, which without a GPU (Mesa's software rasterizer) costs several
// times what the intro itself does. Its software renderer, writing into the
// window's shared-memory image that the X server shows, gives the same
// pixels for a fraction of that. Settings the user made stay in charge.
// Wayland and KMS have no such image and keep SDL's own choice.
void present_cheaply()
{
    char driver[16];
    if (SDL_Linked_Version()->patch < 50 || !SDL_VideoDriverName(driver, sizeof driver) ||
        std::strcmp(driver, "x11") != 0)
        return;
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
}

// The early exits still stop the music and free the tune.
int fail_start(orv_tune *tune)
{
    orv_FreeTune(tune);
    shut();
    return 1;
}

} // namespace

int main()
{
    orv_tune *tune = nullptr;
    sound_ok = static_cast<int16_t>(init());
    if (sound_ok) {
        orv_InitReplayer();
        tune = orv_LoadTune("music/ORV.Miravela", 48000, 1);
        if (tune) {
            orv_InitSubsong(tune, 0);
            nextbuf = 0;
            mix_and_play(tune); // the music starts before the window opens
        }
    }
    // For tests only: a window that is slow to open must not cost the music
    // its start.
    if (const char *delay = std::getenv("KELVRA_TEST_WINDOW_DELAY_MS"))
        usleep(static_cast<useconds_t>(std::atoi(delay)) * 1000);
    // Until the window is open, so that a bare X server does not reset
    // between SDL's connections.
    DisplayHold *hold = HoldDisplay();
    if (start_video() < 0) {
        std::fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        ReleaseDisplay(hold);
        return fail_start(tune);
    }
    present_cheaply();
    // SDL is shut down on each of the program's own ways out, not at exit:
    // when the display goes away Xlib ends the process from inside SDL, and
    // SDL_Quit would then wait forever for the dead server to unmap the window.
    screen = SDL_SetVideoMode(640, 480, 32, SDL_HWSURFACE);
    ReleaseDisplay(hold);
    if (!screen) {
        SDL_Quit();
        return fail_start(tune);
    }
    background = loadimage("green_grass", 255, 255, 255);
    logo = in_twister_layout(loadimage("logo_mid", 255, 255, 255));
    font = loadimage("font2", 255, 255, 255);
    SDL_WM_SetCaption("Kelvra v1.0 - Intro by Vandrel", nullptr);
    SDL_ShowCursor(SDL_DISABLE);
    logo_dest = opaque(SDL_CreateRGBSurface(kImageFlags, kWorkWidth, 100, 32, 0, 0, 0, 0));
    twister_start();

    Timer *pacer = (sound_ok && tune) ? nullptr : CreateTimer(20000);
    for (;;) {
        take_events();
        draw_picture();
        if (!pace(tune, pacer)) {
            quit = 1;
            break;
        }
        if (quit)
            break;
    }

    DeleteTimer(pacer);
    if (sound_ok)
        orv_FreeTune(tune);
    shut();
    SDL_FreeSurface(logo);
    SDL_FreeSurface(font);
    SDL_FreeSurface(logo_dest);
    SDL_FreeSurface(background);
    SDL_Quit();
    return 0;
}
