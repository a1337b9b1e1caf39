// Preloaded into a test program run as a child of itself (see fsshim::runUnderShim), this
// makes the system refuse new threads, as it does when the process has reached its limit:
//   MORVELA_SHIM_THREADS_ALLOWED=N   while set, N more threads start, then every start fails
//                                    with EAGAIN (the setting is read at each start)
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>

static _Atomic long started;

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
    const char *allowed = getenv("MORVELA_SHIM_THREADS_ALLOWED");
    if (allowed && started >= atol(allowed))
        return EAGAIN;
    int (*real)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *) =
        (int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *))dlsym(RTLD_NEXT, "pthread_create");
    const int rc = real(thread, attr, start, arg);
    if (rc == 0 && allowed)
        ++started;
    return rc;
}
