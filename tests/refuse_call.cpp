// Runs a program whose kernel refuses one kind of system call and allows
// everything else: the tests of what a program does when a way it prefers
// is not there.
//   madvise-dontneed  madvise(MADV_DONTNEED) fails with EINVAL, as it does
//                     for locked memory: a region's pages cannot be dropped
//   vmsplice          vmsplice fails with ENOSYS, as on a kernel without it
//   o-tmpfile         openat with O_TMPFILE fails with EOPNOTSUPP, as on a
//                     file system without unnamed files (vfat, say)
// Usage: refuse-call madvise-dontneed|vmsplice|o-tmpfile PROGRAM [ARGS...]
#include <fcntl.h>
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
    const char* what = argc >= 3 ? argv[1] : "";
    const bool dontneed = std::strcmp(what, "madvise-dontneed") == 0;
    const bool vmsplice = std::strcmp(what, "vmsplice") == 0;
    const bool tmpfile = std::strcmp(what, "o-tmpfile") == 0;
    if (!dontneed && !vmsplice && !tmpfile) {
        std::fprintf(stderr, "usage: %s madvise-dontneed|vmsplice|o-tmpfile PROGRAM [ARGS...]\n", argv[0]);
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
    sock_filter tmpfile_filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 4),
        // The flags' low 32 bits, which hold all of O_TMPFILE's.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, O_TMPFILE),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, O_TMPFILE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(vmsplice_filter)), vmsplice_filter};
    if (dontneed)
        program = {static_cast<unsigned short>(std::size(madvise_filter)), madvise_filter};
    else if (tmpfile)
        program = {static_cast<unsigned short>(std::size(tmpfile_filter)), tmpfile_filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("refuse-call: seccomp");
        return 1;
    }
    ::execv(argv[2], argv + 2);
    std::perror("refuse-call: exec");
    return 1;
}
