// One sub-channel per step: the translation queue and the two linear
// storages, tables of cases worked out by hand.
#include "channel_kernels.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace channelkernel;

constexpr double kTight = 1e-12;

TEST(ChannelKernel, TranslationQueue) {
    // One sub-interval (ns 1), the segment behind b = 0 of L = 3 positions
    // (delays up to 2); P the position of the last water.
    struct Case {
        std::vector<double> queue;  // positions 0..4
        int P, d;
        double input;
        std::vector<double> after;
        int P1;
        const char* row;
    };
    const Case cases[] = {
        // p = 0 + 1 + 1 + 0 = 2: the input goes to 2, the segment moves on:
        // out (position 1) is the input
        {{0, 6, 0, 0, 0}, 1, 0, 5, {0, 5, 0, 0, 0}, 1, "no delay: the input leaves at once"},
        // p = 3 > P + 1: position 2 takes min(queue 0, input 5) = 0
        {{0, 0, 0, 0, 0}, 1, 1, 5, {0, 0, 5, 0, 0}, 2, "a delay of one: the input waits a step"},
        {{0, 0, 5, 0, 0}, 2, 1, 0, {0, 5, 0, 0, 0}, 2, "the step after: the waiting water leaves"},
        // p = 4: positions 2 and 3 take min(6, 3) = 3 of the input
        {{0, 6, 0, 0, 0}, 1, 2, 3, {0, 3, 3, 3, 3}, 3, "the delay grew: the gap takes the smaller input"},
        // p = 4: positions 2 and 3 take min(1, 3) = 1 of the queue
        {{0, 1, 0, 0, 0}, 1, 2, 3, {0, 1, 1, 3, 3}, 3, "the delay grew: the gap takes the smaller queue"},
        // p = 2 < P + 1 = 4: the input overwrites what waited at 2
        {{0, 1, 7, 8, 0}, 3, 0, 4, {0, 4, 8, 0, 0}, 1, "the delay shrank: the input goes before the water"},
    };
    for (const Case& c : cases) {
        std::vector<double> q = c.queue;
        const double x[2] = {0, c.input};
        const int p = InputPosition(0, 1, c.d);
        if (p > c.P + 1) FillGap(q.data(), c.P, p, GapFromQueue(q[c.P], x[1]) ? q[c.P] : x[1]);
        EnqueueAndAdvance(q.data(), p, x, 1, 0, 3);
        for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i], c.after[i]) << c.row << " at " << i;
        EXPECT_EQ(p - 1, c.P1) << c.row;
    }
    // Two sub-intervals behind b = 3: p = 3 + 1 + 2 + 1.
    EXPECT_EQ(InputPosition(3, 2, 1), 7);
    std::vector<double> q(11, 0.0);
    const double x[3] = {0, 1, 2};
    EnqueueAndAdvance(q.data(), 7, x, 2, 3, 4);
    // 1 and 2 at 7 and 8, then 4..7 take 6..9: 0, 1, 2, 0
    const std::vector<double> expected{0, 0, 0, 0, 0, 1, 2, 0, 2, 0, 0};
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i], expected[i]) << "two sub-intervals at " << i;
    // The gap is the positions strictly between P = 1 and p = 4: 2 and 3.
    std::vector<double> gap{5, 6, 7, 8, 9};
    FillGap(gap.data(), 1, 4, 0.5);
    EXPECT_EQ(gap, (std::vector<double>{5, 6, 0.5, 0.5, 9})) << "the gap only";
    const double values[] = {9, 1, 4, 2, 8};
    EXPECT_EQ(Largest(values, 1, 3), 4);
    EXPECT_EQ(Largest(values, 3, 2), 8);
    EXPECT_EQ(Largest(values, 1, 1), 1);
}

