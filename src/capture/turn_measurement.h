#pragma once
// Measuring one turn of the turntable from the frames the engine sees: two reference views
// (the turn's first frame, and the frame a tenth of a period in), the time back to each of
// them, the decision whether both estimates agree, and the time-out. No thread, no clock:
// the caller passes every frame with its time since the turn started.
//
// A view counts as a return to a reference only when it is about as close to the reference as
// consecutive frames around the reference were to each other (the live picture's noise plus
// the motion of one frame interval), and only the first such return after the view has
// clearly left the reference counts. Views are compared as grids of block means after matching each
// colour channel's overall level, so a change of the light's brightness or colour between
// the reference and the return does not move the estimate.

#include <cstdint>
#include <vector>

#include "core/frame_image.h"

namespace Vortiq {

using rotalux::RgbImage;

// A frame as a grid of block means per channel, with its channel totals.
class ViewGrid {
public:
    // About 160 blocks across whatever the frame size: fine enough to see the object turn
    // by one frame interval, coarse enough to average the sensor noise away.
    static int32_t blockSizeFor(int32_t frameWidth);

    void build(const RgbImage& frame);
    bool empty() const { return means_.empty(); }
    rotalux::ImageSize frameSize() const { return frameSize_; }
    // The sum of channel c (0 red, 1 green, 2 blue) over the frame.
    double total(int c) const { return totals_[c]; }

    // Mean weighted |a - g b| per block in grey levels, where g matches b's level to a's in
    // each channel (within 0.8 to 1.25: a larger change is no drift of the light). Grids of
    // different frame sizes are infinitely different.
    static double difference(const ViewGrid& a, const ViewGrid& b);

private:
    rotalux::ImageSize frameSize_;
    int32_t blocks_ = 0;
    std::vector<float> means_;  // red, green, blue per block
    double totals_[3] = {0, 0, 0};
    std::vector<uint32_t> columnSums_;
};

// The times and tolerances of one turn, from the period in force when it starts.
struct TurnTiming {
    int32_t period = 0;
    int32_t half = 0;
    int32_t tenth = 0;
    int32_t timeOut = 0;     // 1.25 periods
    int32_t tolerance1 = 0;  // the estimates' spread that always agrees
    int32_t tolerance2 = 0;  // otherwise: the spread, and the mean's distance from the period
    static TurnTiming of(int32_t period, int32_t tolerance1, int32_t tolerance2);
};

class TurnMeasurement {
public:
    enum class Step {
        turning,  // go on
        timedOut, // the time-out was reached with this frame (it was not compared)
        decided,  // both estimates agree, after a tenth and the tolerance past the period
    };

    // How much closer than its neighbours a return must be: see the performance notes.
    static constexpr double kReturnFactor = 2.0;
    // A return may differ this much (grey levels per block) even from a noiseless reference.
    static constexpr double kReturnFloor = 0.25;
    // A view this many thresholds away, or beyond the threshold for this many frames running,
    // has left the reference (or ended a return).
    static constexpr double kDepartureFactor = 2.0;
    static constexpr int32_t kFramesAway = 5;
    // A return begins at this fraction of the threshold.
    static constexpr double kBeginFactor = 0.7;
    // The frame-to-frame differences that judge a reference's returns: the step into the
    // reference and this many after it, the smallest of them.
    static constexpr int32_t kStepsAfterReference = 2;

    void start(const TurnTiming& timing);
    // The frame elapsedMs after the turn started; the first frame is at 0.
    Step addFrame(const RgbImage& frame, int32_t elapsedMs);

    const TurnTiming& timing() const { return timing_; }
    // Both estimates found (each a first return after its reference) and agreeing by the
    // tolerances.
    bool estimatesAgree() const;
    // The estimates in ms (0 until found): back to the first view, back to the second.
    int32_t estimate1() const { return references_[0].found() ? references_[0].smallestAt : 0; }
    int32_t estimate2() const { return references_[1].found() ? references_[1].smallestAt : 0; }
    // The period after a decided or timed-out turn: the mean of agreeing estimates; else the
    // old period, or the found estimate that is close to it (nearer than the second tolerance).
    int32_t periodAfter(bool measured) const;

private:
    struct Reference {
        ViewGrid view;
        bool taken = false;
        int32_t takenAt = 0;
        bool thresholdKnown = false;
        double frameToFrame = 0;  // the smallest frame-to-frame difference around the view
        int32_t stepsAfter = 0;
        double threshold = 0;
        int32_t framesAway = 0;    // frames running beyond the threshold
        bool departed = false;     // the view has left the reference once
        bool inReturn = false;     // the current frame is within a return
        bool returnClosed = false; // the first return seen in the candidate window has ended
        bool earlierReturn = false;  // a whole return came before the window: later ones are repeats
        bool compared = false;
        double smallest = 0;
        int32_t smallestAt = 0;

        bool found() const { return compared && !earlierReturn; }
        void take(const ViewGrid& grid, int32_t elapsedMs, double stepBefore);
        void learnThreshold(double step);
        void follow(const ViewGrid& grid, int32_t elapsedMs, int32_t windowStart);
    };

    TurnTiming timing_;
    Reference references_[2];
    ViewGrid grid_;
    ViewGrid previous_;
    bool hasPrevious_ = false;
};

}  // namespace Vortiq
