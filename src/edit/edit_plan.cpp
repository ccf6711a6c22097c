/*
 * Runs an EditPlan against an animation by driving the same sessions the dialogs use. It can first
 * rotate the root sequence so a chosen key frame comes first. It then runs adjust, crop, rotate
 * and erase in turn over every undeleted key frame and snapshot. Each step builds its session,
 * sets and checks its values, and applies, so its results are committed before the next step's
 * session reads the pictures. After each step the observer, when set, gets a count and a detail
 * text.
 */
#include "edit/edit_plan.h"

#include <algorithm>
#include <charconv>

#include "capture/animation.h"
#include "capture/key_frame.h"
#include "capture/sequence.h"
#include "core/settings.h"
#include "edit/adjust_session.h"
#include "edit/edit_files.h"
#include "edit/erase_session.h"
#include "edit/geometry_session.h"

namespace Vortiq {

namespace {

// Key frames first, then snapshots, both skipping deleted ones; the raw pointers are borrowed from
// the animation, which keeps ownership.
std::vector<KeyFrame*> editedKeyFrames(const Animation& animation) {
    std::vector<KeyFrame*> list;
    for (const auto& keyFrame : animation.keyFrames())
        if (!keyFrame->deleted) list.push_back(keyFrame.get());
    for (const auto& snapshot : animation.snapshots())
        if (!snapshot->deleted) list.push_back(snapshot.get());
    return list;
}

// Accepts exactly three comma-separated integers from 0 to 255 with nothing around them. Example:
// "12,0,255" gives (12, 0, 255). "12, 0,255" fails on the space, "1,2" lacks a second comma, and
// "1,2,3,4" fails because the third part "3,4" has trailing text.
bool parseColour(std::string_view text, RgbColour& colour) {
    int values[3];
    for (int i = 0; i < 3; ++i) {
        const size_t comma = i < 2 ? text.find(',') : text.size();
        if (comma == std::string_view::npos) return false;
        const std::string_view part = text.substr(0, comma);
        auto [end, code] = std::from_chars(part.data(), part.data() + part.size(), values[i]);
        if (part.empty() || code != std::errc() || end != part.data() + part.size() || values[i] < 0 ||
            values[i] > 255)
            return false;
        text = i < 2 ? text.substr(comma + 1) : std::string_view();
    }
    colour = {uint8_t(values[0]), uint8_t(values[1]), uint8_t(values[2])};
    return true;
}

std::string describe(const std::array<int32_t, 4>& a) {
    return "brightness " + std::to_string(a[0]) + ", contrast " + std::to_string(a[1]) + ", saturation " +
           std::to_string(a[2]) + ", hue " + std::to_string(a[3]);
}

}  // namespace

std::string_view editStepName(EditStep step) {
    switch (step) {
        case EditStep::start: return "start";
        case EditStep::adjust: return "adjust";
        case EditStep::crop: return "crop";
        case EditStep::rotate: return "rotate";
        case EditStep::erase: return "erase_background";
    }
    // Reached only for a value outside the enumerators; returns an empty view.
    return {};
}

bool fillColourSetting(const rotalux::Settings& settings, RgbColour background, RgbColour& fill, std::string* error) {
    const std::string value = settings.getString("EraseBG", "Fill", "background");
    // An empty value or "background" makes the fill equal to the background colour.
    if (value.empty() || value == "background") {
        fill = background;
        return true;
    }
    if (value == "white") {
        fill = {255, 255, 255};
        return true;
    }
    if (parseColour(value, fill)) return true;
    if (error) *error = "EraseBG.Fill must be background, white or R,G,B (0 to 255 each), not \"" + value + "\"";
    return false;
}

bool applyEditPlan(const EditPlan& plan, Animation& animation, rotalux::Settings& settings,
                   const EditObserver& observer, std::string* error) {
    auto report = [&](EditStep step, size_t count, std::string detail) {
        if (observer) observer({step, count, std::move(detail)});
    };
    if (plan.start) {
        Sequence* root = animation.root();
        // Counts undeleted root key frames; without a root the count is 0, so every start value is
        // rejected.
        const size_t count = root ? static_cast<size_t>(std::count_if(root->keyFrames.begin(), root->keyFrames.end(),
                                                                      [](const KeyFrame* k) { return !k->deleted; }))
                                  : 0;
        if (*plan.start < 1 || static_cast<size_t>(*plan.start) > count) {
            if (error)
                *error = "the start position " + std::to_string(*plan.start) + " is not a root key frame (1 to " +
                         std::to_string(count) + ")";
            return false;
        }
        // The plan's start is 1-based and rotateToStart gets it 0-based, so start 3 passes index
        // 2.
        rotateToStart(root->keyFrames, static_cast<size_t>(*plan.start - 1));
        report(EditStep::start, count, "key frame " + std::to_string(*plan.start) + " first");
    }
    const std::vector<KeyFrame*> keyFrames = editedKeyFrames(animation);
    // With no key frame or snapshot left, the remaining steps are skipped and the plan succeeds.
    if (keyFrames.empty()) return true;
    if (plan.adjustment) {
        // The session is created before the adjustment is stored on every key frame and marked
        // pending; session.apply runs afterwards.
        AdjustSession session(keyFrames, {});
        for (KeyFrame* keyFrame : keyFrames) {
            keyFrame->adjustments = *plan.adjustment;
            keyFrame->editPending = true;
        }
        if (!session.apply(error)) return false;
        report(EditStep::adjust, keyFrames.size(), describe(*plan.adjustment));
    }
    if (plan.crop) {
        CropSession session(keyFrames);
        const rotalux::ImageSize size = session.pictureSize();
        const CropRect& r = *plan.crop;
        // Unlike fitCropRect, a command-line crop must lie wholly inside the pictures and is never
        // clipped. Example: on 640x480 pictures, x 600 with width 50 gives x1 650 > 640 and fails.
        if (r.x0 < 0 || r.y0 < 0 || r.width() <= 0 || r.height() <= 0 || r.x1 > size.width || r.y1 > size.height) {
            if (error)
                *error = "the crop " + std::to_string(r.x0) + "," + std::to_string(r.y0) + "," +
                         std::to_string(r.width()) + "," + std::to_string(r.height()) + " does not fit the " +
                         std::to_string(size.width) + "x" + std::to_string(size.height) + " pictures";
            return false;
        }
        session.setRect(r);
        if (!session.apply(error)) return false;
        report(EditStep::crop, keyFrames.size(),
               std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x0) + "," +
                   std::to_string(r.y0));
    }
    if (!plan.turns.empty()) {
        RotateSession session(keyFrames);
        // An empty map is reported as the first picture being unreadable.
        if (session.map().empty()) {
            if (error) *error = "cannot read the first picture to turn it";
            return false;
        }
        // All turns accumulate on the session before one commit. The qualified call is needed
        // because RotateSession's apply(Turn) hides the base class's apply(std::string*).
        for (Turn turn : plan.turns) session.apply(turn);
        if (!session.EditSession::apply(error)) return false;
        // The reported size is the pictures' size after all turns.
        const rotalux::ImageSize size = session.currentSize();
        report(EditStep::rotate, keyFrames.size(), std::to_string(size.width) + "x" + std::to_string(size.height));
    }
    if (plan.erase) {
        EraseSession session(keyFrames, settings);
        // Selecting the first key frame loads it and estimates a background when none is set; a
        // background given in the plan then replaces that estimate.
        if (!session.select(0, error)) return false;
        if (plan.erase->background) session.setBackground(*plan.erase->background);
        if (plan.erase->threshold) session.setThreshold(*plan.erase->threshold);
        RgbColour fill;
        // The fill setting is resolved against the session's background. Only a colour different
        // from it switches to a custom fill; otherwise the fill keeps following the background.
        if (!fillColourSetting(settings, *session.background(), fill, error)) return false;
        if (!(fill == *session.background())) session.setFill(FillChoice::custom, fill);
        std::string messages;
        // Failures come back as joined messages, not through the return value, which counts the
        // erased pictures.
        const int32_t erased = session.autoMattingAll(&messages);
        if (!messages.empty()) {
            if (error) *error = messages;
            // This step's temp files are deleted so nothing half-done is committed later;
            // adjustments are left as they are.
            beginEditing(keyFrames, false);
            return false;
        }
        if (!session.apply(error)) return false;
        const RgbColour b = *session.background();
        // Reports the erased count, which can be lower than the number of key frames when no
        // outline was found in some pictures.
        report(EditStep::erase, static_cast<size_t>(erased),
               "background " + std::to_string(b.r) + "," + std::to_string(b.g) + "," + std::to_string(b.b) +
                   ", threshold " + std::to_string(session.threshold()));
    }
    return true;
}

}  // namespace Vortiq
