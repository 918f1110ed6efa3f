// Small readers for the joined text of a routing description.
#pragma once

#include <cstddef>
#include <string>

// Moves `position` behind the next `word`; false (position at the end) when there is none.
bool MoveBehind(const std::string& text, std::size_t& position, const char* word);

// The code written right after the next item `tag` (e.g. "AL3" gives 3); 0 and position at the end when there
// is no such tag, 0 and position behind the tag when no digits follow it.
int ReadItemCode(const std::string& text, std::size_t& position, const char* tag);
