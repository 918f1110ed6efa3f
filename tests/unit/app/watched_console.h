// A console for the driver's tests that acts once on an entry of the run:
// a Ctrl-C recorded in a given step, for instance.
#pragma once

#include <functional>
#include <streambuf>
#include <string>
#include <utility>

namespace fixture {

// A console that calls `seen` once when its text first holds `trigger`.
class WatchedConsole : public std::streambuf {
public:
    WatchedConsole(std::string trigger, std::function<void()> seen)
        : trigger_(std::move(trigger)), seen_(std::move(seen)) {}
    const std::string& Text() const { return text_; }

protected:
    int overflow(int ch) override {
        if (ch != traits_type::eof()) Add(std::string(1, static_cast<char>(ch)));
        return ch;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        Add(std::string(s, static_cast<std::size_t>(n)));
        return n;
    }

private:
    void Add(const std::string& part) {
        text_ += part;
        if (!fired_ && text_.find(trigger_) != std::string::npos) {
            fired_ = true;
            seen_();
        }
    }
    std::string trigger_;
    std::function<void()> seen_;
    std::string text_;
    bool fired_ = false;
};

}  // namespace fixture
