// Runs a program whose kernel refuses one kind of system call and allows
// everything else: the tests of what a program does when a way it prefers
// is not there.
//   madvise-dontneed  madvise(MADV_DONTNEED) fails with EINVAL, as it does
//                     for locked memory: a region's pages cannot be dropped
//   vmsplice          vmsplice fails with ENOSYS, as on a kernel without it
//   vmsplice-einval   vmsplice fails with EINVAL, as for an output it cannot
//                     hand pages to
// Usage: refuse-call madvise-dontneed|vmsplice|vmsplice-einval PROGRAM [ARGS...]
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
#include <initializer_list>
#include <vector>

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

constexpr sock_filter kAllow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);

sock_filter refuse_with(int error)
{
    return BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA));
}

// A filter that allows every call but the one numbered call, whose rule
// decides: a refusal it returns, or the allowing return after it.
std::vector<sock_filter> filter_of(unsigned call, std::initializer_list<sock_filter> rule)
{
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        kAllow,
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, static_cast<unsigned char>(rule.size())),
    };
    filter.insert(filter.end(), rule);
    filter.push_back(kAllow);
    return filter;
}

}  // namespace

int main(int argc, char** argv)
{
    const char* what = argc >= 3 ? argv[1] : "";
    std::vector<sock_filter> filter;
    // The low 32 bits of the argument hold MADV_DONTNEED whole.
    if (std::strcmp(what, "madvise-dontneed") == 0)
        filter =
            filter_of(__NR_madvise, {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
                                     BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, MADV_DONTNEED, 0, 1), refuse_with(EINVAL)});
    else if (std::strcmp(what, "vmsplice") == 0)
        filter = filter_of(__NR_vmsplice, {refuse_with(ENOSYS)});
    else if (std::strcmp(what, "vmsplice-einval") == 0)
        filter = filter_of(__NR_vmsplice, {refuse_with(EINVAL)});
    if (filter.empty()) {
        std::fprintf(stderr, "usage: %s madvise-dontneed|vmsplice|vmsplice-einval PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("refuse-call: seccomp");
        return 1;
    }
    ::execv(argv[2], argv + 2);
    std::perror("refuse-call: exec");
    return 1;
}
