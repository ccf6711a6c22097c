#include <gtest/gtest.h>

#include "edit/adjust_session.h"
#include "edit/picture_adjustment.h"

namespace Vortiq {
namespace {

TEST(Adjustment, ModulateArgumentsFollowTheValues) {
    struct Case {
        Adjustment in;
        double brightness, saturation, hue;
        bool needed;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 100, 100, 100, false},
        {{100, 0, 0, 0}, 200, 100, 100, true},
        {{-100, 0, 0, 0}, 0, 100, 100, true},
        {{0, 0, 50, 0}, 100, 150, 100, true},
        {{0, 0, 0, -180}, 100, 100, 0, true},
        {{0, 0, 0, 90}, 100, 100, 150, true},
        {{0, 5, 0, 0}, 100, 100, 100, false},
    };
    for (const Case& c : cases) {
        const ModulateArguments a = modulateArguments(c.in);
        EXPECT_DOUBLE_EQ(a.brightness, c.brightness);
        EXPECT_DOUBLE_EQ(a.saturation, c.saturation);
        EXPECT_DOUBLE_EQ(a.hue, c.hue);
        EXPECT_EQ(a.needed, c.needed);
    }
}

TEST(Adjustment, ContrastStepsAreClampedToTen) {
    EXPECT_EQ(contrastSteps(0), 0);
    EXPECT_EQ(contrastSteps(-3), -3);
    EXPECT_EQ(contrastSteps(4), 4);
    EXPECT_EQ(contrastSteps(15), 10);
    EXPECT_EQ(contrastSteps(-99), -10);
    EXPECT_EQ(contrastSteps(2.5), 3);
}

TEST(Adjustment, PreviousAndNextWrapAround) {
    EXPECT_EQ(wrappedIndex(0, -1, 5), 4u);
    EXPECT_EQ(wrappedIndex(4, 1, 5), 0u);
    EXPECT_EQ(wrappedIndex(2, 1, 5), 3u);
    EXPECT_EQ(wrappedIndex(0, 1, 1), 0u);
}

}  // namespace
}  // namespace Vortiq
