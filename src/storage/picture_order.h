#pragma once
// The order of a batch of imported pictures, shared by the selection dialog and the
// command line so that both import a batch in the same order.

#include <string>
#include <vector>

namespace Vortiq {

// When every path of the batch has the same text before its trailing digits (folder and
// name) and the same extension, sorts the batch by the value of those digits, a path
// without digits first and equal values in their given order ("shot9.jpg" before
// "shot10.jpg"). Otherwise the batch keeps the order in which it was given.
void orderByTrailingNumbers(std::vector<std::string>& paths);

}  // namespace Vortiq
