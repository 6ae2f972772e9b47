/*
 * render MODULE - plays a module's main song once, silently, and says what
 * it found. A C program that uses the replayer only through orv_player.h;
 * build it against an installed library with
 *
 *     cc render.c $(pkg-config --cflags --libs orv_replay) -o render
 */
#include <orv_player.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: render MODULE\n");
        return 2;
    }
    orv_player_error error;
    orv_player *player = orv_player_open_file(argv[1], 48000, 1, &error);
    if (!player) {
        fprintf(stderr, "render: %s (%s)\n", error.message, orv_player_error_text(error.code));
        return 1;
    }
    static int16_t block[2 * 4096];
    unsigned long long frames = 0;
    int peak = 0;
    size_t got;
    while ((got = orv_player_render(player, block, 4096)) > 0) {
        frames += got;
        for (size_t i = 0; i < 2 * got; ++i)
            if (abs(block[i]) > peak)
                peak = abs(block[i]);
    }
    printf("%s %u module, %u subsong(s): %llu frames (%.2f s) at 48000 Hz, peak %d\n",
           orv_player_format(player), orv_player_format_version(player), orv_player_subsong_count(player),
           frames, frames / 48000.0, peak);
    orv_player_close(player);
    return 0;
}
