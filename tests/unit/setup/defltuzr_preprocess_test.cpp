/*
 * Tests how a control file becomes its processed copy: lines that define symbols are taken out,
 * comments are cut, symbols are replaced by their values and "//" is removed. Tests write a
 * control file into a folder of their own, run CompileSymbols on it and judge the result by the
 * copy, the thrown code, the console and the diagnostics file. Code 17 stands for errors in the
 * text, 28 for files that cannot be used. SubstituteSymbols is also tested on single texts, and
 * PlaceCopy on moving a pending copy to its final name.
 */
#include "defltuzr_preprocess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "thrown_code.h"

namespace {

namespace fs = std::filesystem;

// Part of the frame around console messages, which the tests compare character by character.
const std::string kRule = "-----------------------------------------------------------";

// Every test works in a fresh folder of its own, with its own log.
class Preprocess : public ::testing::Test {
protected:
    // The folder carries the test's name and is emptied first, in case an interrupted run left
    // files in it. The log comes last because its file lies in that folder.
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               (std::string("preprocess_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        log_ = std::make_unique<DiagLog>(console_, (dir_ / "diag.xml").string(), 4);
    }
    // The log is closed before its folder is deleted.
    void TearDown() override {
        log_.reset();
        fs::remove_all(dir_);
    }

    // Binary mode keeps line ends as given. The temporary stream closes at the end of its
    // statement, so the file is complete when the path is returned; an existing file is
    // overwritten.
    std::string Write(const std::string& content, const std::string& name = "basin.ctl") {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The code thrown by `body`, 0 when it returns.
    static int CodeOf(const std::function<void()>& body) { return ThrownCode(body); }

    // Keeps the path in path_, so a test finds the copy at path_ + "_0.$$$". Returns the thrown
    // code, or 0.
    int Compile(const std::string& content) {
        path_ = Write(content);
        return CodeOf([&] { CompileSymbols(*log_, path_, 0); });
    }

    // Diagnostics-file lines of the entries logged so far.
    std::vector<std::string> Entries() const {
        std::vector<std::string> lines;
        std::ifstream in(dir_ / "diag.xml");
        for (std::string l; std::getline(in, l);)
            if (l.rfind("\t<line ", 0) == 0 && l.find("Korva start at") == std::string::npos) lines.push_back(l);
        return lines;
    }

    // Empty when the console ends with `expected`, else the console text.
    std::string ConsoleTail(const std::string& expected) const {
        const std::string text = console_.str();
        const bool ends = text.size() >= expected.size() &&
                          text.compare(text.size() - expected.size(), expected.size(), expected) == 0;
        return ends ? "" : text;
    }

    // Moves on by one character after a match, so overlapping matches would count too.
    std::size_t Count(const std::string& part) const {
        std::size_t n = 0;
        for (std::size_t at = console_.str().find(part); at != std::string::npos;
             at = console_.str().find(part, at + 1))
            ++n;
        return n;
    }

    fs::path dir_;
    std::string path_;
    std::ostringstream console_;
    std::unique_ptr<DiagLog> log_;
};

TEST_F(Preprocess, CopyBesideTheControlFileHoldsTheProcessedLines) {
    const std::string control = Write("$set $dir = /d/\n[zone_grid]\n$dir//zone.asc  # c\n# full comment\nx//y\n");
    EXPECT_EQ(CompileSymbols(*log_, control, 0), control + "_0.$$$");
    // The definition and the full comment line leave no line behind. The blanks before a cut
    // comment stay, and "$dir//zone.asc" becomes "/d/" followed by "zone.asc", the "//" just
    // ending the symbol's name.
    EXPECT_EQ(Read(control + "_0.$$$"), "[zone_grid]\n/d/zone.asc  \nxy\n");
    ASSERT_FALSE(Entries().empty());
    EXPECT_EQ(Entries()[0], "\t<line level=\"4\" description= \"compiling symbols in control file " + control + "\"/>");

    // Another process gets its own copy; a run again replaces the copy.
    EXPECT_EQ(CompileSymbols(*log_, control, 3), control + "_3.$$$");
    Write("a\n# $set $x = 1\n  $set $y = 2 // z # c\nlast line", "basin.ctl");
    CompileSymbols(*log_, control, 0);
    // An indented $set is no definition: the line stays in the copy with its "//", and merely its
    // comment is cut. A last line without a line end is copied without one.
    EXPECT_EQ(Read(control + "_0.$$$"), "a\n  $set $y = 2 // z \nlast line");
}

TEST_F(Preprocess, PendingCopyIsWrittenBesideAndPutInPlaceWhole) {
    const std::string control = Write("$set $m = 2\nmethod = $m;\n");
    const std::string copy = control + "_0.$$$";
    Write("the copy of another run\n", "basin.ctl_0.$$$");
    // With a suffix the text goes to a file beside the final name, and the returned path is still
    // the final one.
    EXPECT_EQ(CompileSymbols(*log_, control, 0, ".77"), copy);
    EXPECT_EQ(Read(copy + ".77"), "method = 2;\n");
    EXPECT_EQ(Read(copy), "the copy of another run\n") << "the copy in place stays until the pending one replaces it";
    PlaceCopy(*log_, copy + ".77", copy);
    EXPECT_EQ(Read(copy), "method = 2;\n");
    EXPECT_FALSE(fs::exists(copy + ".77"));

    // A copy that fails on its way is not left behind, and the one in place stays.
    Write("the copy of another run\n", "basin.ctl_0.$$$");
    Write("method = $undefined;\n");
    // The undefined symbol stops the run midway, after which the pending file must be gone.
    EXPECT_EQ(CodeOf([&] { CompileSymbols(*log_, control, 0, ".77"); }), 17);
    EXPECT_FALSE(fs::exists(copy + ".77"));
    EXPECT_EQ(Read(copy), "the copy of another run\n");

    // A pending copy that cannot be put in place.
    Write("method = 1;\n");
    CompileSymbols(*log_, control, 0, ".77");
    fs::remove(copy);
    // A folder that is not empty cannot be replaced by a file, which forces PlaceCopy to fail.
    fs::create_directories(copy + "/inside");
    EXPECT_EQ(CodeOf([&] { PlaceCopy(*log_, copy + ".77", copy); }), 28);
    // Only the start is compared; what follows the bracket is left open.
    EXPECT_EQ(Entries().back().rfind("\t<line level=\"0\" description= \"error writing " + copy + " (", 0), 0u)
        << Entries().back();
    EXPECT_FALSE(fs::exists(copy + ".77"));
}

TEST_F(Preprocess, OneTextAtATime) {
    // Names and values belong together by position. $a appears twice to show that the first entry
    // counts, and $set is there to show that it does not get replaced in a line containing a
    // definition.
    const std::vector<std::string> names{"$a", "$m", "$a", "$set"};
    const std::vector<std::string> values{"A", "2", "second", "S"};
    struct Case {
        const char* text;
        const char* processed;
    };
    const Case cases[] = {
        {"value#comment\n", "value\n"},
        {"value   # comment\n", "value   \n"},
        {"5#comment", "5\n"},
        {"# whole line\n", ""},
        {"method = $m;\n", "method = 2;\n"},
        {"$a//x $a\t$m//$m\n", "Ax A\t22\n"},  // the first definition of $a wins
        {"http://host////x\n", "http:hostx\n"},
        {"a $set $b = $a//c # d\n", "a $set $b = $a//c \n"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(SubstituteSymbols(*log_, text, 1, names, values), c.processed) << c.text;
    }
}

TEST_F(Preprocess, SymbolValuesUseEarlierSymbols) {
    // $a stays 1 because its first definition wins, $b is built from it as "1x", and $e is empty
    // since its value is all comment. The last line then gives "1 1x []".
    ASSERT_EQ(Compile("$set $a = 1\n$set $a = 2\n$set $b = $a//x#c\n$set $e = #y\n$a $b [$e//]\n"), 0);
    EXPECT_EQ(Read(path_ + "_0.$$$"), "1 1x []\n");
}

TEST_F(Preprocess, CommentedOutDefinitionDefinesNoSymbol) {
    // Else the first definition, the commented one, would win.
    ASSERT_EQ(Compile("#$set $dir = wrong/\n$set $dir = right/\n[zone_grid]\n$dir//zone.asc\n"), 0);
    EXPECT_EQ(Read(path_ + "_0.$$$"), "[zone_grid]\nright/zone.asc\n");
    EXPECT_EQ(Compile("#$set $only = x/\n[zone_grid]\n$only//zone.asc\n"), 17);
    EXPECT_EQ(Count("undefined symbol at line "), 1u) << console_.str();
}

TEST_F(Preprocess, UndefinedSymbols) {
    struct Case {
        const char* content;
        const char* message;
    };
    const Case cases[] = {
        {"a\nb\nsee $x here\n", "undefined symbol at line 3:\nsee $x here\n"},
        {"$set $a = 1\n\n$a/x\n", "undefined symbol at line 3:\n$a/x\n"},
        {"$set $a = $b\n$set $b = $a\n", "undefined symbol at line 1:\n$b"},
    };
    for (const Case& c : cases) {
        console_.str("");
        EXPECT_EQ(Compile(c.content), 17) << c.content;
        EXPECT_EQ(
            ConsoleTail("\n" + kRule + "\npossible error in control file!\n" + c.message + "\n\n" + kRule + "\n\n"), "")
            << c.content;
        EXPECT_EQ(Entries().back().rfind("\t<line level=\"0\" description= \";", 0), 0u);
    }
}

TEST_F(Preprocess, RepeatedValuesWarnOncePerEarlierSymbol) {
    // Equal paths give a warning, while equal numbers do not; nan and -Inf count as numbers here.
    // A warning does not stop the run, so the code stays 0.
    ASSERT_EQ(Compile("$set $in = /data/\n$set $out = /data/\n$set $n = 2.5\n$set $k = 2.5\n"
                      "$set $u = nan\n$set $v = nan\n$set $p = -Inf\n$set $q = -Inf\n"),
              0);
    EXPECT_EQ(Count("content of symbol"), 1u);
    EXPECT_NE(console_.str().find("\n------------------------ WARNING --------------------------"
                                  "\npossible error in control file!\ncontent of symbol $in is the same as symbol "
                                  "$out, \n (which is: /data/).\nthis may lead to collusions!\n" +
                                  kRule + "\n\n"),
              std::string::npos);
    EXPECT_EQ(Entries().back().rfind("\t<line level=\"3\" description= \";", 0), 0u);

    console_.str("");
    ASSERT_EQ(Compile("$set $a = x\n$set $b = x\n$set $c = x\n"), 0);
    // One warning per pair: $b repeats $a, and $c repeats both $a and $b.
    EXPECT_EQ(Count("content of symbol"), 3u);
}

TEST_F(Preprocess, SelfReferringSymbolsEndTheRun) {
    struct Case {
        const char* content;
        const char* message;  // names the symbol and shows the text as written
    };
    const Case cases[] = {
        {"$set $a = $a\n", "symbol $a refers to itself at line 1:\n$a\n\n"},
        {"$set $a = x$a//y\n", "symbol $a refers to itself at line 1:\nx$a//y\n\n"},
        // through the symbol named "$set", whose uses are never expanded in a value
        {"$set $set = $set\n$set $q = $set//x\n$q\n", "symbol $set refers to itself at line 3:\n$q\n\n"},
    };
    for (const Case& c : cases) {
        console_.str("");
        EXPECT_EQ(Compile(c.content), 17) << c.content;
        EXPECT_EQ(Count(c.message), 1u) << console_.str();
        EXPECT_EQ(Entries().back().rfind("\t<line level=\"0\"", 0), 0u);
    }
}

TEST_F(Preprocess, TextsOverTheirLimits) {
    // 299 characters with the dollar sign, the longest name accepted; one more "n" fails.
    const std::string name299 = "$" + std::string(298, 'n');
    const std::string value150(150, 'v');
    std::string manySymbols;
    // 1999 symbols are the most accepted. Their values are different numbers.
    for (int i = 1; i <= 1999; ++i) manySymbols += "$set $s" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    struct Case {
        std::string content;
        int code;
    };
    // A line may have 1199 characters including its line end, and a comment counts before it is
    // cut. Values may have 299: 150 + 149 passes and 150 + 150 fails. The limit also holds after
    // replacement, where 1000 characters and a value of 200 make 1200.
    const Case cases[] = {
        {std::string(1198, 'x') + "\n", 0},
        {std::string(1199, 'x'), 0},
        {std::string(1199, 'x') + "\n", 17},
        {"# " + std::string(1300, 'x') + "\n", 17},
        {"$set " + name299 + " = 1\n" + name299 + "\n", 0},
        {"$set " + name299 + "n = 1\n", 17},
        {"$set $a = " + value150 + "\n$set $b = $a//$a\n", 17},
        {"$set $a = " + value150 + "\n$set $b = $a//" + value150.substr(1) + "\n", 0},
        {"$set $a = " + std::string(200, 'v') + "\n" + std::string(1000, 'x') + "$a\n", 17},
        {manySymbols, 0},
        {manySymbols + "$set $more = 0\n", 17},
    };
    for (const Case& c : cases) EXPECT_EQ(Compile(c.content), c.code) << c.content.substr(0, 80);

    // The path has 1195 characters and the copy's ending adds 6. The file is never created, so
    // code 17 instead of 28 shows that the length is tested before the file is opened.
    const std::string longName = (dir_ / std::string(1194 - dir_.string().size(), 'c')).string();
    EXPECT_EQ(CodeOf([&] { CompileSymbols(*log_, longName, 0); }), 17);  // its copy's name would be 1201 long
    EXPECT_EQ(Entries().back().rfind("\t<line level=\"0\"", 0), 0u);
}

TEST_F(Preprocess, FileErrors) {
    const std::string absent = (dir_ / "absent.ctl").string();
    // All three failures give code 28; the message tells opening from reading and names the file
    // concerned.
    EXPECT_EQ(CodeOf([&] { CompileSymbols(*log_, absent, 0); }), 28);
    EXPECT_EQ(Entries().back(), "\t<line level=\"0\" description= \"error opening " + absent + "\"/>");

    const std::string folder = (dir_ / "folder.ctl").string();  // opens, but cannot be read
    fs::create_directory(folder);
    EXPECT_EQ(CodeOf([&] { CompileSymbols(*log_, folder, 0); }), 28);
    EXPECT_EQ(Entries().back(), "\t<line level=\"0\" description= \"error reading " + folder + "\"/>");

    const std::string control = Write("a\n");
    // A folder takes the copy's name, so the control file is read without trouble and the message
    // names the copy.
    fs::create_directory(control + "_0.$$$");  // the copy cannot be written
    EXPECT_EQ(CodeOf([&] { CompileSymbols(*log_, control, 0); }), 28);
    EXPECT_EQ(Entries().back(), "\t<line level=\"0\" description= \"error opening " + control + "_0.$$$\"/>");
}

}  // namespace
