/*
 * Tests the pure helpers behind picture editing and number boxes. They cover how an Adjustment
 * turns into modulate arguments, how contrast steps are rounded and clamped, and how previous and
 * next indices wrap. They also cover which keys and texts a number box accepts and how it turns
 * texts into numbers and back. Most tests are tables of inputs and expected results, run in a
 * loop.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "edit/adjust_session.h"
#include "edit/picture_adjustment.h"

namespace Vortiq {
namespace {

// Brightness, saturation and hue all start at 100. The first value is added to brightness and the
// third to saturation. The fourth moves hue by 100 per 180, so -180 gives 0 and 90 gives 150. The
// second value has no effect here, and needed is false whenever all three stay at 100.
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

// Steps are rounded, so 2.5 gives 3, and then clamped to -10..10.
TEST(Adjustment, ContrastStepsAreClampedToTen) {
    EXPECT_EQ(contrastSteps(0), 0);
    EXPECT_EQ(contrastSteps(-3), -3);
    EXPECT_EQ(contrastSteps(4), 4);
    EXPECT_EQ(contrastSteps(15), 10);
    EXPECT_EQ(contrastSteps(-99), -10);
    EXPECT_EQ(contrastSteps(2.5), 3);
}

// wrappedIndex moves by the step modulo the count: 0 - 1 in 5 gives 4, 4 + 1 gives 0, and a single
// item stays at 0.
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
    // Digits and the minus sign are accepted with any decimals. A point needs decimals above 0,
    // and the letter e is never accepted.
    EXPECT_TRUE(numberKeyAccepted(U'7', 0));
    EXPECT_TRUE(numberKeyAccepted(U'-', 0));
    EXPECT_FALSE(numberKeyAccepted(U'.', 0));
    EXPECT_TRUE(numberKeyAccepted(U'.', 2));
    EXPECT_FALSE(numberKeyAccepted(U'e', 2));
    EXPECT_TRUE(numberTextAccepted("-12", 0));
    EXPECT_FALSE(numberTextAccepted("1.5", 0));
    EXPECT_TRUE(numberTextAccepted("1.25", 2));
    EXPECT_FALSE(numberTextAccepted("1.255", 2));
    // A point needs a digit before it, and at most the given number of digits after it.
    EXPECT_FALSE(numberTextAccepted(".5", 2));
    EXPECT_FALSE(numberTextAccepted("1.2.", 2));
    // An empty text and a sign alone both count as 0.
    EXPECT_EQ(numberTextValue(""), 0);
    EXPECT_EQ(numberTextValue("-"), 0);
    EXPECT_EQ(numberTextValue("-35"), -35);
    EXPECT_EQ(numberText(-35, 0), "-35");
    // numberText pads to the given decimals: 2.5 with 2 gives "2.50".
    EXPECT_EQ(numberText(2.5, 2), "2.50");
}

// What a box keeps of a text the user typed, pasted or dropped.
TEST(NumberBox, EditedTextsPassTheKeyRulesAndTheLimits) {
    const NumberLimits limits{-999, 999};
    struct Case {
        const char* text;
        int decimals;
        std::optional<std::string> kept;
    };
    const Case cases[] = {
        {"42", 0, "42"},
        {"-42", 0, "-42"},
        {" 42\n", 0, "42"},       // white space is dropped, as the keys drop it
        {"abc", 0, std::nullopt},  // letters refuse the change
        {"4a2", 0, std::nullopt},
        {"1.5", 0, std::nullopt},  // no point without decimals
        {"1.5", 2, "1.5"},
        {"1.555", 2, std::nullopt},
        {".5", 2, std::nullopt},
        {"1,5", 0, std::nullopt},
        {"\xef\xbc\x91", 0, std::nullopt},  // a full-width digit
        {"", 0, ""},
        {"-", 0, "-"},  // a sign alone is still being typed
        {"1000", 0, "999"},
        {"99999999999999999999", 0, "999"},
        {"-5000", 0, "-999"},
        {"999.99", 2, "999.00"},
    };
    // nullopt means the edit is refused. Otherwise white space is dropped and an out-of-range
    // value is clamped to the limit. A clamped value is written with the box's decimals: 999.99
    // gives "999.00", while "1.5" is kept as typed. The twenty-digit text is clamped to 999.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberTextEdited(c.text, c.decimals, limits), c.kept);
    }
}

}  // namespace
}  // namespace Vortiq
