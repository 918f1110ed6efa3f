#include "numbertext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string G(double v) {
    char text[numbertext::kMaxGLength];
    return std::string(text, numbertext::FormatG(text, v));
}

std::string Printf(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

TEST(NumberText, FormatGIsPrintfG) {
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -1.0,
                             1234567.8,
                             123456.7,
                             999999.5,
                             0.0001,
                             0.00001234567,
                             1e-5,
                             -9999.0,
                             600012.7,
                             1e300,
                             -2.5e-300,
                             12.3456789,
                             100.000001,
                             5e-324,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::max()};
    for (double v : values) EXPECT_EQ(G(v), Printf(v)) << v;
    EXPECT_EQ(G(1234567.8), "1.23457e+06");

    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        const double v = mantissa(random) * std::pow(10.0, exponent(random));
        ASSERT_EQ(G(v), Printf(v)) << v;
    }
    // Values at and next to the halves of the sixth digit, and at the edges
    // of the digit count and of the fixed form.
    std::uniform_int_distribution<long> sixDigits(100000, 999999);
    std::uniform_int_distribution<int> shift(-9, 18);
    for (int i = 0; i < 20000; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%ld5e%d", sixDigits(random), shift(random) - 6);
        const double v = std::strtod(text, nullptr);
        for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300), -v}) ASSERT_EQ(G(w), Printf(w)) << text;
    }
    const double edges[] = {
        123456.5,       123457.5, 0.5,         2.5,  999999.5,    999999.4999, 9999995, 99999.95, 0.0001, 0.00009999995,
        0.000099999949, 1e-5,     9.999995e-6, 1e15, 9.999995e15, 1e16,        123456,  1e6,      999999};
    for (double v : edges) EXPECT_EQ(G(v), Printf(v)) << v;
    // Whole numbers (codes, cell sizes, corners, nodata) and their
    // neighbours, up to and beyond six digits, of either sign.
    const double wholes[] = {1,     9,      10,      99,       100,     999,     1000,     9999,
                             10000, 99999,  100000,  999999,   1000000, 1000001, 9999999,  -1,
                             -9999, -99999, -999999, -1000000, 600000,  4042200, 123456789};
    for (double v : wholes)
        for (double w : {v, -v, std::nextafter(v, 0.0), std::nextafter(v, 2 * v)}) EXPECT_EQ(G(w), Printf(w)) << w;
    std::uniform_int_distribution<long> whole(-1200000, 1200000);
    for (int i = 0; i < 20000; ++i) {
        const double v = static_cast<double>(whole(random));
        ASSERT_EQ(G(v), Printf(v)) << v;
        ASSERT_EQ(G(v + 0.5), Printf(v + 0.5)) << v + 0.5;
        ASSERT_EQ(G(v / 100), Printf(v / 100)) << v / 100;
    }
    EXPECT_EQ(G(std::nan("")), Printf(std::nan("")));
    EXPECT_EQ(G(-std::nan("")), Printf(-std::nan("")));
}

TEST(NumberText, FormatExactReadsBackAndStaysShortWhereGIsExact) {
    EXPECT_EQ(numbertext::FormatExact(600000), "600000");
    EXPECT_EQ(numbertext::FormatExact(600012.7), "600012.7");
    EXPECT_EQ(numbertext::FormatExact(100), "100");
    EXPECT_EQ(numbertext::FormatExact(100.000001), "100.000001");
    EXPECT_EQ(numbertext::FormatExact(-9999), "-9999");
    EXPECT_EQ(numbertext::FormatExact(0.1), "0.1");
    EXPECT_EQ(numbertext::FormatExact(1234567), "1234567");
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> any(-1e7, 1e7);
    for (int i = 0; i < 5000; ++i) {
        const double v = any(random);
        EXPECT_EQ(std::strtod(numbertext::FormatExact(v).c_str(), nullptr), v);
    }
}

TEST(NumberText, ParseNumberIsStrtodOnAPrefix) {
    struct Case {
        const char* text;
        bool ok;
        double value;
        std::size_t used;
    };
    const Case cases[] = {
        {"12.5", true, 12.5, 4},
        {"+3", true, 3, 2},
        {"-1e3x", true, -1000, 4},
        {"1.5-3", true, 1.5, 3},
        {"abc", false, 0, 0},
        {"+-1", false, 0, 0},
        {"1e999", true, HUGE_VAL, 5},
        {"0x10", true, 16, 4},
        {".5", true, 0.5, 2},
        {"-", false, 0, 0},
        {"0.000", true, 0, 5},
        {"1e", true, 1, 1},
        {"1e+", true, 1, 1},
        {"-0", true, -0.0, 2},
        {"inf", true, HUGE_VAL, 3},
        {"12345678901234567890123", true, 12345678901234567890123.0, 23},
        {"0.1234567890123456789", true, 0.1234567890123456789, 21},
    };
    for (const Case& c : cases) {
        const std::string text = c.text;
        double value = 0;
        const char* end = nullptr;
        const bool ok = numbertext::ParseNumber(text.data(), text.data() + text.size(), value, end);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (!ok || !c.ok) continue;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(static_cast<std::size_t>(end - text.data()), c.used) << c.text;
    }
}

TEST(NumberText, ParseNumberMatchesStrtod) {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> any(-1e6, 1e6);
    std::uniform_int_distribution<int> precision(1, 19);
    for (int i = 0; i < 50000; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, i % 2 ? "%.*g" : "%.*f", precision(random), any(random));
        double value = 0;
        const char* end = nullptr;
        ASSERT_TRUE(numbertext::ParseNumber(text, text + std::strlen(text), value, end)) << text;
        ASSERT_EQ(value, std::strtod(text, nullptr)) << text;
        ASSERT_EQ(end, text + std::strlen(text));
    }
}

TEST(NumberText, ScannerReadsWordsAndNumbersAcrossBufferRefills) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string content = "ncols 3\n";
    for (int i = 0; i < 1000; ++i) content += std::to_string(i) + ".25" + (i % 7 == 0 ? "\n" : "\t");
    content += "12abc";
    std::fwrite(content.data(), 1, content.size(), file);
    std::rewind(file);
    // A small buffer makes numbers cross the buffer's end.
    TextScanner scanner(file, 64);
    std::string word;
    double value = 0;
    ASSERT_TRUE(scanner.ReadWord(word));
    EXPECT_EQ(word, "ncols");
    ASSERT_TRUE(scanner.ReadNumber(value));
    EXPECT_EQ(value, 3);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(scanner.ReadNumber(value)) << i;
        ASSERT_EQ(value, i + 0.25);
    }
    ASSERT_TRUE(scanner.ReadNumber(value));
    EXPECT_EQ(value, 12);
    EXPECT_FALSE(scanner.ReadNumber(value));
    ASSERT_TRUE(scanner.ReadWord(word));
    EXPECT_EQ(word, "abc");
    EXPECT_FALSE(scanner.ReadWord(word));
    std::fclose(file);
}

}  // namespace
