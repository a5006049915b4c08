// no_unnamed_files PROGRAM [ARGUMENTS...]: runs PROGRAM where no file system makes unnamed
// files: every open with O_TMPFILE fails with EOPNOTSUPP, the answer of FAT and exFAT cards
// and of some network mounts. A seccomp filter gives that answer in the kernel, so the
// program under test runs unchanged and takes its fallback exactly as it would on such a
// card. Exit status 125 when the filter cannot be installed.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;
#endif

// O_TMPFILE without the O_DIRECTORY it includes: the bit that makes an open unnamed.
constexpr unsigned kTmpfileBit = O_TMPFILE & ~O_DIRECTORY;

// The low 32 bits of system call argument `n` (little-endian).
constexpr unsigned ArgumentOffset(int n) {
    return offsetof(seccomp_data, args) + static_cast<unsigned>(n) * sizeof(__u64);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: no_unnamed_files PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    if (kArch == 0) {
        std::fprintf(stderr, "no_unnamed_files: no filter for this architecture\n");
        return 125;
    }
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        // openat(dirfd, path, flags, mode): flags are argument 2.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentOffset(2)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 5, 0),  // to the refusal
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
#ifdef __NR_open
        // open(path, flags, mode): flags are argument 1.
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 2),  // not open: allowed
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentOffset(1)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 1, 0),  // to the refusal
#else  // the same number of statements, so that the jumps above land alike
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
#endif
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("no_unnamed_files: seccomp");
        return 125;
    }
    execvp(argv[1], argv + 1);
    std::perror("no_unnamed_files: exec");
    return 127;
}
