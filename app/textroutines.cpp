/*
 * Trims spaces and searches lists by exact comparison.
 */
#include "app/textroutines.h"

namespace tarnel {

void Strip(std::string& text) {
    size_t first = text.find_first_not_of(' ');
    // Leaving here for an empty or all-space text guarantees that the search from the end finds a
    // character.
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    size_t last = text.find_last_not_of(' ');
    // For "  ab ", first is 2 and last is 3, giving length 2.
    text = text.substr(first, last - first + 1);
}

std::string CopyWithoutLeadingSpaces(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

int FindText(const std::vector<std::string>& list, std::string_view text) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == text) return int(i);
    return -1;
}

}  // namespace tarnel
