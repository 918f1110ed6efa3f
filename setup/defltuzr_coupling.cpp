// Settings of the exchange with an external program: the section
// "[ExternalCoupling]" and the getters.
#include "defltuzr.h"
#include "diaglog.h"
#include "model_error.h"

namespace {

constexpr int kCodeCouplingSettings = 10;
constexpr std::size_t kMaxWriteCodeLength = 50;

}  // namespace

// "Sum" and "Mean" must match as a whole, while SumTotal is recognised by its first eight
// characters, so "SumTotal_DM" belongs to it. All other texts, a misspelt or lower-case code
// included, become Current without an error.
CouplingWriteKind CouplingKindOf(const std::string& writeCode) {
    if (writeCode == "Sum") return CouplingWriteKind::Sum;
    if (writeCode == "Mean") return CouplingWriteKind::Mean;
    if (writeCode.compare(0, 8, "SumTotal") == 0) return CouplingWriteKind::SumTotal;
    return CouplingWriteKind::Current;
}

// The six listed spellings set periods; for a bare "SumTotal" or another order of letters such as
// "SumTotal_MD", p is returned as constructed.
CouplingPeriods CouplingPeriodsOf(const std::string& writeCode) {
    CouplingPeriods p;
    const std::string suffixes[] = {"SumTotal_D", "SumTotal_M",  "SumTotal_DM",
                                    "SumTotal_Y", "SumTotal_MY", "SumTotal_DMY"};
    for (const std::string& s : suffixes)
        if (writeCode == s) {
            // Nine is the length of "SumTotal_": "SumTotal_DM" leaves "DM", which sets day and
            // month but not year.
            const std::string letters = s.substr(9);
            p.day = letters.find('D') != std::string::npos;
            p.month = letters.find('M') != std::string::npos;
            p.year = letters.find('Y') != std::string::npos;
        }
    return p;
}

void defaultini::CouplingItemError(const char* item, bool lineEnd) {
    *log << "FATAL: -----------------error------------\n"
         << item << objectName
         << "\npossible reason: parameter missing or a linefeed \nbefore the end of the parameter block"
         << (lineEnd ? "\n" : "") << "[end-entry]";
    // The callers rely on this throw: they go on to use the value they tried to read without a
    // further test.
    throw ModelError(kCodeCouplingSettings);
}

bool defaultini::ScanText(std::string& value) {
    const bool ok = controlFile.ReadToken(value);
    controlFile.DropRestOfLine();
    return ok;
}

