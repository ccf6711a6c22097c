/*
 * Checks the numbered text table and its formatter. stringEntries lists every entry, and
 * loadString looks an entry up by number. Unknown numbers give empty text. When loadString gets
 * extra values, it fills the entry's %s and %d conversions through formatText. A conversion whose
 * value is missing or of the wrong kind stays as written. A value that is put in is never scanned
 * again.
 */
#include "core/string_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>

namespace rotalux {
namespace {

// The numbers must rise strictly, so no two entries share one. Collecting them in a set confirms
// again that all 142 are distinct. Each text must be non-empty and must come back unchanged from
// loadString.
TEST(StringTable, HasEveryEntryOnceInOrder) {
    const auto entries = stringEntries();
    ASSERT_EQ(entries.size(), 142u);
    std::set<int> numbers;
    // Starting at -1 means the first entry only has to be non-negative; with 124 first, 124 > -1
    // holds.
    int previous = -1;
    for (const auto& entry : entries) {
        EXPECT_GT(entry.number, previous);
        EXPECT_FALSE(entry.text.empty()) << entry.number;
        EXPECT_EQ(loadString(entry.number), entry.text) << entry.number;
        previous = entry.number;
        numbers.insert(entry.number);
    }
    EXPECT_EQ(numbers.size(), 142u);
}

// A table number paired with the exact text loadString must return for it.
struct ExactText {
    int number;
    const char* text;
};

// First, last and boundary numbers, texts with line ends of both kinds, quotes and placeholders.
const ExactText kExactTexts[] = {
    {124, "标准"},
    {140, "系统提示"},
    {154, "由于限制文件太小, 导致保存文件失败!\n请取消文件大小限制, 或将限制放大一些！"},
    {157, "转盘旋转方向指的是录制动画时电动转盘的旋转方向\n"},
    {164, "当前动画已录制%d张, 您可以修改动画属性, 或点击'录制'按钮重新录制该动画。\r\n"
          "如果您要继续录制分支动画, 请点击工具栏的'插入分支'按钮。\r\n"
          "如果您要保存产品动画, 请点击工具栏的'保存'按钮。\r\n"},
    {166, "1.放置被拍摄物体, 调节摄像头位置, 使物体成像在摄像头视野中央；\r\n2.点击'录制'按钮开始录制。\r\n"},
    {200, "LocaleChinese"},
    {203, "http://这里改成您的网站地址/Vir3OZodudi.swf"},
    {208, "下一步(N) >"},
    {265, "上:%d, 下:%d, 左:%d, 右:%d"},
    {272, "1.放置背景布，打开摄影灯，再打开'设置摄像头'界面，调节摄像头的曝光、亮度等，去除背景(托板+背景布)阴影\n"
          "2.如果摄像头有自动曝光, 自动对焦等功能, 需关闭或禁用\n"},
    {308, "( 最大不超过: %d )"},
    {10000, "尼康"},
    {32784, "指定旋转一圈的最后一张画面，删除多余画面\n删除多余画面"},
    {57603, "保存产品动画\n保存"},
    {59139, "SCRL"},
};

// With no values, placeholders such as %d in entries 164, 265 and 308 come back unformatted.
// kMessageBoxCaption must resolve to the same text as entry 140.
TEST(StringTable, KeepsExactTexts) {
    for (const auto& expected : kExactTexts)
        EXPECT_EQ(loadString(expected.number), expected.text) << expected.number;
    EXPECT_EQ(loadString(kMessageBoxCaption), "系统提示");
}

// The numbers sit on and around the table's edges: 123 is just below the first entry (124), 141
// and 159 fall in gaps, and 59140 is just past the last (59139). Passing values never turns a
// missing entry into text.
TEST(StringTable, UnknownNumbersGiveEmptyText) {
    for (int number : {-1, 0, 123, 141, 159, 330, 9999, 59140, 65535, std::numeric_limits<int>::max()}) {
        EXPECT_EQ(loadString(number), "") << number;
        EXPECT_EQ(loadString(number, "value", 7), "") << number;
    }
}

// %s accepts a C string, std::string or string_view. %d accepts signed and unsigned integers of
// any width, and they are printed without narrowing. The uint64 maximum and int64 minimum come out
// in full. Values fill the conversions in order: 1, -2, 30, -40.
TEST(StringTable, FormatsStringsAndIntegers) {
    EXPECT_EQ(loadString(148, "2.3.8.0"), "版本 2.3.8.0");
    EXPECT_EQ(loadString(186, std::string("盖子")), "您确实要删除分支动画'盖子'吗?");
    EXPECT_EQ(loadString(205, std::string_view("data"), "http://a.b"),
              "第二步：将Flash数据文件夹data复制到http://a.b，或其子目录下");
    EXPECT_EQ(loadString(163, 36), "当前动画已录制36张，重新录制将覆盖这些动画，是否继续？");
    EXPECT_EQ(loadString(265, 1, -2, 30u, int64_t{-40}), "上:1, 下:-2, 左:30, 右:-40");
    EXPECT_EQ(loadString(308, std::numeric_limits<uint64_t>::max()), "( 最大不超过: 18446744073709551615 )");
    EXPECT_EQ(loadString(308, std::numeric_limits<int64_t>::min()), "( 最大不超过: -9223372036854775808 )");
}

// The inserted "%s%d%%" stays verbatim, and "x" still goes to the second conversion. An empty
// value leaves only the text around it.
TEST(StringTable, KeepsValuesAsGivenWithoutReinterpretingThem) {
    // A value that itself looks like a conversion is text, not a new placeholder.
    EXPECT_EQ(loadString(205, "%s%d%%", "x"), "第二步：将Flash数据文件夹%s%d%%复制到x，或其子目录下");
    EXPECT_EQ(loadString(148, ""), "版本 ");
}

// A named input and expected output, so a failing row reports its name.
struct FormatCase {
    const char* name;
    std::string text;
    std::string expected;
};

// Each conversion takes the next value, whether or not its kind fits. A value of the wrong kind is
// used up and the conversion stays literal. In "%s %s" with 7 then word, the first %s spends 7 and
// the second gets word. A default FormatValue acts as the null string, and a missing value leaves
// the conversion as it is.
TEST(StringFormat, LeavesConversionsWithoutASuitableValueAsWritten) {
    using detail::FormatValue;
    const std::string_view word = "word";
    const FormatValue none[] = {FormatValue{}};
    const FormatValue wordThenSeven[] = {word, int64_t{7}};
    const FormatValue sevenThenWord[] = {int64_t{7}, word};
    const FormatValue three[] = {word, int64_t{7}, word};

    EXPECT_EQ(formatText("a %s b %d c", {}), "a %s b %d c") << "no values at all";
    // first(1) passes only word, so %d has no value left.
    EXPECT_EQ(formatText("a %s b %d c", std::span(wordThenSeven).first(1)), "a word b %d c") << "one missing";
    EXPECT_EQ(formatText("a %s b %d c", wordThenSeven), "a word b 7 c") << "matching";
    EXPECT_EQ(formatText("a %s b %d c", sevenThenWord), "a %s b %d c") << "kinds swapped";
    EXPECT_EQ(formatText("%d %d", sevenThenWord), "7 %d") << "string for %d";
    EXPECT_EQ(formatText("%s %s", sevenThenWord), "%s word") << "integer for %s, next value still used";
    EXPECT_EQ(formatText("a %s b %d c", three), "a word b 7 c") << "extra value ignored";
    EXPECT_EQ(formatText("%s", none), "%s") << "null string";
}

// Only %%, %s and %d are recognised, and %% yields one percent sign. %x, %5d and a trailing lone %
// stay literal and take no value, which is why the %d after %x still gets 7. In "%%d" the escape
// is read first, so d is plain text and 7 is unused.
TEST(StringFormat, TreatsPercentSignsLiterally) {
    const detail::FormatValue seven[] = {int64_t{7}};
    const FormatCase cases[] = {
        {"escaped percent", "100%% %d", "100% 7"},
        {"unknown conversion", "%x %d %5d", "%x 7 %5d"},
        {"percent at the end", "%d%", "7%"},
        {"lone percent", "%", "%"},
        {"double escape", "%%%%", "%%"},
        {"escape before conversion", "%%d", "%d"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formatText(c.text, seven), c.expected) << c.name;
}

// A null C string counts as a value of no fitting kind, so entry 186 keeps its %s.
TEST(StringFormat, NullCStringMatchesNoConversion) {
    const char* missing = nullptr;
    EXPECT_EQ(loadString(186, missing), "您确实要删除分支动画'%s'吗?");
}

}  // namespace
}  // namespace rotalux
