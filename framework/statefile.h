// The state file of a run: the blocks of the sub-models, written together at
// the end of the run, and the lines a block carries behind the ones every
// version of the file has.
//
// Writing goes through a temporary file in the folder of the state file,
// flushed to the disk and checked, and then renamed over the old file, so a
// run that dies while writing leaves the previous state file whole.
//
// Added lines: one record per line, the values and then the label in the
// style of the block, "v1\tv2\t...(label:\ttext)". They follow the block's
// own lines and end, like the block, at its empty line; readers of the
// block's own lines never look at them. Values keep every digit ("%.17g").
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "memory_handling.h"
#include "model_types.h"

class DiagLog;

namespace statefile {

// Exit code of a state file that cannot be written.
constexpr int kWriteFailed = 72;
// No stored value lies beyond it: a larger one comes from a broken file and
// would overflow in the first step.
constexpr double kLargest = 1e15;

// printf into out.
void Put(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A record of n values.
void AddLine(std::string& out, const std::string& label, const std::string& text, const double* values,
             std::size_t n);
inline void AddLine(std::string& out, const std::string& label, const std::string& text,
                    const std::vector<double>& values) {
    AddLine(out, label, text, values.data(), values.size());
}
// A grid, one record per row ("label[r]") with the cells of the row's
// active columns.
void AddGrid(std::string& out, const std::string& label, const std::string& text, Matrix grid,
             const RowExtent* rowExtents, int nrows);

// The added lines of one block.
class AddedLines {
public:
    // Takes the records of text from position at up to the empty line or
    // the line beginning with '[' that ends the block. False, with the label
    // of the record, when a record holds something other than numbers.
    bool Parse(const std::string& text, std::size_t at, std::string& badLabel);
    bool Empty() const { return records.empty(); }
    // False when the text ended before the block's empty line: the file was
    // cut off.
    bool Complete() const { return complete; }
    // A file written before the lines were added has none; in any other
    // file a record that is not there was cut off.
    bool OldFile() const { return records.empty() && complete; }
    bool Has(const std::string& label) const { return records.count(label) != 0; }
    // The values of the record, or null when there is none.
    const std::vector<double>* Find(const std::string& label) const;
    // The grid counts as stored when its first row is ("label[1]").
    bool HasGrid(const std::string& label) const { return Has(label + "[1]"); }
    // Copies the grid's rows into grid; the label of the first row that is
    // missing, has another number of cells or a value that does not fit
    // (ValuesFit; the nodata value always does) is returned, empty when all
    // is well.
    std::string ReadGrid(const std::string& label, Matrix grid, const RowExtent* rowExtents, int nrows,
                         double minimum, double nodata) const;

private:
    std::map<std::string, std::vector<double>> records;
    bool complete = false;
};

// The block "[tag]" of a sub-model that has only added lines: found in the
// file at path and parsed into added. Returns false when the file holds no
// such block (the caller warns); a file that cannot be read ends the run
// (64), a record that is no number or a block cut off (71).
bool ReadOwnBlock(DiagLog& log, const std::string& path, const std::string& tag, AddedLines& added);

// The exact value when it prints with format (a printf format of one double)
// as the block's value does, else the block's value: a line of the block
// edited by hand wins over its copy with every digit.
double Refined(double printed, const std::vector<double>* exact, std::size_t at, const char* format);

// True when every value is finite, at least minimum and within +-kLargest.
bool ValuesFit(const std::vector<double>& values, double minimum);

// Blocks collected during the release of a run and written at its end.
class Writer {
public:
    // The file starts anew with this block.
    void Create(const std::string& path, const std::string& block);
    // The block goes behind what the file holds (its old content when
    // nothing created it in this run).
    void Append(const std::string& path, const std::string& block);
    bool Pending() const { return !files.empty(); }
    // Writes every collected file safely; a failure is a FATAL entry and
    // the code kWriteFailed, the old file left as it was.
    void Commit(DiagLog& log);

private:
    struct File {
        std::string path;
        std::string text;
        bool fresh = false;
    };
    File& Entry(const std::string& path);
    std::vector<File> files;
};

// Writes text as the whole content of path through a temporary file in the
// same folder; false with errno's text in error when that fails (nothing of
// the old file is lost then).
bool ReplaceFile(const std::string& path, const std::string& text, std::string& error);

// The whole content of a file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

// What a sub-model does with its block: hands it to the run's writer, or,
// without one (a sub-model used on its own), writes it at once.
void Submit(Writer* writer, DiagLog& log, const std::string& path, const std::string& block, bool fresh);

}  // namespace statefile
