// A fault that ends the run: thrown where the fault is found, after its
// FATAL entry is written, and carried up to the top level, whose exit code
// is the fault's code.
#pragma once

#include <cstdio>
#include <exception>

class ModelError : public std::exception {
public:
    explicit ModelError(int code) noexcept : code_(code) { std::snprintf(text_, sizeof text_, "model error %d", code); }
    int code() const noexcept { return code_; }
    // For a handler that knows no model codes (a test's report of an
    // escaped fault); the diagnostics file never shows it.
    const char* what() const noexcept override { return text_; }

private:
    int code_;
    char text_[32];
};
