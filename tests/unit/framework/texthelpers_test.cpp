#include "texthelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kDelimiters = "\t ;,";

TEST(TextHelpers, FindSubstringGivesZeroAtStartAndWhenAbsent) {
    struct Case {
        const char* text;
        const char* pattern;
        int position;
    };
    const Case cases[] = {
        {"abc def", "abc", 0},                      // a match at the start ...
        {"abc def", "xyz", 0},                      // ... looks like no match
        {" abc def", "abc", 1},                     // a blank in front tells them apart
        {"abc def", "def", 4},  {"aXbXc", "X", 1},  // the first occurrence
    };
    for (const Case& k : cases) EXPECT_EQ(FindSubstring(k.text, k.pattern), k.position) << k.text << " / " << k.pattern;
}

TEST(TextHelpers, CutStringKeepsLengthPlusOneCharacters) {
    struct Case {
        const char* text;
        int start;
        int length;
        const char* result;
    };
    const Case cases[] = {
        {"abcdef", 1, 2, "bcd"},     {"abcdef", 0, 0, "a"}, {"abcdef", 4, 10, "ef"},  // cut at the end of the text
        {"abcdef", -1, 2, "abcdef"},                                                  // negative start: unchanged
        {"abcdef", 1, -1, "abcdef"},                                                  // negative length: unchanged
        {"abc", 5, 1, ""},                                                            // start behind the text
    };
    for (const Case& k : cases) {
        std::string text = k.text;
        std::string& result = CutString(text, k.start, k.length);
        EXPECT_EQ(&result, &text);
        EXPECT_EQ(text, k.result) << k.text << " " << k.start << " " << k.length;
    }
}

TEST(TextHelpers, TokenizeKeepsQuotedPartWhole) {
    const std::string text = "first,\"quoted, part\",third,";
    std::vector<std::string> tokens;
    EXPECT_EQ(Tokenize(text, kDelimiters, tokens, true), 4);
    EXPECT_EQ(tokens, (std::vector<std::string>{"first", "\"quoted, part\"", "third", ""}));

    tokens.clear();
    EXPECT_EQ(Tokenize(text, kDelimiters, tokens, false), 3);
    EXPECT_EQ(tokens, (std::vector<std::string>{"first", "\"quoted, part\"", "third"}));
}

TEST(TextHelpers, TokenizeAppendsAndSkipsRunsOfDelimiters) {
    std::vector<std::string> tokens{"kept"};
    EXPECT_EQ(Tokenize("  a;; b\t,c", kDelimiters, tokens, false), 4);
    EXPECT_EQ(tokens, (std::vector<std::string>{"kept", "a", "b", "c"}));
}

TEST(TextHelpers, TokenizeOfDelimitersOnly) {
    std::vector<std::string> tokens;
    EXPECT_EQ(Tokenize(" ;, ", kDelimiters, tokens, false), 0);
    EXPECT_EQ(Tokenize(" ;, ", kDelimiters, tokens, true), 2);
    EXPECT_EQ(tokens, (std::vector<std::string>{"", ""}));
    tokens.clear();
    EXPECT_EQ(Tokenize("", kDelimiters, tokens, true), 0);
}

TEST(TextHelpers, TokenizeQuoteEscapes) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases = {
        // an escaped quote does not close the part
        {R"("a\"b c" d)", {R"("a\"b c")", "d"}},
        // an escaped backslash in front of the quote does
        {R"("a\\" b)", {R"("a\\")", "b"}},
        // the character behind a closing quote is taken as its delimiter
        {R"("ab"x,y)", {R"("ab")", "y"}},
        // an unclosed quoted part takes the rest of the text
        {R"(a "b c,d)", {"a", R"("b c,d)"}},
    };
    for (const Case& k : cases) {
        std::vector<std::string> tokens;
        Tokenize(k.text, kDelimiters, tokens, false);
        EXPECT_EQ(tokens, k.tokens) << k.text;
    }
    // A quote that is a delimiter starts no quoted part.
    std::vector<std::string> tokens;
    EXPECT_EQ(Tokenize("a\"b c\"d", "\" ", tokens, false), 4);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(TextHelpers, AddDirectoryJoinsWithoutSeparator) {
    struct Case {
        const char* directory;
        const char* name;
        const char* result;
    };
    const Case cases[] = {
        {"out/", "grid.asc", "out/grid.asc"}, {"out/", "sub/grid.asc", "out/sub/grid.asc"},
        {"out", "grid.asc", "outgrid.asc"},   {"out/", "/abs/grid.asc", "/abs/grid.asc"},
        {"out/", "~/grid.asc", "~/grid.asc"}, {"", "grid.asc", "grid.asc"},
    };
    for (const Case& k : cases) {
        std::string name = k.name;
        AddDirectory(k.directory, name);
        EXPECT_EQ(name, k.result) << k.directory << " + " << k.name;
    }
}

}  // namespace
