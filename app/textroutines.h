// Small text routines used across the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnel {

// Removes leading and trailing spaces in place (an all-space text becomes empty). Only the space
// character counts; tabs and line ends stay.
void Strip(std::string& text);
// A copy of `text` without its leading spaces.
std::string CopyWithoutLeadingSpaces(std::string_view text);
// The position of the first entry equal to `text`, or -1.
int FindText(const std::vector<std::string>& list, std::string_view text);

}  // namespace tarnel
