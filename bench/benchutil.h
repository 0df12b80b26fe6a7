// What the benchmarks share: the clocks, medians of timed runs, a side-by-side result line, the
// environment and the machine's load, the allocator's figures and settings, and a run in a process of its own. Plain C++
// and POSIX, no Qt: every benchmark can include it.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Milliseconds, or seconds, from A to B.
inline double Ms(Clock::time_point A, Clock::time_point B) { return std::chrono::duration<double, std::milli>(B - A).count(); }
inline double Seconds(Clock::time_point A, Clock::time_point B) { return std::chrono::duration<double>(B - A).count(); }

// Processor time in seconds: of the whole process, or with CLOCK_THREAD_CPUTIME_ID of the calling
// thread alone.
inline double CpuSeconds(clockid_t Which = CLOCK_PROCESS_CPUTIME_ID) {
    timespec T{};
    clock_gettime(Which, &T);
    return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}
inline double ThreadCpuSeconds() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }

// The median of the figures (of an even count, the mean of the middle two); 0 of none.
inline double MedianOf(std::vector<double> V) {
    if (V.empty()) return 0;
    std::sort(V.begin(), V.end());
    const std::size_t H = V.size() / 2;
    return V.size() % 2 ? V[H] : (V[H - 1] + V[H]) / 2;
}

// The median of Runs timings of Fn, in milliseconds; Prepare (when given) runs untimed before each.
inline double MedianMs(int Runs, const std::function<void()>& Fn, const std::function<void()>& Prepare = {}) {
    std::vector<double> T;
    for (int I = 0; I < Runs; ++I) {
        if (Prepare) Prepare();
        const auto A = Clock::now();
        Fn();
        T.push_back(Ms(A, Clock::now()));
    }
    return MedianOf(std::move(T));
}

// A over B, 0 where B is not a positive figure (a contender that did not run).
inline double Ratio(double A, double B) { return B > 0 ? A / B : 0.0; }

// What a result line ends with: nothing when the contenders' checksums agree.
inline const char* Mismatch(bool Agree) { return Agree ? "" : "  MISMATCH"; }

// One line of a side-by-side table: ours, the limit and the peer in Unit, ours as a multiple of
// each, and the checksums of the three (a figure counts only when they agree). A Peer below 0 is
// a peer that did not run: its column stays empty and its checksum is left out.
inline void PrintSideBySide(const char* What, double Ours, double Limit, double Peer, long long C1, long long C2,
                            long long C3, const char* Unit = "ms") {
    if (Peer < 0) {
        std::printf("%-28s %10.2f %s %10.2f %s %10s %s   x%6.2f of limit  %14s   checksums %lld %lld%s\n", What, Ours, Unit,
                    Limit, Unit, "-", Unit, Ratio(Ours, Limit), "", C1, C2, Mismatch(C1 == C2));
        return;
    }
    std::printf("%-28s %10.2f %s %10.2f %s %10.2f %s   x%6.2f of limit  x%6.2f of peer   checksums %lld %lld %lld%s\n",
                What, Ours, Unit, Limit, Unit, Peer, Unit, Ratio(Ours, Limit), Ratio(Ours, Peer), C1, C2, C3,
                Mismatch(C1 == C2 && C2 == C3));
}

// The environment variable, or Default when it is unset or empty.
inline std::string Env(const char* Name, const char* Default = "") {
    const char* V = std::getenv(Name);
    return V && *V ? V : Default;
}

// The machine's load average over the last minute, to print beside a figure; -1 when unknown.
inline double LoadAverage() {
    double L[1] = {-1};
    return getloadavg(L, 1) == 1 ? L[0] : -1;
}

// Bytes the allocator has handed out and not yet taken back (the heap in use).
inline long long HeapBytes() {
    const struct mallinfo2 M = mallinfo2();
    return static_cast<long long>(M.uordblks + M.hblkhd);
}
inline long HeapKb() { return static_cast<long>(HeapBytes() / 1024); }

// Freed memory stays in the process: otherwise whether the allocator hands a freed table's
// megabytes back to the system (and the next fill faults them in again) turns on the order of the
// last frees and on the sizes of the pieces, not on the work measured. BENCH_MALLOC_DEFAULT=1
// keeps the allocator's own behaviour.
inline void KeepFreedMemory() {
    if (!Env("BENCH_MALLOC_DEFAULT").empty()) return;
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

// Qt draws off screen unless the caller names a platform; with RuntimeFolder, Qt also finds a
// runtime folder of the user's own (made if missing) when none is set.
inline void UseOffscreen(bool RuntimeFolder = false) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (RuntimeFolder && !std::getenv("XDG_RUNTIME_DIR")) {
        const std::string Dir = "/tmp/runtime-" + std::to_string(getuid());
        mkdir(Dir.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", Dir.c_str(), 1);
    }
}

// Runs Fn in a forked child (which starts from what the process holds now, and whose memory and
// caches go with it) and hands back what Fn returns, a plain struct, through a pipe. False when
// the child could not be made or did not finish. PeakKb, when given, takes the child's peak
// resident size.
template <class R, class F>
bool InChild(R& Out, F Fn, long* PeakKb = nullptr) {
    int Fd[2];
    if (pipe(Fd) != 0) return false;
    const pid_t Pid = fork();
    if (Pid == 0) {
        close(Fd[0]);
        const R Result = Fn();
        const bool Ok = write(Fd[1], &Result, sizeof Result) == ssize_t(sizeof Result);
        _exit(Ok ? 0 : 1);
    }
    close(Fd[1]);
    const bool Read = Pid > 0 && read(Fd[0], &Out, sizeof Out) == ssize_t(sizeof Out);
    close(Fd[0]);
    int Status = 0;
    rusage U{};
    if (Pid > 0) wait4(Pid, &Status, 0, &U);
    if (PeakKb) *PeakKb = U.ru_maxrss;
    return Read && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

}  // namespace bench
