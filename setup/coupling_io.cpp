// The run-time side of the exchange with an external program: binding the
// names, reading the external grids, accumulating and writing the outputs.
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "defltuzr.h"
#include "diaglog.h"
#include "model_error.h"
#include "platform.h"

namespace {

// All three numbers are passed every time and a format may use fewer, but each conversion in it
// must be an lld one. Text beyond 63 characters is cut.
std::string Formatted(const char* format, long long a, long long b = 0, long long c = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

// Works on its own copy, so the title in the statistics list keeps its blanks.
std::string WithBlanksAsUnderscores(std::string text) {
    for (char& ch : text)
        if (ch == ' ') ch = '_';
    return text;
}

}  // namespace

// Has to run before the exchange: the later methods skip grids without a matrix and statistics not
// resolved. The matrix pointers are kept, so a pool entry that gets another matrix needs a new
// binding.
void defaultini::ResolveCouplingEntities(StatisticsList* list, int length) {
    for (CouplingReadGrid& g : coupling_.readGrids) {
        const int index = GetGridIndex(g.entity, false);
        if (index <= 0) {
            *log << "FATAL: -----------------error------------\nerror looking for internal grid to read from "
                 << g.fileName << ", with internal name \"" << g.entity
                 << "\"\npossible reason: internal name of the grid is wrong (case sensitive!)[end-entry]";
            throw ModelError(1003);
        }
        g.matrix = (*pool)[index].matrix;
    }
    for (CouplingWriteGrid& g : coupling_.writeGrids) {
        const int index = GetGridIndex(g.entity, false);
        if (index <= 0) {
            *log << "FATAL: -----------------error------------\nerror looking for internal grid to write to "
                 << g.fileName << " with internal name \"" << g.entity
                 << "\"\npossible reason: internal name of the grid is wrong (case sensitive!)[end-entry]";
            throw ModelError(1004);
        }
        g.matrix = (*pool)[index].matrix;
    }
    // Without a list the limit is 0; that is harmless when no statistic is configured, otherwise
    // the first one ends in error 1005.
    const int limit = list ? std::min(length, StatisticsList::kCapacity) : 0;
    for (CouplingStatistic& st : coupling_.statistics) {
        st.resolved = false;
        for (int i = 0; i < limit && !st.resolved; ++i) {
            const StatisticsEntry& e = (*list)[i];
            if (e.IsFree() || !e.title || !e.columns) continue;
            // A case-sensitive search for a part of the title, so "Mean_T" finds "Mean Temp" as
            // well as "Mean Time", whichever comes first in the list. An entity that itself
            // contains a blank is never found, because the converted titles have none.
            if (WithBlanksAsUnderscores(*e.title).find(st.entity) == std::string::npos) continue;
            st.entry = e;
            st.resolved = true;
            // Columns count from 1, so entry 0 stays unused. Resolving again starts the sums from
            // zero.
            st.accumulator.assign(static_cast<std::size_t>(*e.columns) + 1, 0.0);
        }
        if (!st.resolved) {
            *log << "FATAL: -----------------error------------\nerror looking for zonal statistic with internal name \""
                 << st.entity << "\"\npossible reason: name of the statistic entity is wrong (case sensitive!)"
                 << "[end-entry]";
            throw ModelError(1005);
        }
    }
}

// Overwrites the bound pool grids with the external files, disposes of each file by its rename
// code, and removes the semaphore last. A failure on the way leaves the semaphore in place, though
// grids handled before it are already replaced.
void defaultini::ReadExternalGrids(const ModelDate& date) {
    for (CouplingReadGrid& g : coupling_.readGrids) {
        if (!g.matrix) continue;  // not bound to a pool grid
        std::string path = g.fileName;
        AddDefaultPath(initialStateDirectory, path);  // the file that ReadGrid opens
        // Whatever code ReadGrid throws as a ModelError, the caller gets 1001. The local m keeps
        // the binding in g.matrix untouched by the call.
        try {
            Matrix m = g.matrix;
            ReadGrid(g.fileName, m, g.fillCode, false, true, true, true, true, 0.0);
        } catch (const ModelError&) {
            *log << "FATAL: error reading external grid " << path << "[end-entry]";
            throw ModelError(1001);
        }
        platform::ArmCtrlC();
        if (g.renameCode == 1) {
            // For grid.asc on 5 March 2001, hour 7, this gives grid.asc_2001_03_05_07_1234, where
            // the last number is the processor time used so far and tells apart copies made in the
            // same model hour.
            const std::string newName = path + Formatted("_%.4lld_%.2lld", date.year, date.month) +
                                        Formatted("_%.2lld_%.2lld", date.day, date.hour) +
                                        Formatted("_%lld", static_cast<long long>(std::clock()));
            if (newName.size() > kMaxPathLength) {
                *log << "FATAL: the file name " << newName << " is longer than "
                     << static_cast<unsigned long>(kMaxPathLength) << " characters[end-entry]";
                throw ModelError(17);
            }
            // An earlier copy under the new name is kept, never replaced.
            std::error_code ec;
            // The test is needed because rename replaces an existing target without notice on some
            // platforms. An existing target ends in the same error 1002 as a failed rename; if the
            // test itself fails, rename decides.
            if (std::filesystem::exists(newName, ec) || std::rename(path.c_str(), newName.c_str()) != 0) {
                *log << "FATAL: error renaming external grid " << path << " nach " << newName << "[end-entry]";
                throw ModelError(1002);
            }
        } else if (g.renameCode == 0) {
            if (std::remove(path.c_str()) != 0) {
                *log << "FATAL: error deleting external grid " << path << "[end-entry]";
                throw ModelError(1002);
            }
        }
    }
    // Stays behind the loop because the semaphore announces the files: removed earlier, it would
    // signal that they were taken while some were still unread. A semaphore that does not exist is
    // an error too.
    if (std::remove(coupling_.semaphoreFileName.c_str()) != 0) {
        *log << "FATAL: error deleting semaphore file " << coupling_.semaphoreFileName << "[end-entry]";
        throw ModelError(1001);
    }
}

void defaultini::AccumulateExternalOutputs() {
    for (CouplingWriteGrid& g : coupling_.writeGrids) {
        // Outputs of the current values are written straight from the pool grid and need no
        // accumulator.
        if (g.accumulator.Empty() || !g.matrix) continue;
        Matrix a = g.accumulator.Rows();
        for (int r = firstRow; r <= lastRow; ++r) {
            const RowExtent& x = rowExtents[r];
            const double* zone = zoneGrid[r];
            const double* in = g.matrix[r];
            double* acc = a[r];
            for (int c = x.first; c <= x.last; ++c)
                if (zone[c] != nodata) acc[c] += in[c];
        }
    }
    for (CouplingStatistic& st : coupling_.statistics) {
        if (st.kind == CouplingWriteKind::Current || !st.resolved) continue;
        const std::int64_t columns = *st.entry.columns;
        // Adds every column, including the last one, which WriteCouplingStatistic does not write
        // as a zone.
        for (std::int64_t c = 1; c <= columns; ++c)
            st.accumulator[static_cast<std::size_t>(c)] += st.entry.lastValues[c];
    }
    // One counter serves all grids and statistics, so a second call within a step would count that
    // step twice in every sum.
    ++coupling_.steps;
}

void defaultini::WriteExternalOutputs(const ModelDate& date, bool endOfDay, bool endOfMonth, bool endOfYear) {
    // Each step was added once by AccumulateExternalOutputs; a mean divides
    // by the number of those steps.
    const double steps = coupling_.steps > 0 ? static_cast<double>(coupling_.steps) : 1.0;
    for (CouplingWriteGrid& g : coupling_.writeGrids) {
        if (!g.matrix) continue;
        // Written directly from the bound grid; there is nothing to divide or reset.
        if (g.kind == CouplingWriteKind::Current) {
            WriteGrid(g.fileName, g.matrix, writeAsciiGrids, writeDoubleGrids);
            continue;
        }
        Matrix a = g.accumulator.Rows();
        // Divides in place, which is possible only because the accumulator of a mean is zeroed
        // further down: a total of 48 over 24 steps is written as 2.
        if (g.kind == CouplingWriteKind::Mean)
            for (int r = firstRow; r <= lastRow; ++r)
                for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
                    if (zoneGrid[r][c] != nodata) a[r][c] /= steps;
        WriteGrid(g.fileName, a, writeAsciiGrids, writeDoubleGrids);

        if (g.kind == CouplingWriteKind::SumTotal) {
            // The period text goes in front of the bare name, not of the directory: "out/et.grd"
            // splits into "out/" and "et.grd". Both kinds of slash count.
            const std::size_t slash = g.fileName.find_last_of("/\\");
            const std::string dir = slash == std::string::npos ? std::string() : g.fileName.substr(0, slash + 1);
            const std::string name = slash == std::string::npos ? g.fileName : g.fileName.substr(slash + 1);
            const CouplingPeriods periods = CouplingPeriodsOf(g.writeCode);
            std::vector<std::string> names;
            // A copy needs both the letter in the write code and the matching period end. With
            // "SumTotal_DMY" the last step of 31 December 2001 writes three, the first being
            // out/SumTotal_EndOf_Day_2001_12_31_et.grd.
            if (periods.day && endOfDay)
                names.push_back(dir + "SumTotal_EndOf_Day_" +
                                Formatted("%.04lld_%.02lld_%.02lld", date.year, date.month, date.day) + "_" + name);
            if (periods.month && endOfMonth)
                names.push_back(dir + "SumTotal_EndOf_Month_" + Formatted("%.04lld_%.02lld", date.year, date.month) +
                                "_" + name);
            if (periods.year && endOfYear)
                names.push_back(dir + "SumTotal_EndOf_Year_" + Formatted("%.04lld", date.year) + "_" + name);
            for (const std::string& periodName : names) {
                if (periodName.size() > kMaxPathLength) {
                    *log << "FATAL: the file name " << periodName << " is longer than "
                         << static_cast<unsigned long>(kMaxPathLength) << " characters[end-entry]";
                    throw ModelError(17);
                }
                WriteGrid(periodName, a, writeAsciiGrids, writeDoubleGrids);
            }
            continue;  // a running total keeps running
        }
        // Only Sum and Mean get here and start a new interval. Clearing the active cells is
        // enough, as the accumulation touches no others.
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = rowExtents[r].first; c <= rowExtents[r].last; ++c)
                if (zoneGrid[r][c] != nodata) a[r][c] = 0.0;
    }
    for (CouplingStatistic& st : coupling_.statistics)
        if (st.resolved) WriteCouplingStatistic(st);
    // Must follow the statistics, because WriteCouplingStatistic divides its means by this
    // counter.
    coupling_.steps = 0;
}

