// The documents beside the example say what its files are.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "grid_catalogue.h"

using namespace e2e;

namespace {

// Checks the table in both directions. Each matching row must name an existing file and state its
// size, and the names gathered on the way then show whether a file of the folder has no row.
TEST(ExampleReadme, FileSizesAreTheSizesOfTheFiles) {
    const std::string examples = KORVA_EXAMPLES;
    std::istringstream readme(ReadFile(examples + "/README.md"));
    // Table rows: | `name` | 280 kB | content |
    const std::regex row(R"(^\| `([^`]+)` \| ([0-9.]+) kB \|)");
    std::set<std::string> listed;
    for (std::string line; std::getline(readme, line);) {
        std::smatch m;
        // Prose, the table's heading and its separator line do not match and are passed over. So
        // is a row with its size in another unit, whose file then fails below as having no row.
        if (!std::regex_search(line, m, row)) continue;
        listed.insert(m[1].str());
        const std::string path = examples + "/" + m[1].str();
        ASSERT_TRUE(FileExists(path)) << path;
        const double kilobytes = static_cast<double>(std::filesystem::file_size(path)) / 1000.0;
        // Written rounded to the last digit given.
        const std::string stated = m[2].str();
        const std::size_t point = stated.find('.');
        // The unit is the place value of the last digit given, and half of it is the tolerance.
        // "280" has no point, so the unit is 1 and 279.6 kB passes. "3.2" has one digit behind the
        // point, so the unit is 0.1 and the size may be off by 0.05 kB.
        const double unit = point == std::string::npos ? 1.0 : std::pow(10.0, -double(stated.size() - point - 1));
        EXPECT_LE(std::fabs(kilobytes - std::stod(stated)), unit / 2) << m[1].str() << ": " << kilobytes << " kB";
    }
    // Every file of the example has its row.
    for (const auto& entry : std::filesystem::directory_iterator(examples)) {
        const std::string name = entry.path().filename().string();
        if (name == "README.md") continue;
        EXPECT_EQ(listed.count(name), 1u) << name << " has no row in the file table";
    }
}

TEST(ControlFileReference, DescribesEverySectionOfTheExample) {
    const std::string examples = KORVA_EXAMPLES;
    const std::string reference = ReadFile(examples + "/../docs/control-file.md");
    ASSERT_FALSE(reference.empty());
    EXPECT_NE(ReadFile(examples + "/../README.md").find("(docs/control-file.md)"), std::string::npos);
    std::istringstream control(ReadFile(examples + "/jacksboro.ctl"));
    int sections = 0;
    for (std::string line; std::getline(control, line);) {
        if (line.empty() || line[0] != '[') continue;
        ++sections;
        // Text behind the closing bracket is cut off, so only the bracketed name is looked up.
        std::string header = line.substr(0, line.find(']') + 1);
        // Sections numbered by a code are described once for every code.
        const std::size_t code = header.find_last_not_of("0123456789]");
        // For "[name_12]" the last character that is neither a digit nor "]" is the "_" at 5, and
        // 5 + 2 < 9, so the header becomes "[name_<code>]". "[name_]" has no digits (5 + 2 is not
        // below 7) and stays, as does "[name2]", where a letter stands before the digit.
        if (code + 2 < header.size() && header[code] == '_') header = header.substr(0, code + 1) + "<code>]";
        // The line breaks on both sides make the header match a whole heading line, not the start
        // of a longer one.
        EXPECT_NE(reference.find("\n## " + header + "\n"), std::string::npos) << header;
    }
    // Without a lower bound, a control file in which no header is recognised would pass with
    // nothing checked.
    EXPECT_GE(sections, 20);
}

// The table of docs/grids.md is the grid catalogue, row for row: a grid added
// to one and not to the other, or described differently, fails here.
TEST(GridReference, IsTheCatalogueRowForRow) {
    const std::string docs = std::string(KORVA_SOURCE_DIR) + "/docs";
    std::istringstream reference(ReadFile(docs + "/grids.md"));
    std::vector<std::string> documented;
    for (std::string line; std::getline(reference, line);)
        if (line.rfind("| `", 0) == 0) documented.push_back(line);
    std::vector<std::string> catalogued;
    // Rows are compared as whole strings, so spacing and column order here must equal those of the
    // document exactly.
    for (const grids::GridEntry& g : grids::kCatalogue)
        catalogued.push_back(std::string("| `") + g.name + g.layer + "` | " + g.unit + " | " + g.madeBy + " | " +
                             g.readBy + " | " + g.description + " |");
    // Multisets keep duplicates: a row that stands twice counts 2 and fails the comparison with 1.
    const std::multiset<std::string> inDocument(documented.begin(), documented.end());
    const std::multiset<std::string> inCatalogue(catalogued.begin(), catalogued.end());
    for (const std::string& row : catalogued)
        EXPECT_EQ(inDocument.count(row), 1u) << "docs/grids.md lacks the row\n" << row;
    for (const std::string& row : documented)
        EXPECT_EQ(inCatalogue.count(row), 1u) << "the catalogue has no grid for the row\n" << row;
    // The two loops above name the row at fault. When both sides hold the same rows, only this
    // comparison notices a different order.
    EXPECT_EQ(documented, catalogued) << "the rows stand in another order than in the catalogue";
    EXPECT_NE(ReadFile(docs + "/processes.md").find("(grids.md)"), std::string::npos);
}

}  // namespace
