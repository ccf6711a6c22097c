/*
 * Checks orderByTrailingNumbers through one table of cases. The number ending the file name
 * decides the order only when every path shares folder, name and extension; otherwise the given
 * order is kept. Numbers compare by value, not as text, even past any integer width, and a name
 * without digits sorts first.
 */
#include <gtest/gtest.h>

#include "storage/picture_order.h"

namespace {

TEST(PictureOrder, SortsByTrailingNumberOnlyWhenNameAndExtensionAgree) {
    struct Case {
        const char* description;
        std::vector<std::string> given;
        std::vector<std::string> expected;
    };
    // In "a2" against "a02" both values are 2, so their given order is kept; the 24-digit numbers
    // show that comparison does not depend on parsing into an integer.
    const std::vector<Case> cases = {
        {"numbers by value, not text", {"/p/shot10.jpg", "/p/shot9.jpg", "/p/shot100.jpg", "/p/shot1.jpg"},
         {"/p/shot1.jpg", "/p/shot9.jpg", "/p/shot10.jpg", "/p/shot100.jpg"}},
        {"name without digits first, equal values keep their order",
         {"/p/a2.png", "/p/a02.png", "/p/a.png", "/p/a1.png"}, {"/p/a.png", "/p/a1.png", "/p/a2.png", "/p/a02.png"}},
        {"longer than any integer", {"/p/x99999999999999999999999.jpg", "/p/x100000000000000000000000.jpg", "/p/x5.jpg"},
         {"/p/x5.jpg", "/p/x99999999999999999999999.jpg", "/p/x100000000000000000000000.jpg"}},
        {"different names keep the given order", {"/p/b2.jpg", "/p/a1.jpg"}, {"/p/b2.jpg", "/p/a1.jpg"}},
        {"different extensions keep the given order", {"/p/a2.jpg", "/p/a1.png"}, {"/p/a2.jpg", "/p/a1.png"}},
        {"different folders keep the given order", {"/p/a2.jpg", "/q/a1.jpg"}, {"/p/a2.jpg", "/q/a1.jpg"}},
        {"digits in a folder name are not the number", {"/p2/a.jpg", "/p1/a.jpg"}, {"/p2/a.jpg", "/p1/a.jpg"}},
        {"no extension", {"/p/f3", "/p/f2"}, {"/p/f2", "/p/f3"}},
        {"extension case matters", {"/p/a2.JPG", "/p/a1.jpg"}, {"/p/a2.JPG", "/p/a1.jpg"}},
        {"one path", {"/p/z9.jpg"}, {"/p/z9.jpg"}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        // The copy matters because orderByTrailingNumbers reorders the vector in place.
        std::vector<std::string> paths = c.given;
        Vortiq::orderByTrailingNumbers(paths);
        EXPECT_EQ(paths, c.expected) << c.description;
    }
}

}  // namespace
