// Fixture of the table tests: a fresh temporary folder per test, small
// control files written into it, a log whose entries can be read back, and
// the code that a reader throws.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "diaglog.h"
#include "thrown_code.h"

struct LogEntry {
    int level;
    std::string text;  // line ends appear as ';' (the file form)
};

// Owns the folder, the log and one open control file. Each call of Section replaces that file, so
// a returned handle holds until the next call or the end of the test, and the caller must not
// close it.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test name and process id keep tests running at the same time apart; remove_all
        // then clears what an aborted run with the same id may have left.
        dir_ = std::filesystem::temp_directory_path() / (std::string("korva_setup_") + info->test_suite_name() + "_" +
                                                         info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        log_ = std::make_unique<DiagLog>(console_, (dir_ / "diag.xml").string(), 4);
    }

    void TearDown() override {
        if (file_) std::fclose(file_);
        // The log is ended before the folder that holds its file is removed.
        log_.reset();
        std::filesystem::remove_all(dir_);
    }

    DiagLog& Log() { return *log_; }

    // A file in the test's own folder.
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    // Writes a control file and opens it at the line after `header`.
    std::FILE* Section(const std::string& header, const std::string& body) {
        const std::string path = (dir_ / "control.txt").string();
        {
            // The inner block ends the stream, so the whole text is written out before the file is
            // opened for reading.
            std::ofstream out(path);
            out << "[model_time]\n1 1 2000\n" << header << "   comment\n" << body;
        }
        if (file_) std::fclose(file_);
        file_ = std::fopen(path.c_str(), "r");
        char buffer[1300];
        while (std::fgets(buffer, sizeof buffer, file_)) {
            std::istringstream first(buffer);
            std::string token;
            // Just the first word of a line is compared, so the text after the header does not
            // matter, and the break leaves the position at the first line of body. A header with a
            // blank in it would never match, and the loop would run to the end of the file.
            if (first >> token && token == header) break;
        }
        return file_;
    }

    // The entries written so far, from the diagnostics file.
    std::vector<LogEntry> Entries() const {
        std::ifstream in(dir_ / "diag.xml");
        std::vector<LogEntry> entries;
        const std::string head = "\t<line level=\"";
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(head, 0) != 0) continue;
            const std::size_t quote = line.find("description= \"");
            if (quote == std::string::npos) continue;
            // The searched text is 14 characters long, so this starts right behind the opening
            // quote.
            std::string text = line.substr(quote + 14);
            if (text.size() >= 3 && text.compare(text.size() - 3, 3, "\"/>") == 0) text.resize(text.size() - 3);
            if (text.rfind("Korva start at", 0) == 0) continue;
            // The number conversion stops at the quote after the level, so the rest of the line
            // need not be cut off.
            entries.push_back({std::stoi(line.substr(head.size())), Unescape(text)});
        }
        return entries;
    }

    std::vector<std::string> Fatals() const {
        std::vector<std::string> texts;
        for (const LogEntry& e : Entries())
            if (e.level == 0) texts.push_back(e.text);
        return texts;
    }

    template <class F>
    static int CodeOf(F&& f) {
        return ThrownCode(std::forward<F>(f));
    }

    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

private:
    static std::string Unescape(std::string s) {
        const std::pair<const char*, const char*> table[] = {
            {"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
        // The ampersand entity comes last, so that an ampersand it yields cannot join the letters
        // behind it into another entity and be decoded twice.
        for (const auto& [from, to] : table)
            for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + 1))
                s.replace(p, std::string(from).size(), to);
        return s;
    }

    std::filesystem::path dir_;
    std::ostringstream console_;
    std::unique_ptr<DiagLog> log_;
    std::FILE* file_ = nullptr;
};
