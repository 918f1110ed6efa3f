// The README lists every exit code that the program can end with: the codes
// its sources throw (as numbers, as named constants, or through the helpers
// that end the run with the code they are given) against the table of the
// README's section "Exit codes".
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "e2e_support.h"

using namespace e2e;

namespace {

namespace fs = std::filesystem;

const char* const kSourceDirectories[] = {"framework", "setup", "meteo", "landsurface", "snow", "routing", "app"};

// Codes that end a run without being thrown: a normal end and the Ctrl-C
// choice "cancel with next interval", which the time loop returns.
const std::set<int> kReturnedCodes = {0, 99};

std::string WithoutLineComments(const std::string& text) {
    return std::regex_replace(text, std::regex("//[^\n]*"), "");
}

std::set<int> CodesOfTheSources() {
    std::map<std::string, std::string> sources;
    for (const char* directory : kSourceDirectories)
        for (const auto& entry : fs::directory_iterator(fs::path(KORVA_SOURCE_DIR) / directory)) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".cpp" || extension == ".h")
                sources[entry.path().string()] = WithoutLineComments(ReadFile(entry.path().string()));
        }
    // Named codes: every value a name is given anywhere (a name such as
    // kCodeOpen stands for different codes in different files).
    std::map<std::string, std::set<int>> constants;
    const std::regex constant(R"(\bconstexpr\s+int\s+(k\w+)\s*=\s*(\d+)\s*;)");
    for (const auto& [path, text] : sources)
        for (std::sregex_iterator m(text.begin(), text.end(), constant), end; m != end; ++m)
            constants[(*m)[1].str()].insert(std::stoi((*m)[2].str()));

    std::set<int> codes = kReturnedCodes;
    const auto add = [&](const std::string& value) {
        if (std::isdigit(static_cast<unsigned char>(value[0]))) {
            codes.insert(std::stoi(value));
        } else {
            const auto named = constants.find(value);
            if (named != constants.end()) codes.insert(named->second.begin(), named->second.end());
        }
    };
    const std::regex patterns[] = {
        std::regex(R"(\bthrow\s+ModelError\s*\(\s*(?:\w+::)?(\d+|k\w+)\s*\)\s*;)"),
        std::regex(R"(\bthrow\s+(?:\w+::)?(\d+|k\w+)\s*;)"),
        // Helpers that log and throw the code they are given.
        std::regex(R"(\b(?:Fatal|Fail|FailEntry)\s*\(\s*(?:log\w*\s*,\s*)?(\d+|k\w+)\s*[,)])"),
        std::regex(R"(\bCheckRange\s*\([^;]*,\s*(\d+|k\w+)\s*\)\s*;)"),
        // Constructors hand their code back through an error out-parameter.
        std::regex(R"(\bHandOnConstructorError\s*\(\s*\w+\s*,\s*(\d+)\s*\))"),
        std::regex(R"(\berror\s*=\s*([1-9]\d*)\s*;)"),
    };
    for (const auto& [path, text] : sources)
        for (const std::regex& pattern : patterns)
            for (std::sregex_iterator m(text.begin(), text.end(), pattern), end; m != end; ++m) add((*m)[1].str());
    return codes;
}

// The codes of the first column of the table in "## Exit codes": "| 36, 38 |"
// or a range "| 300–303 |".
std::set<int> CodesOfTheReadme() {
    std::istringstream readme(ReadFile(std::string(KORVA_SOURCE_DIR) + "/README.md"));
    std::set<int> codes;
    bool inSection = false;
    const std::regex range(R"((\d+)\s*(?:–|-|to)\s*(\d+))");
    const std::regex single(R"(\d+)");
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Exit codes";
        if (!inSection || line.rfind("| ", 0) != 0) continue;
        const std::string cell = line.substr(2, line.find('|', 2) - 2);
        for (std::sregex_iterator m(cell.begin(), cell.end(), range), end; m != end; ++m)
            for (int c = std::stoi((*m)[1].str()); c <= std::stoi((*m)[2].str()); ++c) codes.insert(c);
        const std::string singles = std::regex_replace(cell, range, " ");
        for (std::sregex_iterator m(singles.begin(), singles.end(), single), end; m != end; ++m)
            codes.insert(std::stoi(m->str()));
    }
    return codes;
}

std::string List(const std::set<int>& codes) {
    std::string text;
    for (int c : codes) text += (text.empty() ? "" : ", ") + std::to_string(c);
    return text;
}

TEST(ReadmeExitCodes, ListsEveryCodeTheSourcesEndARunWith) {
    const std::set<int> sources = CodesOfTheSources();
    const std::set<int> readme = CodesOfTheReadme();
    // The scan itself finds the codes it must (a broken pattern finds none).
    for (int code : {2, 13, 17, 21, 28, 41, 203, 320, 1050}) EXPECT_EQ(sources.count(code), 1u) << code;
    std::set<int> missing, stale;
    for (int c : sources)
        if (!readme.count(c)) missing.insert(c);
    for (int c : readme)
        if (!sources.count(c)) stale.insert(c);
    EXPECT_TRUE(missing.empty()) << "exit codes that the sources end a run with but the table of \"## Exit codes\" "
                                    "in README.md does not list: "
                                 << List(missing);
    EXPECT_TRUE(stale.empty()) << "exit codes in the table of \"## Exit codes\" in README.md that no source "
                                  "ends a run with: "
                               << List(stale);
}

}  // namespace
