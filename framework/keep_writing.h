// A series of writes that goes on past a failure: one file that cannot be
// written loses nothing of the others. The first failure (its FATAL entry
// written where it happened) is thrown once every write has been tried.
#pragma once

#include <exception>
#include <utility>

class KeepWriting {
public:
    template <class Write>
    void operator()(Write&& write) {
        try {
            std::forward<Write>(write)();
        } catch (...) {
            if (!first_) first_ = std::current_exception();
        }
    }

    // Throws the first failure, if there was one.
    void Finish() {
        if (first_) std::rethrow_exception(std::exchange(first_, nullptr));
    }

private:
    std::exception_ptr first_;
};
