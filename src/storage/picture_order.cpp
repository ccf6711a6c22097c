/*
 * Sorts a batch of paths by the number at the end of their file names, but only when the batch is
 * a numbered series. Each path is split into stem, trailing digits and extension, and the sort
 * runs only if every stem and extension matches the first path's. Digits compare by value, and a
 * stable sort keeps equal values in their given order.
 */
#include "storage/picture_order.h"

#include <algorithm>
#include <string_view>

namespace Vortiq {

namespace {

struct NumberedName {
    std::string_view stem;    // path up to the trailing digits
    std::string_view digits;  // empty when the name ends without digits
    std::string_view extension;
};

// Example: "a/shot10.jpg" gives stem "a/shot", digits "10" and extension ".jpg". A dot inside a
// folder name lies before nameStart and is ignored, so "v1.2/shot" has an empty extension.
NumberedName split(std::string_view path) {
    size_t nameStart = path.find_last_of('/');
    nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
    size_t dot = path.find_last_of('.');
    size_t extensionStart = (dot == std::string_view::npos || dot < nameStart) ? path.size() : dot;
    size_t digitsStart = extensionStart;
    while (digitsStart > nameStart && path[digitsStart - 1] >= '0' && path[digitsStart - 1] <= '9')
        --digitsStart;
    return {path.substr(0, digitsStart), path.substr(digitsStart, extensionStart - digitsStart),
            path.substr(extensionStart)};
}

// Compares digit strings by value without converting them, so no length overflows.
// A name without digits (value -1) comes first.
bool lessByValue(std::string_view a, std::string_view b) {
    // An empty string sorts before any digits, and two empty strings are equal.
    if (a.empty() || b.empty()) return a.empty() && !b.empty();
    auto trim = [](std::string_view digits) {
        size_t first = digits.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
    };
    a = trim(a);
    b = trim(b);
    // After leading zeros are trimmed, a longer string is the larger number and equal lengths
    // compare as text. For example "009" against "10" becomes "9" against "10", which is shorter
    // and so smaller. All-zero digits trim to empty and equal each other.
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

}  // namespace

void orderByTrailingNumbers(std::vector<std::string>& paths) {
    if (paths.size() < 2) return;
    NumberedName first = split(paths.front());
    bool sameName = std::all_of(paths.begin(), paths.end(), [&](const std::string& path) {
        NumberedName name = split(path);
        return name.stem == first.stem && name.extension == first.extension;
    });
    if (!sameName) return;
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return lessByValue(split(a).digits, split(b).digits);
    });
}

}  // namespace Vortiq
