/* A program of someone else's that embeds the player: renders a module
 * once and prints how many frames it got and their checksum. It has its
 * own functions and table under names the library's insides use (Read,
 * Close, Lock, Wait, AllocVec, waves), with other meanings: the program
 * must link, and the library must go on using its own. */
#include <orv_player.h>
#include <stdio.h>
#include <stdlib.h>

/* The program's own little file layer. */
static FILE *open_files[4];
int Lock(const char *path)
{
    for (int i = 0; i < 4; i++)
        if (!open_files[i]) {
            open_files[i] = fopen(path, "rb");
            return open_files[i] ? i : -1;
        }
    return -1;
}
long Read(int handle, unsigned char *into, long size)
{
    return (long)fread(into, 1, (size_t)size, open_files[handle]);
}
void Close(int handle)
{
    fclose(open_files[handle]);
    open_files[handle] = NULL;
}
unsigned char *AllocVec(long size)
{
    return malloc((size_t)size);
}
int Wait(int ticks)
{
    return ticks;
}
/* Checksum seeds, nothing like a waveform. */
const unsigned waves[2] = {7u, 31u};

/* The module through the player's callbacks, from a stdio stream. */
static ptrdiff_t stream_read(void *user, void *buffer, size_t size)
{
    const size_t n = fread(buffer, 1, size, user);
    return n == 0 && ferror(user) ? -1 : (ptrdiff_t)n;
}
static int stream_seek(void *user, int64_t offset, int whence)
{
    return fseek(user, (long)offset, whence);
}

static int render(orv_player *p, size_t *total, unsigned *sum)
{
    int16_t buf[2 * 512];
    size_t n;
    *total = 0;
    *sum = waves[0];
    while ((n = orv_player_render(p, buf, 512)) > 0) {
        for (size_t i = 0; i < 2 * n; i++)
            *sum = *sum * waves[1] + (uint16_t)buf[i];
        *total += n;
    }
    orv_player_close(p);
    return Wait(0);
}

int main(int argc, char **argv)
{
    orv_player_error err;
    size_t total, again;
    unsigned sum, same;
    if (argc != 2)
        return 2;
    orv_player *p = orv_player_open_file(argv[1], 48000, 1, &err);
    if (!p) {
        fprintf(stderr, "%s (%s)\n", err.message, orv_player_error_text(err.code));
        return 1;
    }
    render(p, &total, &sum);

    /* The same module read by the program's own functions. */
    int f = Lock(argv[1]);
    unsigned char *bytes = AllocVec(1 << 16);
    long size = f < 0 || !bytes ? -1 : Read(f, bytes, 1 << 16);
    if (f >= 0)
        Close(f);
    if (size < 0 || !(p = orv_player_open_memory(bytes, (size_t)size, 48000, 1, &err)))
        return 1;
    free(bytes);
    render(p, &again, &same);
    if (again != total || same != sum)
        return 3;

    const orv_player_stream stream = {stream_read, stream_seek, NULL};
    FILE *in = fopen(argv[1], "rb");
    p = in ? orv_player_open_stream(&stream, in, 48000, 1, &err) : NULL;
    if (in)
        fclose(in);
    if (!p)
        return 1;
    render(p, &again, &same);
    if (again != total || same != sum)
        return 3;
    printf("%zu %08x\n", total, sum);
    return 0;
}
