#pragma once
// Numbers read from the settings file through small value types that know their default and
// their valid range. A value outside the range (a hand-edited file, a damaged one) reads as
// the default, so no caller computes with a period of 0, a tolerance near the integer limit
// or a picture width of two thousand million.

#include <cstdint>
#include <string_view>

#include "core/settings.h"

namespace rotalux {

struct IntSetting {
    std::string_view section;
    std::string_view key;
    int32_t defaultValue;
    int32_t min;
    int32_t max;

    bool contains(int64_t value) const { return value >= min && value <= max; }
    // The stored value when it lies in the range, else the default.
    int32_t read(const Settings& settings) const {
        const int value = settings.getInt(section, key, defaultValue);
        return contains(value) ? value : defaultValue;
    }
};

namespace setting {

// Turntable timing, in milliseconds. A turn takes at least a second and at most an hour; key
// frames are at least a tenth of a second apart; the tolerances stay below a minute.
inline constexpr IntSetting turnPeriod{"Turn", "Period", 120000, 1000, 3600000};
inline constexpr IntSetting periodSampleTolerance1{"Turn", "PeriodSampleTolerance1", 1500, 0, 60000};
inline constexpr IntSetting periodSampleTolerance2{"Turn", "PeriodSampleTolerance2", 5000, 0, 60000};
inline constexpr IntSetting addTurnKeyFrameSpanTime{"Turn", "AddTurnKeyFrameSpanTime", 3000, 100, 600000};
inline constexpr IntSetting addTurnKeyFrameStaticTime{"Turn", "AddTurnKeyFrameStaticTime", 2000, 100, 600000};

// Output pictures. The small pictures of the pages and players are at most 4096 on a side, so
// the large ones (up to four times as large) stay inside what the codecs write; a picture set
// may keep a camera's full size.
inline constexpr int32_t kMaxPageImageSide = 4096;
inline constexpr int32_t kMaxPicturesImageSide = 32767;

// ImageWidth / ImageHeight of an output section ("Pictures", "Flash", "HTML5", "GIF").
IntSetting imageWidth(std::string_view section);
IntSetting imageHeight(std::string_view section);
IntSetting jpegQuality(std::string_view section);
// Scale of the large pictures of the Flash and HTML5 outputs.
IntSetting enlargeScale(std::string_view section);

}  // namespace setting
}  // namespace rotalux
