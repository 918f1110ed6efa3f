// The tables read the way the set-up object reads them: one open control
// file, each section found by the model object base, then handed to its
// reader.
#include <fstream>
#include <string>

#include "landuse_table.h"
#include "modelobject.h"
#include "multilayer_table.h"
#include "soil_table.h"
#include "table_test_support.h"
#include "table_text.h"

namespace {

// Derives from modelobject to reach its control file, which is opened here and passed on as the
// plain handle that the table readers take. FindSection leaves that handle at the section found,
// so each table is read right after its search.
class SectionReader : public modelobject {
public:
    explicit SectionReader(DiagLog& diagLog) : modelobject(diagLog, "", 0, false, false, "", "", nullptr, 0, nullptr) {
        objectName = "defaults";
    }
    bool Open(const std::string& path) { return controlFile.Open(path); }
    std::FILE* File() const { return controlFile.Handle(); }
};

class TableSections : public TableTest {};

// The tables are read in the reverse of their order in the file. Once the land use table is read,
// the soil table lies before the read position, so the second search must not depend on where the
// first one stopped.
TEST_F(TableSections, ReadThroughTheControlFileOfTheSetUp) {
    const std::string path = PathOf("control.txt");
    {
        std::ofstream out(path);
        out << "[soil_table]\n2 soil types\n3 sandy 20 40 2e-5 250\n7 clay 30 45 1e-6 400\n"
            << "[landuse_table]\n1\n3 grass 0.2 80 80 70 60 50 50 50 50 60 70 80 80 1 120 240 366 1 3 3 1 "
            << "0.02 0.05 0.05 0.02 0.5 0.9 0.9 0.5 0.2 0.4 0.4 0.2\n";
    }
    SectionReader reader(Log());
    ASSERT_TRUE(reader.Open(path));

    EXPECT_EQ(reader.FindSection("[multilayer_landuse]", false), 0);  // optional: no table
    ASSERT_EQ(reader.FindSection("[landuse_table]", true), 1);
    const std::vector<landuseclass> landuse = ReadLanduseTable(Log(), reader.File(), 1, "defaults");
    // Entries start at index 1, so the size is the count plus one.
    ASSERT_EQ(landuse.size(), 2u);
    EXPECT_EQ(landuse[1].GetName(), "grass");

    ASSERT_EQ(reader.FindSection("[soil_table]", true), 1);
    const std::vector<soilclass> soil = ReadSoilTable(Log(), reader.File(), 1, "defaults");
    ASSERT_EQ(soil.size(), 3u);
    // The index follows the order of the lines, not the number in front: clay has 7 but stands at
    // 2.
    EXPECT_EQ(soil[2].Name, "clay");
    EXPECT_TRUE(Fatals().empty());

    // With true instead of false, a missing section throws 17 where the search above returned 0.
    EXPECT_EQ(CodeOf([&] { reader.FindSection("[irrigation_table]", true); }), 17);
}

TEST_F(TableSections, EntryCountsBeyondTheBoundAreRefused) {
    // 4294967297 is 2^32 + 1: read into 32 bits it would wrap round to 1.
    const char* const sections[] = {"[landuse_table]", "[soil_table]", "[multilayer_landuse]"};
    for (const char* section : sections) {
        // 2000000000 fits into 32 bits and fails by the bound alone, 100001 is the first count too
        // many, and the last one does not even fit into 64 bits. The message has to quote each as
        // it was written.
        for (const char* count : {"4294967297", "2000000000", "100001", "99999999999999999999999"}) {
            // The log keeps the entries of earlier rounds, so each round looks for exactly one
            // more.
            const std::size_t before = Fatals().size();
            std::FILE* file = Section(section, std::string(count) + " entries\n");
            EXPECT_EQ(CodeOf([&] { table_text::ReadEntryCount(Log(), file, section, "defaults", 0); }), 17);
            const std::vector<std::string> fatals = Fatals();
            ASSERT_EQ(fatals.size(), before + 1) << section << " " << count;
            EXPECT_EQ(fatals.back(), std::string("error in control file, ") + section +
                                         ": the number of entries must be at most 100000, not " + count);
        }
    }
    // The largest count passes, and the rest of its line is dropped.
    std::FILE* file = Section("[soil_table]", "100000 entries\nnext\n");
    EXPECT_EQ(table_text::ReadEntryCount(Log(), file, "[soil_table]", "defaults", 0), 100000);
    char rest[16] = {};
    ASSERT_NE(std::fgets(rest, sizeof rest, file), nullptr);
    EXPECT_STREQ(rest, "next\n");

    // Through the readers themselves.
    EXPECT_EQ(CodeOf([&] { ReadLanduseTable(Log(), Section("[landuse_table]", "4294967297\n"), 1, "defaults"); }), 17);
    EXPECT_EQ(CodeOf([&] { ReadSoilTable(Log(), Section("[soil_table]", "2000000000\n"), 1, "defaults"); }), 17);
    EXPECT_EQ(
        CodeOf([&] { ReadMultilayerLanduseTable(Log(), Section("[multilayer_landuse]", "4294967297\n"), "defaults"); }),
        17);
}

}  // namespace
