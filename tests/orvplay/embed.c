/* A program of someone else's that embeds the player: renders a module
 * once and prints how many frames it got and their checksum. */
#include <orv_player.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    orv_player_error err;
    orv_player *p;
    int16_t buf[2 * 512];
    size_t n, total = 0;
    uint32_t sum = 0;

    if (argc != 2)
        return 2;
    p = orv_player_open_file(argv[1], 48000, 1, &err);
    if (!p) {
        fprintf(stderr, "%s (%s)\n", err.message, orv_player_error_text(err.code));
        return 1;
    }
    while ((n = orv_player_render(p, buf, 512)) > 0) {
        size_t i;
        for (i = 0; i < 2 * n; i++)
            sum = sum * 31u + (uint16_t)buf[i];
        total += n;
    }
    printf("%zu %08x\n", total, (unsigned)sum);
    orv_player_close(p);
    return 0;
}