// The section is read by position: the order of the reads below is the order of its lines. Without
// the section, or with mode 0, the remaining settings stay as they were.
void defaultini::GetCouplingParameters() {
    OpenCopy(14, "FATAL: error opening ");
    if (!FindSection("[ExternalCoupling]", false)) return;
    CouplingSettings& s = coupling_;
    if (!ScanInt(s.mode)) CouplingItemError("error reading coupling mode for ", true);
    // Stands before the test of the process count, so a parallel run is refused only when the
    // coupling is switched on.
    if (s.mode == 0) return;
    if (processCount > 1) {
        *log << "FATAL: -----------------error------------\nexternal coupling does not work when running in MPI "
                "mode with more than 1 instance (i.e. you should use the non-MPI-version)[end-entry]";
        throw ModelError(1009);
    }

    // File names are kept whole; one beyond the limit of a file name is refused.
    auto checkName = [&](const std::string& name, const char* item) {
        if (name.size() <= kMaxPathLength) return;
        *log << "FATAL: error in control file, " << item << "; " << objectName << ": the text is longer than "
             << static_cast<unsigned long>(kMaxPathLength) << " characters: " << name << "[end-entry]";
        throw ModelError(17);
    };
    const char* kSemaphore = "error reading name of the external groundwater table grid for ";
    if (!ScanText(s.semaphoreFileName)) CouplingItemError(kSemaphore);
    checkName(s.semaphoreFileName, kSemaphore);
    long wait = 0;
    if (!ScanLong(wait)) CouplingItemError("error reading of wait interval for scanning for external gw table grid ");
    s.waitInterval = wait;
    const char* kGridMode = "error reading Coupling Mode (I, H, D, M or Y) for external gw table grid ";
    std::string mode;
    if (!ScanText(mode)) CouplingItemError(kGridMode);
    // Just the first character counts, so "Day" is taken as D; the test below is case-sensitive
    // and refuses "d".
    s.gridMode = mode[0];
    if (std::string("IHDMY").find(s.gridMode) == std::string::npos) CouplingItemError(kGridMode);
    if (!ScanInt(s.externalTimeStep))
        CouplingItemError(
            "error reading time step of the external model (should be given in minutes after coupling "
            "mode) ");

    // A count, then one line per item of free-format words and numbers.
    auto readCount = [&](const char* item) {
        int count = 0;
        // A count of 0 is valid and skips the list; a negative one is refused like a missing
        // number.
        if (!ScanInt(count) || count < 0) CouplingItemError(item);
        return count;
    };
    const char* kReadGrid = "error reading external (read) grid name/entity/fill code/rename code";
    // The count decides where the next list begins: with a count of 1 and two grid lines, the
    // second line would be read as the number of grids to write.
    const int readCount_ = readCount("error reading number of external grids to read in ");
    for (int i = 0; i < readCount_; ++i) {
        CouplingReadGrid g;
        // Uses the reader directly, because ScanText and ScanInt drop the rest of the line after
        // one value and the four items share a line.
        if (!controlFile.ReadToken(g.fileName) || !controlFile.ReadToken(g.entity) ||
            !controlFile.ReadInteger(g.fillCode) || !controlFile.ReadInteger(g.renameCode))
            CouplingItemError(kReadGrid);
        controlFile.DropRestOfLine();
        checkName(g.fileName, kReadGrid);
        s.readGrids.push_back(std::move(g));
    }

    const char* kWriteGrid = "error reading external (write) grid name/entity/Writecode";
    const int writeCount = readCount("error reading number of external grids to write in ");
    for (int i = 0; i < writeCount; ++i) {
        // Appended first and filled in place; the reference g holds because nothing else is
        // appended during this pass.
        s.writeGrids.emplace_back();
        CouplingWriteGrid& g = s.writeGrids.back();
        if (!controlFile.ReadToken(g.fileName) || !controlFile.ReadToken(g.entity) ||
            !controlFile.ReadToken(g.writeCode) || g.writeCode.size() > kMaxWriteCodeLength)
            CouplingItemError(kWriteGrid);
        controlFile.DropRestOfLine();
        checkName(g.fileName, kWriteGrid);
        g.kind = CouplingKindOf(g.writeCode);
        // Current gets no accumulator. The other kinds start from 0 in active cells, and nodata
        // marks the inactive ones, so that a sum in progress can be told from a cell outside the
        // model.
        if (g.kind != CouplingWriteKind::Current) {
            g.accumulator.Allocate(nrows, ncols, 0.0);
            Matrix a = g.accumulator.Rows();
            for (int r = 1; r <= nrows; ++r)
                for (int c = 1; c <= ncols; ++c)
                    if (!IsActive(r, c)) a[r][c] = nodata;
        }
    }

    const char* kStatistic = "error reading external (write) Statfile name/entity/writecode";
    const int statisticCount = readCount("error reading number of external Stats to write in ");
    for (int i = 0; i < statisticCount; ++i) {
        CouplingStatistic st;
        if (!controlFile.ReadToken(st.fileName) || !controlFile.ReadToken(st.entity) ||
            !controlFile.ReadToken(st.writeCode) || st.writeCode.size() > kMaxWriteCodeLength)
            CouplingItemError(kStatistic);
        controlFile.DropRestOfLine();
        checkName(st.fileName, kStatistic);
        // Statistics get a kind like the grids to write, but no accumulator is allocated for them
        // here.
        st.kind = CouplingKindOf(st.writeCode);
        s.statistics.push_back(std::move(st));
    }

    const char* kInform = "error reading semaphore file name for file to be written by korva ";
    if (!ScanText(s.informSemaphoreFileName)) CouplingItemError(kInform);
    checkName(s.informSemaphoreFileName, kInform);
    if (!ScanText(s.informSemaphoreContent))
        CouplingItemError("error reading semaphore Content for file to be written by korva ");
}

// The entity must match exactly; with an empty list the answer is false.
bool defaultini::HasExternalGWTable() {
    for (const CouplingReadGrid& g : coupling_.readGrids)
        if (g.entity == "GWTableExtern") return true;
    return false;
}

// Assigning fresh settings releases the lists and accumulators held by the old ones, so references
// into coupling_ must not be used afterwards.
void defaultini::FreeCoupling() { coupling_ = CouplingSettings{}; }
