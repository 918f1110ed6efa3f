// The 1-based view: number 1 is the first element, n the last, and a loop
// over it visits 1..n in order, over a vector kept from 0 and over one whose
// slot 0 holds something else.
#include <gtest/gtest.h>

#include <vector>

#include "one_based.h"

namespace {

TEST(OneBased, NumberOneIsTheFirstElementAndNTheLast) {
    std::vector<int> shifted{10, 20, 30};
    OneBased<int> numbered = Numbered(shifted);
    EXPECT_EQ(numbered.size(), 3);
    EXPECT_EQ(numbered.count(), 3);
    EXPECT_EQ(numbered[1], 10);
    EXPECT_EQ(numbered[3], 30);
    numbered[2] = 21;  // the view writes through to the vector
    EXPECT_EQ(shifted[1], 21);

    std::vector<int> slotZero{-1, 10, 20, 30};  // slot 0 is not numbered
    OneBased<int> past = PastSlotZero(slotZero);
    EXPECT_EQ(past.size(), 3);
    EXPECT_EQ(past[1], 10);
    EXPECT_EQ(past[3], 30);
    EXPECT_EQ(&past[1], &slotZero[1]);
    EXPECT_EQ(PastSlotZero(std::vector<int>{}).size(), 0);
}

TEST(OneBased, RangeForVisitsOneToNInOrderAndAConstViewReads) {
    const std::vector<int> slotZero{-1, 10, 20, 30};
    const OneBased<const int> view = PastSlotZero(slotZero);
    std::vector<int> seen;
    for (const int& v : view) seen.push_back(v);
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));
    // The element a loop visits as the i-th is view[i].
    int i = 0;
    for (const int& v : view) EXPECT_EQ(&v, &view[++i]);
    EXPECT_EQ(i, view.count());
    const OneBased<const int> numbered = Numbered(slotZero);
    EXPECT_EQ(numbered[1], -1);
    EXPECT_EQ(numbered[4], 30);
    std::vector<int> writable{7, 8};
    const OneBased<const int> readOnly = Numbered(writable);  // a writing view reads as a const one
    EXPECT_EQ(&readOnly[2], &writable[1]);
}

}  // namespace
