/*
 * progdir.h - the "PROGDIR:" path prefix: the directory that holds the
 * running program, whatever the current directory is.
 */
#ifndef KELVRA_PROGDIR_H
#define KELVRA_PROGDIR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the real path of path into out (size bytes): "PROGDIR:rest" (the
 * prefix in any case) becomes "<directory of the executable>/rest", any
 * other path is copied unchanged. Returns out, or null when the result does
 * not fit or the executable cannot be located. */
const char *ResolveProgDir(const char *path, char *out, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
