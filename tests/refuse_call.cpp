// Runs a program whose kernel refuses one kind of system call and allows
// everything else: the tests of what a program does when a way it prefers
// is not there.
//   madvise-dontneed  madvise(MADV_DONTNEED) fails with EINVAL, as it does
//                     for locked memory: a region's pages cannot be dropped
//   vmsplice          vmsplice fails with ENOSYS, as on a kernel without it
//   vmsplice-einval   vmsplice fails with EINVAL, as for an output it cannot
//                     hand pages to
//   vmsplice-einval-from N  the same from the program's Nth call on (from 1),
//                     the calls before it made: a refusal after pages were
//                     handed
// Usage: refuse-call madvise-dontneed|vmsplice|vmsplice-einval PROGRAM [ARGS...]
//        refuse-call vmsplice-einval-from N PROGRAM [ARGS...]
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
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

// A message of one byte with room for one descriptor: how the listener goes
// from the program's side of the fork to its supervisor. Not to be copied:
// it points into itself.
struct DescriptorMessage {
    char space[CMSG_SPACE(sizeof(int))] = {};
    char byte = 0;
    iovec one{&byte, 1};
    msghdr header{};

    DescriptorMessage()
    {
        header.msg_iov = &one;
        header.msg_iovlen = 1;
        header.msg_control = space;
        header.msg_controllen = sizeof space;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

// Runs the program with its vmsplice calls handed to this process, which
// lets the first ones be made and refuses the rest with EINVAL: a filter
// cannot count, its supervisor can. Exits as the program does.
int refuse_from(long first, char** argv)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        std::perror("refuse-call: socketpair");
        return 1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<sock_filter> filter = filter_of(__NR_vmsplice, {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF)});
        const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
        int listener = -1;
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
            listener = static_cast<int>(
                ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
        if (listener < 0) {
            std::perror("refuse-call: seccomp");
            ::_exit(1);
        }
        // The listener goes to the supervisor, never to the program.
        DescriptorMessage message;
        cmsghdr* rights = CMSG_FIRSTHDR(&message.header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &listener, sizeof listener);
        if (::sendmsg(pair[1], &message.header, 0) != 1)
            ::_exit(1);
        ::close(listener);
        ::execv(argv[0], argv);
        std::perror("refuse-call: exec");
        ::_exit(1);
    }
    ::close(pair[1]);
    DescriptorMessage message;
    int listener = -1;
    if (child > 0 && ::recvmsg(pair[0], &message.header, 0) == 1 && CMSG_FIRSTHDR(&message.header) != nullptr)
        std::memcpy(&listener, CMSG_DATA(CMSG_FIRSTHDR(&message.header)), sizeof listener);
    ::close(pair[0]);
    long calls = 0;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, listener >= 0 ? WNOHANG : 0);
        if (ended == child || ended < 0)
            return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
        pollfd wait{listener, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0 || !(wait.revents & POLLIN))
            continue;
        seccomp_notif call{};
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0)
            continue;  // the caller is gone, or the call was broken off
        seccomp_notif_resp answer{};
        answer.id = call.id;
        if (++calls < first)
            answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        else
            answer.error = -EINVAL;
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const char* what = argc >= 3 ? argv[1] : "";
    if (std::strcmp(what, "vmsplice-einval-from") == 0 && argc >= 4 && std::atol(argv[2]) > 0)
        return refuse_from(std::atol(argv[2]), argv + 3);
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