// Writes a header and one line per zone with code, tab and value. The statistic must be resolved,
// since title and columns are dereferenced without a test.
void defaultini::WriteCouplingStatistic(CouplingStatistic& st) {
    const std::string& title = *st.entry.title;
    // Every zone of the table; tables without zone columns have none to give.
    const std::int64_t zoneColumns = *st.entry.columns - 1;
    // The last column is not a zone: 6 columns hold at most 5 zones, and a table with a single
    // column yields only the header.
    const std::int64_t zones = std::min<std::int64_t>(numberOfZones, zoneColumns);
    // A title over 100 characters is cut and marked with dots, and the count is then followed by a
    // different word, so a program that reads the header meets two forms.
    std::string header = title.size() > 100 ? title.substr(0, 100) + "...; " + std::to_string(zones) + " Gebiete"
                                            : title + "; " + std::to_string(zones) + " zones";

    const platform::CtrlCIgnored ignored(platform::AfterFile::ArmHandler);
    std::FILE* file = std::fopen(st.fileName.c_str(), "w");
    if (!file) {
        *log << "FATAL: error opening " << st.fileName << "[end-entry]";
        throw ModelError(28);
    }
    const double steps = coupling_.steps > 0 ? static_cast<double>(coupling_.steps) : 1.0;
    // Once a write has failed, ok stays false and the remaining lines are skipped, so one test at
    // the end covers the whole file.
    bool ok = std::fprintf(file, "%s\n", header.c_str()) >= 0;
    for (std::int64_t c = 1; c <= zones; ++c) {
        double value = st.entry.lastValues[c];
        if (st.kind == CouplingWriteKind::Sum || st.kind == CouplingWriteKind::SumTotal)
            value = st.accumulator[static_cast<std::size_t>(c)];
        else if (st.kind == CouplingWriteKind::Mean)
            value = st.accumulator[static_cast<std::size_t>(c)] / steps;
        ok = ok && std::fprintf(file, "%lld\t%.6lf\n", static_cast<long long>(st.entry.zoneCodes[c]), value) >= 0;
    }
    // fclose stands first so that the file is closed even after a failed write; it can also fail
    // itself when buffered text does not reach the disk.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) WriteError(st.fileName, 18);
    // Sum and Mean start again after each writing, while SumTotal keeps its totals, as with the
    // grids.
    if (st.kind == CouplingWriteKind::Sum || st.kind == CouplingWriteKind::Mean)
        std::fill(st.accumulator.begin(), st.accumulator.end(), 0.0);
}
