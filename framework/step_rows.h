// The step that the time loop computes, and the rows that the tables store
// in it. A step that fails after some sub-models have finished it leaves a
// row of it in their tables and none in the others; those rows are not
// written, so that every table ends at the last step that every sub-model
// finished.
#pragma once

namespace steprows {

// The time loop of a run: it starts, a step begins, every sub-model has
// finished the step, the step failed before that (its rows are dropped
// from then on).
void StartLoop();
void BeginStep();
void FinishStep();
void FailStep();

// The rows of one table that belong to the step now computed.
class RowsOfStep {
public:
    // A row was stored.
    void Stored();
    // Of the `buffered` rows, those to write: all but the last ones when
    // they belong to a failed step.
    long Kept(long buffered) const;
    // The buffer was written (or emptied).
    void Written() { rows_ = 0; }

private:
    long step_ = 0;  // the step of the rows counted
    long rows_ = 0;
};

}  // namespace steprows
