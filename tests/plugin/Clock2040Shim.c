/* Preloaded into a test process: the wall clock it reads stands still at
 * 2040-03-01 12:00:00 UTC (the tests set TZ to UTC, so this is also local
 * time). Monotonic and other clocks are the real ones. On 32-bit processors
 * the 64-bit time entry points carry the value; the 32-bit ones fail with
 * EOVERFLOW, as the C library's do for times past January 2038, so that a
 * build with a 32-bit time_t shows here what it would do then. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>

#define KTO_2040_SECONDS 2214216000LL
#define KTO_CLOCK_REALTIME 0
#define KTO_CLOCK_REALTIME_COARSE 5

/* The C library's timespec with a 64-bit tv_sec, padding included. */
struct kto_timespec64 {
    int64_t tv_sec;
    long tv_nsec;
#if __SIZEOF_LONG__ == 4
    int32_t padding;
#endif
};

typedef int (*kto_clock_gettime64_fn)(int, struct kto_timespec64*);

static int kto_is_wall_clock(int clock)
{
    return clock == KTO_CLOCK_REALTIME || clock == KTO_CLOCK_REALTIME_COARSE;
}

static int kto_clock_2040(int clock, struct kto_timespec64* now, const char* real_name)
{
    if (kto_is_wall_clock(clock)) {
        now->tv_sec = KTO_2040_SECONDS;
        now->tv_nsec = 0;
        return 0;
    }
    kto_clock_gettime64_fn real = (kto_clock_gettime64_fn)dlsym(RTLD_NEXT, real_name);
    return real(clock, now);
}

#if __SIZEOF_LONG__ == 4

int64_t __time64(int64_t* out)
{
    if (out) *out = KTO_2040_SECONDS;
    return KTO_2040_SECONDS;
}

int __clock_gettime64(int clock, struct kto_timespec64* now)
{
    return kto_clock_2040(clock, now, "__clock_gettime64");
}

struct kto_timespec32 {
    int32_t tv_sec;
    int32_t tv_nsec;
};
typedef int (*kto_clock_gettime32_fn)(int, struct kto_timespec32*);

int32_t time(int32_t* out)
{
    (void)out;
    errno = EOVERFLOW;
    return -1;
}

int clock_gettime(int clock, struct kto_timespec32* now)
{
    if (kto_is_wall_clock(clock)) {
        errno = EOVERFLOW;
        return -1;
    }
    kto_clock_gettime32_fn real = (kto_clock_gettime32_fn)dlsym(RTLD_NEXT, "clock_gettime");
    return real(clock, now);
}

#else

int64_t time(int64_t* out)
{
    if (out) *out = KTO_2040_SECONDS;
    return KTO_2040_SECONDS;
}

int clock_gettime(int clock, struct kto_timespec64* now)
{
    return kto_clock_2040(clock, now, "clock_gettime");
}

#endif
