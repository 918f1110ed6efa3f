/*
 * Sums wall time per named part and for the whole loop, then logs both. Part hands out the index
 * under which Time adds its seconds, StartLoop and EndLoop bracket the loop, and Report turns the
 * sums into entries.
 */
#include "submodel_times.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diaglog.h"

SubmodelTimes::SubmodelTimes() {
    const char* value = std::getenv("KORVA_TIMES");
    // Only an empty value or exactly "0" keeps timing off; "00" turns it on.
    on = value && *value && std::strcmp(value, "0") != 0;
}

int SubmodelTimes::Part(const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    // Both vectors grow together and never shrink, so an index stays valid for either.
    names.push_back(name);
    seconds.push_back(0.0);
    return static_cast<int>(names.size()) - 1;
}

void SubmodelTimes::StartLoop() {
    if (on) loopStart = std::chrono::steady_clock::now();
}

void SubmodelTimes::EndLoop(long steps) {
    if (!on) return;
    // Adds up, so several StartLoop and EndLoop pairs give one total.
    loopSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count();
    loopSteps += steps;
}

void SubmodelTimes::Report(DiagLog& log, double cells) const {
    if (!on) return;
    const double cellSteps = cells * static_cast<double>(loopSteps);
    // 2 s over 1e6 cells and 100 steps gives 20 ns.
    auto perCellStep = [&](double s) { return cellSteps > 0 ? s / cellSteps * 1e9 : 0.0; };
    char text[256];
    std::snprintf(text, sizeof text, "DEBUG: time loop: %.3f s, %ld steps of %.0f cells, %.1f ns per cell and step",
                  loopSeconds, loopSteps, cells, perCellStep(loopSeconds));
    log << text << "[end-entry]";
    double parts = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        parts += seconds[i];
        std::snprintf(text, sizeof text, "DEBUG: time of %s: %.3f s, %.1f %% of the loop, %.1f ns per cell and step",
                      names[i].c_str(), seconds[i], loopSeconds > 0 ? 100 * seconds[i] / loopSeconds : 0.0,
                      perCellStep(seconds[i]));
        log << text << "[end-entry]";
    }
    // Holds only if the parts lie within the loop and don't nest, as nested time would be
    // subtracted twice.
    std::snprintf(text, sizeof text, "DEBUG: time of the rest of the loop: %.3f s, %.1f ns per cell and step",
                  loopSeconds - parts, perCellStep(loopSeconds - parts));
    log << text << "[end-entry]";
}
