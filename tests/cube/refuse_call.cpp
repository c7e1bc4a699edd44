// Runs a program whose kernel refuses one kind of system call and allows
// everything else: the tests of what the cube does when a way out it
// prefers is not there.
//   madvise-dontneed  madvise(MADV_DONTNEED) fails with EINVAL, as it does
//                     for locked memory: a region's pages cannot be dropped
//   vmsplice          vmsplice fails with ENOSYS, as on a kernel without it
// Usage: refuse-call madvise-dontneed|vmsplice PROGRAM [ARGS...]
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// The architecture the filter is written for: calls of any other pass.
#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
constexpr unsigned kArch = AUDIT_ARCH_ARM;
#else
#error "refuse-call: unknown architecture"
#endif

}  // namespace

int main(int argc, char** argv)
{
    const bool dontneed = argc >= 3 && std::strcmp(argv[1], "madvise-dontneed") == 0;
    const bool vmsplice = argc >= 3 && std::strcmp(argv[1], "vmsplice") == 0;
    if (!dontneed && !vmsplice) {
        std::fprintf(stderr, "usage: %s madvise-dontneed|vmsplice PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    sock_filter madvise_filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_madvise, 0, 3),
        // The advice's low 32 bits: the whole of it, for every valid one.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, MADV_DONTNEED, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_filter vmsplice_filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_vmsplice, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = dontneed
                             ? sock_fprog{static_cast<unsigned short>(std::size(madvise_filter)), madvise_filter}
                             : sock_fprog{static_cast<unsigned short>(std::size(vmsplice_filter)), vmsplice_filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("refuse-call: seccomp");
        return 1;
    }
    ::execv(argv[2], argv + 2);
    std::perror("refuse-call: exec");
    return 1;
}
