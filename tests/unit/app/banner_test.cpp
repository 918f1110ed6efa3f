/*
 * Pins down how command-line words map to diagnostics levels, how text is upper-cased, and that
 * the version line is clean of '$'.
 */
#include "banner.h"

#include <gtest/gtest.h>

TEST(CommandLineWords, LevelWordsInAnyCase) {
    struct Case {
        const char* word;
        int level;
    };
    // An empty or unknown word gives 4, the same as DEBUG.
    const Case cases[] = {{"FATAL", 0}, {"error", 1}, {"Warning", 2}, {"WARNING", 2}, {"warning", 2},
                          {"info", 3},  {"DEBUG", 4}, {"", 4},        {"verbose", 4}};
    for (const Case& c : cases) EXPECT_EQ(DiagLevelFromWord(c.word), c.level) << c.word;
}

TEST(CommandLineWords, ToUpperTouchesOnlyAsciiLetters) {
    // The z ends the hex escape; a hex digit there would be read into it.
    std::string text = "ab-Z\xe4z9";
    EXPECT_EQ(ToUpper(text), "AB-Z\xe4Z9");
    // The argument is changed in place too.
    EXPECT_EQ(text, "AB-Z\xe4Z9");
}

TEST(CommandLineWords, VersionLineHasNoDollar) {
    EXPECT_EQ(VersionLine().find('$'), std::string::npos);
    EXPECT_FALSE(VersionLine().empty());
}
