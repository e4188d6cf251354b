/*
 * Installs a seccomp BPF filter that makes one kind of futex call fail with ENOSYS and lets other
 * calls through. The kernel attaches it to the calling thread and threads created later inherit
 * it, so it has to be in place before the thread whose wait should fail starts. It cannot be
 * removed again.
 */
#include "FutexWaitFilter.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/futex.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace testsupport {

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
constexpr unsigned kArch = AUDIT_ARCH_ARM;
#elif defined(__i386__)
constexpr unsigned kArch = AUDIT_ARCH_I386;
#else
#error "no seccomp architecture for this processor"
#endif

#ifdef SYS_futex_time64
constexpr unsigned kFutexCall = SYS_futex_time64;
#else
constexpr unsigned kFutexCall = SYS_futex;
#endif

// Offsets of the low and high words of a system call argument (the
// processors above are little-endian).
constexpr unsigned ArgLow(int n)
{
    return offsetof(seccomp_data, args) + 8 * n;
}
constexpr unsigned ArgHigh(int n)
{
    return ArgLow(n) + 4;
}

}  // namespace

std::string RefuseTimedFutexWait()
{
    // Jump offsets count from the next instruction, so adding or removing one shifts them. A
    // mismatch at index 1 skips 8 and lands on index 10, the ALLOW; a non-zero low timeout word at
    // index 7 skips 3 to index 11, the ENOSYS. The filter loads 32 bits at a time, so a null
    // timeout needs both words zero.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 8),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFutexCall, 0, 6),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(1)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, FUTEX_WAIT_PRIVATE, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(3)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgHigh(3)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    // Has to come first: without this flag the kernel refuses a filter from an unprivileged
    // process.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return std::string("PR_SET_NO_NEW_PRIVS: ") + std::strerror(errno);
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        return std::string("seccomp filters are refused here (PR_SET_SECCOMP: ") + std::strerror(errno) +
               "; qemu-user refuses them all), so no system call can be made to fail";
    return std::string();
}

}  // namespace testsupport
