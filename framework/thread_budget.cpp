#include "thread_budget.h"

#include <omp.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace threadbudget {
namespace {

constexpr double kSecondsBetweenSamples = 0.25;

// What one measurement of the machine needs.
struct Sample {
    double wallSeconds = 0;  // steady clock
    double busySeconds = 0;  // of the processors this process may use, all processes
    double ownSeconds = 0;   // this process's processor time
    bool valid = false;
};

struct State {
    bool following = false;
    int processors = 1;
    int threads = 1;
    Sample last;
};

State& TheState() {
    static State state;
    return state;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double OwnSeconds() {
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Busy time of the processors in this process's affinity mask, all
// processes together, from /proc/stat; < 0 when it cannot be read.
double BusySeconds() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const bool masked = sched_getaffinity(0, sizeof(allowed), &allowed) == 0;
    std::FILE* file = std::fopen("/proc/stat", "r");
    if (!file) return -1;
    char line[512];
    double ticks = 0;
    bool any = false;
    while (std::fgets(line, sizeof line, file)) {
        int cpu = -1;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
        if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &user, &nice, &system, &idle,
                        &iowait, &irq, &softirq, &steal) != 9)
            continue;
        if (masked && (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed))) continue;
        ticks += static_cast<double>(user + nice + system + irq + softirq + steal);
        any = true;
    }
    std::fclose(file);
    const long perSecond = sysconf(_SC_CLK_TCK);
    return any && perSecond > 0 ? ticks / static_cast<double>(perSecond) : -1;
}

Sample Measure() {
    Sample s;
    s.wallSeconds = WallSeconds();
    s.ownSeconds = OwnSeconds();
    s.busySeconds = BusySeconds();
    s.valid = s.busySeconds >= 0;
    return s;
}

// Runnable tasks of the machine (the first number of the fourth field of
// /proc/loadavg), 0 when unknown.
int RunningTasks() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (!file) return 0;
    double one = 0, five = 0, fifteen = 0;
    int running = 0, total = 0;
    const int got = std::fscanf(file, "%lf %lf %lf %d/%d", &one, &five, &fifteen, &running, &total);
    std::fclose(file);
    return got == 5 ? running : 0;
}

void Apply(State& state, int threads) {
    if (threads == state.threads) return;
    state.threads = threads;
    omp_set_num_threads(threads);
}

}  // namespace

int Follow(int current, int processors, double othersBusy, double ownBusy) {
    const int most = std::max(1, processors);
    const double others = std::max(0.0, othersBusy);
    const double own = std::max(0.0, ownBusy);
    // What the others leave idle, but no more than this run's share of the
    // busy machine: runs whose threads wait for each other leave processors
    // idle that are not free.
    double free = static_cast<double>(most) - others;
    if (own + others > 0) free = std::min(free, static_cast<double>(most) * own / (own + others));
    const int target = std::clamp(static_cast<int>(std::floor(free + 0.5)), 1, most);
    // Down at once: a thread too many makes every loop wait for it while
    // the system has put it aside. Up half the way, at least one thread.
    if (target <= current) return target;
    const int step = (target - current) / 2;
    return std::clamp(current + std::max(step, 1), 1, most);
}

int AtStart(int processors, int running) {
    const int most = std::max(1, processors);
    if (running <= 0) return most;
    return std::clamp(most - (running - 1), 1, most);
}

void Begin() {
    State& state = TheState();
    state.following = std::getenv("OMP_NUM_THREADS") == nullptr;
    if (!state.following) return;
    state.processors = std::max(1, omp_get_num_procs());
    state.threads = omp_get_max_threads();
    state.last = Measure();
    if (!state.last.valid) {
        state.following = false;
        return;
    }
    Apply(state, AtStart(state.processors, RunningTasks()));
}

void Step() {
    State& state = TheState();
    if (!state.following) return;
    const double now = WallSeconds();
    if (now - state.last.wallSeconds < kSecondsBetweenSamples) return;
    const Sample sample = Measure();
    if (!sample.valid) return;
    const double wall = sample.wallSeconds - state.last.wallSeconds;
    const double own = (sample.ownSeconds - state.last.ownSeconds) / wall;
    const double others = (sample.busySeconds - state.last.busySeconds) / wall - own;
    state.last = sample;
    Apply(state, Follow(state.threads, state.processors, others, own));
}

}  // namespace threadbudget
