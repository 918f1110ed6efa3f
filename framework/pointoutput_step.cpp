// The per-step rows of the special output and the writing of its buffers.
#include <cmath>
#include <cstdio>

#include "diaglog.h"
#include "keep_writing.h"
#include "model_error.h"
#include "outputfile.h"
#include "platform.h"
#include "pointoutput.h"

namespace {

constexpr double kNodata = -9999;
constexpr int kCodeOpenForAppend = 65;

}  // namespace

double SpecialOutputClass::PointValue(const SpecialOutputEntity& entity, std::size_t point) const {
    if (entity.gridIndex == 0) return kNodata;
    const int row = entity.rows[point];
    const int column = entity.columns[point];
    if (regions && static_cast<int>(regions[row][column]) != processNumber) return kNodata;
    if (row < firstRow || row > lastRow || column < 1 || column > ncols) return kNodata;

    const GridPoolRecord& record = (*pool)[entity.gridIndex];
    if (record.stack && !entity.levels.empty()) {
        const int level = entity.levels[point];
        if (level < 0 || level > record.levels) return kNodata;
        return record.stack[row][column][level];
    }
    // A record that holds only a stack has no matrix to read.
    if (!record.matrix) return kNodata;
    return record.matrix[row][column];
}

void SpecialOutputClass::WriteStep(const ModelDate& date, bool /*switchOn*/, int /*count*/) {
    for (const auto& file : files) {
        if (file->newRow) {
            // A full buffer is written just before the next row, so that
            // the rows written are always those of finished steps.
            if (file->rowsUsed >= file->rowsPerBuffer) file->WriteBuffer();
            ++file->rowsUsed;
            file->stepRows.Stored();
            std::int64_t* row = file->dates.data() + static_cast<std::size_t>(file->rowsUsed - 1) * 4;
            row[0] = date.year;
            row[1] = date.month;
            row[2] = date.day;
            row[3] = date.hour;
            file->newRow = false;
        }
        double* value = file->RowValues(file->rowsUsed);
        for (const auto& entity : file->entities)
            for (std::size_t i = 0; i < static_cast<std::size_t>(entity->numberOfPoints); ++i)
                *value++ = PointValue(*entity, i);
        file->newRow = true;
    }
}

void SpecialOutputClass::FlushAll() {
    KeepWriting writes;
    for (const auto& file : files)
        if (file->rowsUsed > 0) writes([&] { file->WriteBuffer(); });
    writes.Finish();
}

void SpecialOutputFile::WriteBuffer() {
    // The rows of a step that failed before every sub-model finished it are
    // left out.
    const long rows = stepRows.Kept(rowsUsed);
    if (rows == 0) {
        EmptyBuffer();
        return;
    }
    const platform::CtrlCIgnored ignored(platform::AfterFile::ArmHandler);
    if (owner.ProcessNumber() == 0) {
        log << "write " << fileName << "[end-entry]";
        std::FILE* file = std::fopen(fileName.c_str(), "a+");
        if (!file) {
            // Given up after its FATAL entry: no later flush tries again.
            EmptyBuffer();
            log << "FATAL: \nerror opening file " << fileName << "[end-entry]";
            throw ModelError(kCodeOpenForAppend);
        }
        for (long r = 1; r <= rows; ++r) {
            const std::int64_t* date = dates.data() + static_cast<std::size_t>(r - 1) * 4;
            std::fprintf(file, "%ld\t%ld\t%ld\t%ld", static_cast<long>(date[0]), static_cast<long>(date[1]),
                         static_cast<long>(date[2]), static_cast<long>(date[3]));
            const double* row = RowValues(r);
            for (int c = 0; c < valueColumns; ++c) std::fprintf(file, "\t%g", row[c]);
            std::fputc('\n', file);
        }
        // Written, whether the close succeeds or not: a later flush must not
        // write them again. They must not be lost silently either.
        EmptyBuffer();
        if (!outputfile::Close(file)) owner.WriteError(fileName, 18);
        log << "(" << rows * (32 + 8L * valueColumns) << " of " << kBufferBytes << " buffer-bytes)[end-entry]";
    }
    EmptyBuffer();
}

void SpecialOutputFile::EmptyBuffer() {
    rowsUsed = 0;
    stepRows.Written();
}
