// The state file of a run: the blocks of the sub-models, written together at
// the end of the run, and the lines a block carries behind the ones every
// version of the file has.
//
// Writing goes through a temporary file in the folder of the state file,
// flushed to the disk and checked, and then renamed over the old file, so a
// run that dies while writing leaves the previous state file whole. Blocks
// go to the temporary file as they are made, through a buffer of about a
// megabyte: the grids of a large catchment never stand whole in memory.
//
// Added lines: one record per line, the values and then the label in the
// style of the block, "v1\tv2\t...(label:\ttext)". They follow the block's
// own lines and end, like the block, at its empty line; readers of the
// block's own lines never look at them. Values keep every digit ("%.17g").
#pragma once

#include <cstddef>
#include <map>
#include <memory>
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

class Block;

// Writes v as printf's "%.17g" does at out (room for 32 characters) and
// returns the end of the text.
char* FormatExact17(char* out, double v);

// printf into out.
void Put(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Put(Block& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A record of n values.
void AddLine(std::string& out, const std::string& label, const std::string& text, const double* values, std::size_t n);
void AddLine(Block& out, const std::string& label, const std::string& text, const double* values, std::size_t n);
inline void AddLine(std::string& out, const std::string& label, const std::string& text,
                    const std::vector<double>& values) {
    AddLine(out, label, text, values.data(), values.size());
}
inline void AddLine(Block& out, const std::string& label, const std::string& text, const std::vector<double>& values) {
    AddLine(out, label, text, values.data(), values.size());
}
// A grid, one record per row ("label[r]") with the cells of the row's
// active columns. The rows are formatted by the OpenMP threads side by
// side, each in its own place, and joined in row order.
void AddGrid(std::string& out, const std::string& label, const std::string& text, Matrix grid,
             const RowExtent* rowExtents, int nrows);
void AddGrid(Block& out, const std::string& label, const std::string& text, Matrix grid, const RowExtent* rowExtents,
             int nrows);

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
    std::string ReadGrid(const std::string& label, Matrix grid, const RowExtent* rowExtents, int nrows, double minimum,
                         double nodata) const;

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

// The blocks of the release of a run, each written to the temporary file
// of its state file as it comes; the files replace the old ones at the end.
class Writer {
public:
    Writer();
    ~Writer();  // temporary files that were not committed are removed
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The file starts anew with this block.
    void Create(const std::string& path, const std::string& block);
    // The block goes behind what the file holds (its old content when
    // nothing created it in this run).
    void Append(const std::string& path, const std::string& block);
    bool Pending() const { return !files.empty(); }
    // Replaces every file written to by its temporary file; a failure
    // (here or in an earlier write) is a FATAL entry and the code
    // kWriteFailed, the old file (where there is one) left as it was.
    void Commit(DiagLog& log);

    // A state file being written (statefile.cpp).
    struct File;

private:
    friend class Block;
    // The file of path, opened at the first block: fresh starts it anew,
    // else it begins with the old content.
    File& Begin(const std::string& path, bool fresh);
    std::vector<std::unique_ptr<File>> files;
};

// A block as it is made: its text goes to the writer's file in pieces.
// Submit ends it; a block that is never submitted leaves no trace in the
// file. Without a writer (a sub-model used on its own) the block is the
// file's and Submit writes it.
class Block {
public:
    Block(Writer* writer, DiagLog& log, const std::string& path, bool fresh);
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    void append(const char* text, std::size_t n);
    Block& operator+=(const std::string& text) {
        append(text.data(), text.size());
        return *this;
    }
    Block& operator+=(const char* text);
    void Submit();

private:
    void Flush();
    std::unique_ptr<Writer> own_;
    Writer& writer_;
    DiagLog& log_;
    Writer::File& file_;
    long long start_;  // where the block begins in the file
    std::string text_;
    bool submitted_ = false;
};

// Writes text as the whole content of path through a temporary file in the
// same folder; false with errno's text in error when that fails (nothing of
// the old file is lost then).
bool ReplaceFile(const std::string& path, const std::string& text, std::string& error);

// Ends the run as the final write of the state file at path would (the
// entry of Writer::Commit, kWriteFailed) when its folder is not there: a
// run that cannot keep its state learns it before its first step.
void CheckFolderExists(DiagLog& log, const std::string& path);

// The whole content of a file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text);

// What a sub-model does with its block: hands it to the run's writer, or,
// without one (a sub-model used on its own), writes it at once.
void Submit(Writer* writer, DiagLog& log, const std::string& path, const std::string& block, bool fresh);

}  // namespace statefile
