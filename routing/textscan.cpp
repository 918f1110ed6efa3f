#include "textscan.h"

#include <cstdlib>
#include <cstring>

bool MoveBehind(const std::string& text, std::size_t& position, const char* word) {
    const std::size_t at = text.find(word, position);
    if (at == std::string::npos) {
        position = text.size();
        return false;
    }
    position = at + std::strlen(word);
    return true;
}

int ReadItemCode(const std::string& text, std::size_t& position, const char* tag) {
    if (!MoveBehind(text, position, tag)) return 0;
    const char* begin = text.c_str() + position;
    char* end = nullptr;
    const int code = static_cast<int>(std::strtol(begin, &end, 10));
    position = static_cast<std::size_t>(end - text.c_str());
    return code;
}