TEST(ChannelKernel, HeldWaterRelease) {
    // ((1 - s)(1 - em) + s (1 - ef)) / ((1 - s')(1 - em) + s' (1 - ef))
    struct Case {
        double em, ef, s, sPrevious, expected;
        const char* row;
    };
    const Case cases[] = {
        {0.5, 0.8, 0.3, 0.3, 1, "the share stays"},
        {0.6, 0.6, 0.5, 0, 1, "equal constants"},
        {0.5, 0.8, 0.5, 0, 0.7, "(0.25 + 0.1) / 0.5"},
        {0.5, 0.8, 0, 1, 2.5, "(0.5) / 0.2"},
        {0.5, 0.9, 0, 1, 5, "ef 0.9: 0.5 / 0.1"},
        {0.6, 0.8, 0.5, 0, 0.75, "em 0.6: (0.2 + 0.1) / 0.4"},
        {1, 0.5, 0.5, 0, 1, "storages that released nothing"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(HeldWaterRelease({c.em, c.ef}, c.s, c.sPrevious), c.expected, kTight) << c.row;
}

TEST(ChannelKernel, RetentionOutflowTermByTerm) {
    // (1 - em)(1 - s) I + em (1 - s') W + (1 - ef) s I + ef s' W with
    // em 0.5, ef 0.8, s 0.25, s' 0.5, I 4, W 3: 1.5 + 0.75 + 0.2 + 1.2
    struct Case {
        double em, ef, s, sPrevious, in, last, expected;
        const char* row;
    };
    const Case cases[] = {
        {0.5, 0.8, 0.25, 0.5, 4, 3, 3.65, "the base"},
        {0.5, 0.8, 0.25, 0.5, 0, 3, 1.95, "no inflow: 0.75 + 1.2"},
        {0.5, 0.8, 0.25, 0.5, 4, 0, 1.7, "nothing held: 1.5 + 0.2"},
        {0.5, 0.8, 0, 0.5, 4, 3, 3.95, "no flood plain now: 2 + 0.75 + 1.2"},
        {0.5, 0.8, 0.25, 0, 4, 3, 3.2, "no flood plain before: 1.5 + 1.5 + 0.2"},
        {0.6, 0.8, 0.25, 0.5, 4, 3, 3.5, "em 0.6: 1.2 + 0.9 + 0.2 + 1.2"},
        {0.5, 0.9, 0.25, 0.5, 4, 3, 3.7, "ef 0.9: 1.5 + 0.75 + 0.1 + 1.35"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RetentionOutflow({c.em, c.ef}, c.s, c.sPrevious, c.in, c.last), c.expected, kTight) << c.row;
}

TEST(ChannelKernel, RetainOverTheSubIntervals) {
    // em 0.5, ef 0.8, the share grows from 0 to 0.5: release 0.7.
    // 1: 0.5 x 0.5 x 4 + 0.5 x 1 x 0.7 x 2 + 0.2 x 0.5 x 4 = 1 + 0.7 + 0.4
    // 2: 0.5 x 0.5 x 2 + 0.5 x 1 x 0.7 x 1 + 0.2 x 0.5 x 2 = 0.5 + 0.35 + 0.2
    const double in[3] = {0, 4, 2};
    double previous[3] = {0, 2, 1};
    double out[3] = {-1, -1, -1};
    Retain({0.5, 0.8}, 0.5, 0, in, previous, out, 2);
    EXPECT_NEAR(out[1], 2.1, kTight);
    EXPECT_NEAR(out[2], 1.05, kTight);
    EXPECT_EQ(out[0], -1) << "sub-intervals count from 1";
    EXPECT_EQ(previous[1], out[1]) << "the outflow is the next step's last";
    EXPECT_EQ(previous[2], out[2]);
    // A steady state: with the share unchanged, an inflow of 1 and a last
    // outflow of 1 give 1 again.
    const double steady[2] = {0, 1};
    double last[2] = {0, 1};
    double o[2] = {0, 0};
    Retain({0.5, 0.8}, 0.3, 0.3, steady, last, o, 1);
    EXPECT_NEAR(o[1], 1, kTight);
}

}  // namespace
