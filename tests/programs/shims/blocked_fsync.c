// Preloaded into a program under test: a file system whose writes never reach the disk (a hung
// network mount). fsync and fdatasync of a file or folder whose path contains the text in
// OVREN_TEST_FSYNC_BLOCKED never return; every other call goes on as usual.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int blocked(int fd) {
    const char* part = getenv("OVREN_TEST_FSYNC_BLOCKED");
    if (!part || !*part) return 0;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    return strstr(path, part) != NULL;
}

static void hang(void) {
    for (;;) pause();
}

int fsync(int fd) {
    if (blocked(fd)) hang();
    int (*next)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return next(fd);
}

int fdatasync(int fd) {
    if (blocked(fd)) hang();
    int (*next)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    return next(fd);
}
