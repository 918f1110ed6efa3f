// Item keywords of routing descriptions as whole words, and the numbers
// read behind them.
#include "textscan.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// A digit right behind the keyword is not enough: "OL1 (km=2)" counts as an item, while the "ZL3"
// of "ZL3.txt" does not. "TG in a comment" has no code and counts 0.
TEST(ItemKeywords, CountAsWholeWordsOnly) {
    const struct {
        const char* text;
        const char* keyword;
        int count;
    } cases[] = {
        {"TG 2 (AE=33.71, AG=1)", "TG", 1},
        {"OL 1 (km=2) OL 3 (km=1)", "OL", 2},
        {"A=12.08) OL 3 (km=2)", "OL", 1},
        {"OL1 (km=2)", "OL", 1},  // the code may follow at once
        {"SUMTRIB 12&13&14 (k=1)", "SUMTRIB", 1},
        {"SP 1 (file = SPinflow.txt V0 = 1)", "SP", 1},
        {"AL 1 (=extern TOTAL.txt 0 0.5 1 mm)", "AL", 1},
        {"ZL 1 (=extern TGflow.txt 1 5)", "TG", 0},
        {"TG 3 ALPINE TOTAL", "AL", 0},
        {"ZL 2 (=extern ZL3.txt 1 5)", "ZL", 1},
        {"file = data/AL.txt", "AL", 0},
        {"file = res_SP.txt", "SP", 0},
        {"TG in a comment", "TG", 0},
        {"", "OL", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CountKeyword(c.text, c.keyword), c.count) << c.text << " / " << c.keyword;
}

TEST(ItemKeywords, SearchAndCodeSkipKeywordsInsideNames) {
    // The position is both start and result: after the code 2 is read it stands behind the digit,
    // and when no further item is found it goes to the end of the text and the code is 0.
    const std::string text = "TG 7 (AE=1, AG=1) ZL 1 (=extern TGflow.txt 1 5) AL 2 (=extern TOTAL.txt 0 1 2 mm)";
    EXPECT_EQ(FindKeyword(text, 0, "TG"), 0u);
    EXPECT_EQ(FindKeyword(text, 1, "TG"), std::string::npos);
    std::size_t position = 0;
    EXPECT_EQ(ReadItemCode(text, position, "AL"), 2);
    EXPECT_EQ(text.substr(position, 3), " (=");
    EXPECT_EQ(ReadItemCode(text, position, "AL"), 0);
    EXPECT_EQ(position, text.size());
    EXPECT_FALSE(IsKeywordAt(text, text.find("TOTAL") + 3, "AL"));
}

// A number that is too large still succeeds and uses up its digits: "99999999999 " gives INT_MAX
// and stops at the blank, 11 characters on. Without digits the position stays where it was.
TEST(ItemKeywords, WholeNumbersAreHeldToTheRangeOfAnInt) {
    const struct {
        const char* text;
        int value;
        bool ok;
        std::size_t used;
    } cases[] = {
        {" 12&13", 12, true, 3},
        {"99999999999 ", INT_MAX, true, 11},
        {"-99999999999", INT_MIN, true, 12},
        {"x", 0, false, 0},
        {"", 0, false, 0},
    };
    for (const auto& c : cases) {
        std::size_t position = 0;
        // Starts as the opposite of the expected result, so a ReadInt that left it unset would
        // fail.
        bool ok = !c.ok;
        EXPECT_EQ(ReadInt(c.text, position, ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(position, c.used) << c.text;
    }
}

}  // namespace
