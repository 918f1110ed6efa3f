// Wall time of the parts of the time loop (sub-models, outputs, station
// reading), kept only when the environment variable KORVA_TIMES is set to
// anything but "" or "0". At the end of the run one DEBUG entry per part
// gives its seconds, its share of the loop and its nanoseconds per active
// cell and step. Off, a part costs one test.
#pragma once

#include <chrono>
#include <string>
#include <vector>

class DiagLog;

class SubmodelTimes {
public:
    SubmodelTimes();

    bool On() const { return on; }
    // The index of the part `name` (made on first use).
    int Part(const std::string& name);
    // Runs body, adding its wall time to the part when timing is on.
    template <class Body>
    void Time(int part, Body body) {
        if (!on) {
            body();
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        body();
        seconds[static_cast<std::size_t>(part)] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    void StartLoop();
    void EndLoop(long steps);
    // The entries of the loop and of every part; cells are the active cells.
    void Report(DiagLog& log, double cells) const;

private:
    bool on = false;
    std::vector<std::string> names;
    std::vector<double> seconds;
    std::chrono::steady_clock::time_point loopStart;
    double loopSeconds = 0;
    long loopSteps = 0;
};
