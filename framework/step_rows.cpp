#include "step_rows.h"

#include <algorithm>

namespace steprows {
namespace {

// Used on the main thread only, between the steps' parallel loops.
long stepsBegun = 0;
long openStep = 0;    // the step begun and not finished, 0 for none
long failedStep = 0;  // the step that failed, 0 for none

}  // namespace

void StartLoop() {
    openStep = 0;
    failedStep = 0;
}

void BeginStep() { openStep = ++stepsBegun; }

void FinishStep() { openStep = 0; }

void FailStep() {
    if (openStep != 0) failedStep = openStep;
    openStep = 0;
}

void RowsOfStep::Stored() {
    if (step_ != openStep) {
        step_ = openStep;
        rows_ = 0;
    }
    if (openStep != 0) ++rows_;
}

long RowsOfStep::Kept(long buffered) const {
    return failedStep != 0 && step_ == failedStep ? buffered - std::min(rows_, buffered) : buffered;
}

}  // namespace steprows
