// Preloaded into a program under test: the first thread the process starts cannot be created, as
// when the system is out of threads. Later ones are created as usual.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

static int refused;

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*), void* argument) {
    if (!__atomic_exchange_n(&refused, 1, __ATOMIC_SEQ_CST)) return EAGAIN;
    int (*next)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) =
        (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))dlsym(RTLD_NEXT, "pthread_create");
    return next(thread, attributes, routine, argument);
}
