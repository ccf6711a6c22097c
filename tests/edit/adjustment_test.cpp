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

#include "edit/number_text.h"

namespace Vortiq {
namespace {

TEST(NumberBox, KeysTextsAndValues) {
    EXPECT_TRUE(numberKeyAccepted(U'7', 0));
    EXPECT_TRUE(numberKeyAccepted(U'-', 0));
    EXPECT_FALSE(numberKeyAccepted(U'.', 0));
    EXPECT_TRUE(numberKeyAccepted(U'.', 2));
    EXPECT_FALSE(numberKeyAccepted(U'e', 2));
    EXPECT_TRUE(numberTextAccepted("-12", 0));
    EXPECT_FALSE(numberTextAccepted("1.5", 0));
    EXPECT_TRUE(numberTextAccepted("1.25", 2));
    EXPECT_FALSE(numberTextAccepted("1.255", 2));
    EXPECT_FALSE(numberTextAccepted(".5", 2));
    EXPECT_FALSE(numberTextAccepted("1.2.", 2));
    EXPECT_EQ(numberTextValue(""), 0);
    EXPECT_EQ(numberTextValue("-"), 0);
    EXPECT_EQ(numberTextValue("-35"), -35);
    EXPECT_EQ(numberText(-35, 0), "-35");
    EXPECT_EQ(numberText(2.5, 2), "2.50");
}

}  // namespace
}  // namespace Vortiq
