// One sub-channel of a routing channel per step, as functions of plain
// values: the translation queue (the water of the step enters behind the
// water of the delay, the segment moves on by one step), then the retention
// in a main-channel and a flood-plain linear storage. Flows in mm per
// sub-interval, sub-intervals 1..ns, queue positions as the description
// keeps them.
//
// The expressions are written in the order the model has always evaluated
// them: a regrouped sum would change the last bits of the results.
#pragma once

#include <algorithm>

namespace channelkernel {

// The two storages of a sub-channel: em = exp(-1/k_m) of the main channel,
// ef = exp(-1/k_f) of the flood plains.
struct Retention {
    double em = 0, ef = 0;
};

// The largest of values[first .. first + count - 1].
inline double Largest(const double* values, int first, int count) {
    double largest = values[first];
    for (int i = 1; i < count; ++i) largest = std::max(largest, values[first + i]);
    return largest;
}

// Position of the first sub-interval of the step's input in the queue of a
// sub-channel that starts behind position b, with ns sub-intervals and a
// delay of d sub-intervals.
inline int InputPosition(int b, int ns, int d) { return b + 1 + ns + d; }

// The delay grew when the input starts more than one behind the last water
// P: the positions between take the smaller of the last water and the
// input's first sub-interval. True when that is the queue's.
inline bool GapFromQueue(double lastQueued, double firstInput) { return lastQueued < firstInput; }
inline void FillGap(double* queue, int P, int p, double value) {
    for (int j = P + 1; j < p; ++j) queue[j] = value;
}

// The input x[1..ns] enters at position p, then the segment behind b
// (positions b+1 .. b+L) moves on by one step of ns sub-intervals.
inline void EnqueueAndAdvance(double* queue, int p, const double* x, int ns, int b, int L) {
    for (int i = 1; i <= ns; ++i) queue[p + i - 1] = x[i];
    double* segment = queue + b;
    for (int j = 1; j <= L; ++j) segment[j] = segment[j + ns];
}

// After a step with the flood-plain share s' and outflow O' the two storages
// of a sub-channel hold W = e'/(1 - e')·O' together, e' = (1 - s')e_m + s'e_f.
// The next step divides W and its inflow I between them by its own share s
// and each storage releases its part 1 - e of what it got, so that
// O = (1 - e)(I + W) and the term of O' carries (1 - e)/(1 - e'). The factor
// is exactly 1 where the share stays or both constants are equal; where the
// share changes it keeps the held water from being made or lost.
inline double HeldWaterRelease(const Retention& r, double s, double sPrevious) {
    if (s == sPrevious || r.em == r.ef) return 1.0;
    const double releasedBefore = (1 - sPrevious) * (1 - r.em) + sPrevious * (1 - r.ef);
    if (!(releasedBefore > 0)) return 1.0;  // storages that release nothing: no finite content
    return ((1 - s) * (1 - r.em) + s * (1 - r.ef)) / releasedBefore;
}

// The outflow of one sub-interval from the inflow `in` and the released
// last outflow `last` (the last outflow times HeldWaterRelease): the main
// channel takes 1 - s of the inflow, the flood plains s.
inline double RetentionOutflow(const Retention& r, double s, double sPrevious, double in, double last) {
    return (1 - r.em) * (1 - s) * in + r.em * (1 - sPrevious) * last + (1 - r.ef) * s * in + r.ef * sPrevious * last;
}

// The retention of a step: in[1..ns] through the storages, out[1..ns] the
// outflow, previous[1..ns] the last step's outflow, replaced by this one's.
inline void Retain(const Retention& r, double s, double sPrevious, const double* in, double* previous, double* out,
                   int ns) {
    const double release = HeldWaterRelease(r, s, sPrevious);
    for (int i = 1; i <= ns; ++i) {
        const double o = RetentionOutflow(r, s, sPrevious, in[i], release * previous[i]);
        out[i] = o;
        previous[i] = o;
    }
}

}  // namespace channelkernel
