/*
 * Renders a synthetic camera picture of a lidded mug on a turntable from a time in milliseconds
 * alone, so the same parameters and time always give the same pixels. render first makes sure a
 * Layout exists for the output size, copies its baked backdrop, disc and shadow into the picture,
 * and then paints layers in a fixed order: the rim ticks, the mug with its procedural label,
 * handle and lid, any hand sweeps, and finally flicker and sensor noise. turnsAt and lidOpeningAt
 * map the time to the turntable rotation and lid opening that the drawing steps consume. The
 * Layout is rebuilt only when the picture size changes.
 */
#include "capture/demo_turntable_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace Vortiq {
namespace {

using rotalux::Rgb8;
using rotalux::RgbImage;

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

// Geometry in units of a 480-line picture; everything scales with the picture height.
constexpr double kDiscCentreY = 392;
constexpr double kDiscRadius = 235;
constexpr double kDiscRimHeight = 14;
// Vertical squash of horizontal circles: the camera looks down on the turntable a little.
constexpr double kTilt = 0.22;
constexpr double kMugRadius = 96;
constexpr double kMugHeight = 195;
constexpr double kHandleReach = 52;
constexpr double kHandleMiddle = 105;
constexpr double kHandleHalfHeight = 58;
constexpr double kHandleTube = 12;
// The lid is slightly wider than the mug so that it overhangs the rim: 1.06 x 96 = 101.76 units.
constexpr double kLidRadius = 1.06 * kMugRadius;
// The lid sits 3 units above the top of the mug body.
constexpr double kLidHeight = kMugHeight + 3;
// Longitude of the handle (and the lid's hinge) on the mug, from the camera's view at rest.
constexpr double kHandleLongitude = kPi / 2;

// Must stay a power of two, because drawMug wraps texel columns with & (kLabelColumns - 1).
constexpr int kLabelColumns = 1024;
constexpr int kLabelRows = 128;

struct Vec3 {
    double x, y, z;
};
// Minimal 3D vector arithmetic for placing the handle and the lid.
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(double f, Vec3 a) { return {f * a.x, f * a.y, f * a.z}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

struct Point {
    double x, y;
};

// Clamps before the cast so out-of-range values saturate instead of wrapping; fractions are
// truncated, so 254.9 gives 254.
uint8_t clampByte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

Rgb8 scaled(Rgb8 c, double f) { return {clampByte(c.red * f), clampByte(c.green * f), clampByte(c.blue * f)}; }

// Linear blend: t = 0 gives a and t = 1 gives b; for example, channels 200 and 238 at t = 0.5 give
// 219.
Rgb8 mix(Rgb8 a, Rgb8 b, double t) {
    return {clampByte(a.red + (b.red - a.red) * t), clampByte(a.green + (b.green - a.green) * t),
            clampByte(a.blue + (b.blue - a.blue) * t)};
}

// HSV to RGB with the hue measured in turns, wrapped into [0, 1) first so 1.25 acts as 0.25. For
// example, hue 0.5, saturation 0.6 and value 0.92 give h = 3, sector 3 and f = 0, which yields
// (93, 234, 234).
Rgb8 fromHsv(double hue, double saturation, double value) {
    double h = (hue - std::floor(hue)) * 6;
    // The % 6 keeps the sector in range if the wrapped hue rounds up to exactly 1.
    int sector = static_cast<int>(h) % 6;
    double f = h - std::floor(h);
    double p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
    std::array<double, 3> rgb;
    switch (sector) {
        case 0: rgb = {value, t, p}; break;
        case 1: rgb = {q, value, p}; break;
        case 2: rgb = {p, value, t}; break;
        case 3: rgb = {p, q, value}; break;
        case 4: rgb = {t, p, value}; break;
        default: rgb = {value, p, q}; break;
    }
    return {clampByte(rgb[0] * 255), clampByte(rgb[1] * 255), clampByte(rgb[2] * 255)};
}

// Scrambles the bits of x so that neighbouring inputs give unrelated 32-bit values; it feeds both
// the label's marks and the noise generator's seed.
uint32_t mixBits(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(x ^ (x >> 31));
}

// Eases from 0 to 1 with zero slope at both ends after clamping t; 0.5 maps to 0.5 and 0.25 maps
// to 0.15625.
double smoothStep(double t) {
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// A band of colour around the mug whose hue runs once round, with rows of dark marks like
// print: every angle of the mug looks different, and neighbouring angles differ clearly.
std::vector<Rgb8> makeLabel() {
    // Bands are chosen by the row fraction v: thin stripes at 8 to 11 % and 89 to 92 %, the hue
    // band from 20 to 80 %, and plain ceramic everywhere else.
    const Rgb8 ceramic{238, 236, 230}, stripe{150, 35, 40}, ink{35, 35, 70};
    std::vector<Rgb8> label(static_cast<size_t>(kLabelColumns) * kLabelRows);
    for (int row = 0; row < kLabelRows; ++row) {
        double v = (row + 0.5) / kLabelRows;
        for (int col = 0; col < kLabelColumns; ++col) {
            double turn = (col + 0.5) / kLabelColumns;
            Rgb8 c = ceramic;
            if ((v > 0.08 && v < 0.11) || (v > 0.89 && v < 0.92)) {
                c = stripe;
            } else if (v > 0.2 && v < 0.8) {
                c = fromHsv(turn, 0.6, 0.92);
                // The hue band is cut into a 48 x 5 grid of cells. Each cell is hashed from its
                // integer coordinates, and one cell in three gets a dark mark inset from its
                // edges.
                double cu = turn * 48, cv = (v - 0.2) / 0.6 * 5;
                double fu = cu - std::floor(cu), fv = cv - std::floor(cv);
                bool marked = mixBits(static_cast<uint64_t>(cu) * 7919 + static_cast<uint64_t>(cv)) % 3 == 0;
                // turn < 0.015 adds a thin ink seam over columns 0 to 14, so the label's zero
                // longitude stands out.
                if ((marked && fu > 0.15 && fu < 0.85 && fv > 0.2 && fv < 0.8) || turn < 0.015) c = ink;
            }
            // Row-major storage, with kLabelColumns texels per row.
            label[static_cast<size_t>(row) * kLabelColumns + col] = c;
        }
    }
    return label;
}

// Fills a convex polygon (the picture of a flat disc under the camera's parallel projection).
void fillConvex(const std::vector<Point>& poly, Rgb8 colour, RgbImage& out) {
    // Starting top at the picture height and bottom at 0 bounds the scanned rows to the picture on
    // those sides before the clamps below.
    double top = out.height, bottom = 0;
    for (const Point& p : poly) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // A row is filled when its centre, y + 0.5, lies inside the polygon's vertical extent; for
    // example, top 10.2 gives y0 = ceil(9.7) = 10.
    int y0 = std::max(0, static_cast<int>(std::ceil(top - 0.5)));
    int y1 = std::min(out.height - 1, static_cast<int>(std::floor(bottom - 0.5)));
    for (int y = y0; y <= y1; ++y) {
        double cy = y + 0.5, left = 1e9, right = -1e9;
        for (size_t i = 0; i < poly.size(); ++i) {
            Point a = poly[i], b = poly[(i + 1) % poly.size()];
            // Each edge straddling the scanline contributes one crossing. The half-open test skips
            // horizontal edges, which avoids a division by zero. For a convex polygon, the
            // leftmost and rightmost crossings bound the span.
            if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy)) {
                double x = a.x + (cy - a.y) / (b.y - a.y) * (b.x - a.x);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        // The same pixel-centre rule is applied horizontally. If no edge crosses, left stays at
        // 1e9 and the span is empty.
        int x0 = std::max(0, static_cast<int>(std::ceil(left - 0.5)));
        int x1 = std::min(out.width - 1, static_cast<int>(std::floor(right - 0.5)));
        Rgb8* row = out.row(y);
        for (int x = x0; x <= x1; ++x) row[x] = colour;
    }
}

// Projects p onto line ab, clamps the parameter to the segment and measures to that point. A
// zero-length segment measures to a, which makes the capsule a circle.
double segmentDistance(Point p, Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    double ex = p.x - (a.x + t * dx), ey = p.y - (a.y + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

// Everything about a picture size that does not depend on the time.
struct DemoTurntableScene::Layout {
    // The picture size this layout was built for; render compares it with the output to decide
    // whether to rebuild.
    int32_t width = 0, height = 0;
    // scale converts 480-line units into pixels; for example, 720 rows give 1.5.
    double scale = 1, centreX = 0;
    // Backdrop, turntable top and the mug's shadow.
    std::vector<Rgb8> still;
    // Per column across the mug: the surface's screen angle, shading and highlight.
    int32_t mugLeft = 0;
    // Holds one entry per column from mugLeft across the mug. mugAngle is the surface longitude
    // seen in that column, found as the asin of the offset over the radius. mugDepth is its cosine
    // and sizes the rim and base ellipses at that column.
    std::vector<double> mugAngle, mugDepth;
    // These are fixed point: shade is in 1/256 units and multiplies the texel, while highlight is
    // added in grey levels. Both depend only on the column, so the light stays put while the label
    // turns beneath it.
    std::vector<int32_t> mugShade, mugHighlight;

    Layout(int32_t w, int32_t h) : width(w), height(h), scale(h / 480.0), centreX(w / 2.0) {
        drawStill();
        double radius = kMugRadius * scale;
        mugLeft = std::max(0, static_cast<int32_t>(std::floor(centreX - radius)));
        int32_t right = std::min(w - 1, static_cast<int32_t>(std::ceil(centreX + radius)));
        for (int32_t x = mugLeft; x <= right; ++x) {
            // Column centre offset from the mug axis, in radii. It is clamped because the
            // floor/ceil bounds can reach just past the silhouette, where asin would fail.
            double u = std::clamp((x + 0.5 - centreX) / radius, -1.0, 1.0);
            double angle = std::asin(u);
            mugAngle.push_back(angle);
            mugDepth.push_back(std::sqrt(1 - u * u));
            // Diffuse light from one side, brightest at angle -0.5 and floored at 0.35; at angle 0
            // it gives 256 x (0.35 + 0.65 cos 0.5) ≈ 235.
            mugShade.push_back(static_cast<int32_t>(256 * (0.35 + 0.65 * std::max(0.0, std::cos(angle + 0.5)))));
            // A narrow specular streak peaking at +150 at angle -0.4. The cos^50 term falls to
            // half within about 0.17 rad of that angle.
            mugHighlight.push_back(static_cast<int32_t>(150 * std::pow(std::max(0.0, std::cos(angle + 0.4)), 50)));
        }
    }

    double y(double units) const { return units * scale; }
    // Parallel projection with x to the right, y up and z toward the camera. Larger z moves a
    // point down by kTilt, which produces the squashed circles; the disc's front edge (z = 235)
    // lands about 51.7 units below its centre.
    Point project(Vec3 p) const { return {centreX + p.x * scale, (kDiscCentreY - p.y + p.z * kTilt) * scale}; }

    void drawStill() {
        still.resize(static_cast<size_t>(width) * height);
        const Rgb8 high{200, 206, 216}, low{238, 238, 240}, disc{112, 112, 120};
        double discRadius = kDiscRadius * scale, shadowRadius = 1.3 * kMugRadius * scale;
        for (int32_t row = 0; row < height; ++row) {
            // Vertical gradient from the high colour at the top to the low colour at the bottom.
            Rgb8 backdrop = mix(high, low, static_cast<double>(row) / height);
            double dy = row + 0.5 - y(kDiscCentreY);
            for (int32_t x = 0; x < width; ++x) {
                double dx = (x + 0.5 - centreX) / (0.5 * width);
                // Darkens toward the sides, by up to 8 % at the left and right edges where dx =
                // ±1.
                Rgb8 c = scaled(backdrop, 1 - 0.08 * dx * dx);
                // Normalised ellipse coordinates of the disc top; the vertical radius is squashed
                // by kTilt.
                double ex = (x + 0.5 - centreX) / discRadius, ey = dy / (discRadius * kTilt);
                if (ex * ex + ey * ey <= 1) {
                    // The disc shades by depth: 0.9 at its centre, 0.78 at the front edge and 1.02
                    // at the back.
                    c = scaled(disc, 0.9 - 0.12 * ey);
                    // The shadow is centred 10 units right of the axis with a radius of 1.3 mug
                    // radii. Brightness rises from 0.55 at its centre to 1 at its edge.
                    double sx = (x + 0.5 - centreX - 10 * scale) / shadowRadius;
                    double sy = dy / (shadowRadius * kTilt);
                    double r = std::sqrt(sx * sx + sy * sy);
                    if (r < 1) c = scaled(c, 0.55 + 0.45 * smoothStep(r));
                }
                still[static_cast<size_t>(row) * width + x] = c;
            }
        }
    }
};

// Clamps the parameters so that later divisions by periodMs, stepsPerTurn and frameIntervalMs
// never meet zero, and so the noise amplitude stays within 0 to 100.
DemoTurntableScene::DemoTurntableScene(DemoTurntableParameters parameters)
    : parameters_(std::move(parameters)), label_(makeLabel()) {
    parameters_.stepsPerTurn = std::max(1, parameters_.stepsPerTurn);
    parameters_.periodMs = std::max(1u, parameters_.periodMs);
    parameters_.noiseAmplitude = std::clamp(parameters_.noiseAmplitude, 0, 100);
    parameters_.frameIntervalMs = std::max(1u, parameters_.frameIntervalMs);
}

DemoTurntableScene::~DemoTurntableScene() = default;

// The stepper defaults give 24 x (300 + 1200) = 36000 ms; the max(1) covers zero move and stop
// times.
uint32_t DemoTurntableScene::turnPeriodMs() const {
    if (!parameters_.stepper) return parameters_.periodMs;
    return std::max(1u, static_cast<uint32_t>(parameters_.stepsPerTurn) *
                            (parameters_.stepMoveMs + parameters_.stepStopMs));
}

// A hold overrides everything, then the lead-in gives 0, then continuous or stepped motion
// applies. With the stepper defaults, ms = 3650 gives turning = 1650, steps = 1 and within = 150,
// so move = smoothStep(0.5) = 0.5 and the result is 1.5 / 24 = 0.0625 turns.
double DemoTurntableScene::turnsAt(uint32_t ms) const {
    if (parameters_.holdFromMs >= 0 && ms >= parameters_.holdFromMs) return parameters_.holdTurns;
    if (ms < parameters_.leadInMs) return 0;
    uint32_t turning = ms - parameters_.leadInMs;
    if (!parameters_.stepper) return static_cast<double>(turning) / parameters_.periodMs;
    uint32_t cycle = parameters_.stepMoveMs + parameters_.stepStopMs;
    // A zero-length cycle would divide by zero below, so the table then stays at 0.
    if (cycle == 0) return 0;
    uint32_t steps = turning / cycle, within = turning % cycle;
    // Within a cycle the step eases in during the move time; during the rest time it counts as a
    // whole step.
    double move = within < parameters_.stepMoveMs ? smoothStep(static_cast<double>(within) / parameters_.stepMoveMs) : 1;
    return (steps + move) / parameters_.stepsPerTurn;
}

// With lidOpensAtMs 5000 and lidOpeningMs 600, ms 5300 gives smoothStep(0.5) = 0.5. A zero opening
// time snaps the lid fully open.
double DemoTurntableScene::lidOpeningAt(uint32_t ms) const {
    if (parameters_.lidOpensAtMs < 0 || ms < parameters_.lidOpensAtMs) return 0;
    if (parameters_.lidOpeningMs == 0) return 1;
    return smoothStep(static_cast<double>(ms - parameters_.lidOpensAtMs) / parameters_.lidOpeningMs);
}

void DemoTurntableScene::render(uint32_t ms, RgbImage& out) {
    // Pictures smaller than 16 x 16 are left untouched.
    if (out.width < 16 || out.height < 16) return;
    // The Layout's constructor walks every pixel, so it is kept and rebuilt only when the size
    // changes.
    if (!layout_ || layout_->width != out.width || layout_->height != out.height)
        layout_ = std::make_unique<Layout>(out.width, out.height);
    const Layout& layout = *layout_;
    for (int32_t y = 0; y < out.height; ++y)
        std::copy_n(layout.still.data() + static_cast<size_t>(y) * out.width, out.width, out.row(y));
    // The turntable turns clockwise seen from above: the front moves to the right.
    double angle = -kTwoPi * turnsAt(ms);
    // Each layer overwrites the ones before it, so hands cover the mug, and flicker and noise come
    // last so they affect every pixel.
    drawTurntableRim(layout, angle, out);
    drawMug(layout, angle, lidOpeningAt(ms), out);
    drawHands(layout, ms, out);
    applyLightAndNoise(ms, out);
}

// Paints the visible side band of the disc below the top ellipse. Each column gets 36 segments per
// turn, with a tick over the first 12 % of each one. The ticks move with the angle, so the rim
// visibly turns. Brightness runs from 0.6 at the silhouette to 1 at the front.
void DemoTurntableScene::drawTurntableRim(const Layout& layout, double angle, RgbImage& out) const {
    const Rgb8 side{55, 55, 60}, tick{210, 210, 205};
    double radius = kDiscRadius * layout.scale;
    int32_t left = std::max(0, static_cast<int32_t>(std::floor(layout.centreX - radius)));
    int32_t right = std::min(out.width - 1, static_cast<int32_t>(std::ceil(layout.centreX + radius)));
    for (int32_t x = left; x <= right; ++x) {
        double u = (x + 0.5 - layout.centreX) / radius;
        if (u <= -1 || u >= 1) continue;
        double depth = std::sqrt(1 - u * u);
        double turn = (std::asin(u) - angle) / kTwoPi * 36;
        Rgb8 c = scaled(turn - std::floor(turn) < 0.12 ? tick : side, 0.6 + 0.4 * depth);
        // The band starts at the disc ellipse's front edge in this column and reaches
        // kDiscRimHeight units below it.
        double top = layout.y(kDiscCentreY + kDiscRadius * kTilt * depth);
        int32_t y0 = std::max(0, static_cast<int32_t>(std::ceil(top - 0.5)));
        int32_t y1 = std::min(out.height - 1, static_cast<int32_t>(top + layout.y(kDiscRimHeight)));
        for (int32_t y = y0; y <= y1; ++y) out.at(x, y) = c;
    }
}

void DemoTurntableScene::drawMug(const Layout& layout, double angle, double lid, RgbImage& out) const {
    const Rgb8 ceramic{236, 234, 228}, inside{45, 42, 40}, pewter{170, 172, 180};
    const double s = layout.scale;
    // At rotation 0, handleAngle is pi/2, so sin = 1 and cos = 0: the handle sits on the right
    // silhouette.
    double handleAngle = kHandleLongitude + angle;
    // Traces a half arc of 49 points from the top (t = 0) to the bottom. It starts at 0.92 mug
    // radii, so the ends sink into the mug, and bulges out by kHandleReach at mid-height.
    auto drawHandle = [&] {
        double shade = 0.35 + 0.65 * std::max(0.0, std::cos(handleAngle + 0.5));
        double tube = kHandleTube * s;
        std::vector<Point> arc;
        double left = out.width, right = 0, top = out.height, bottom = 0;
        for (int j = 0; j <= 48; ++j) {
            double t = kPi * j / 48;
            double r = 0.92 * kMugRadius + kHandleReach * std::sin(t);
            Point c = layout.project({r * std::sin(handleAngle), kHandleMiddle + kHandleHalfHeight * std::cos(t),
                                      r * std::cos(handleAngle)});
            arc.push_back(c);
            left = std::min(left, c.x - tube), right = std::max(right, c.x + tube);
            top = std::min(top, c.y - tube), bottom = std::max(bottom, c.y + tube);
        }
        // The bounding box of every splat, clamped to the picture; it is empty when the handle
        // lies wholly outside.
        int32_t x0 = std::max(0, static_cast<int32_t>(left)), x1 = std::min(out.width - 1, static_cast<int32_t>(right));
        int32_t y0 = std::max(0, static_cast<int32_t>(top)), y1 = std::min(out.height - 1, static_cast<int32_t>(bottom));
        if (x1 < x0 || y1 < y0) return;
        // Round splats along the arc; keeping the brightest splat per pixel gives the smooth
        // profile of a tube instead of a string of beads.
        int32_t spanX = x1 - x0 + 1;
        // -1 marks pixels that no splat has touched.
        std::vector<float> light(static_cast<size_t>(spanX) * (y1 - y0 + 1), -1.0f);
        for (const Point& c : arc) {
            int32_t cx0 = std::max(x0, static_cast<int32_t>(c.x - tube)), cx1 = std::min(x1, static_cast<int32_t>(c.x + tube));
            int32_t cy0 = std::max(y0, static_cast<int32_t>(c.y - tube)), cy1 = std::min(y1, static_cast<int32_t>(c.y + tube));
            for (int32_t y = cy0; y <= cy1; ++y)
                for (int32_t x = cx0; x <= cx1; ++x) {
                    double dx = x + 0.5 - c.x, dy = y + 0.5 - c.y, d2 = (dx * dx + dy * dy) / (tube * tube);
                    float& l = light[static_cast<size_t>(y - y0) * spanX + (x - x0)];
                    // A splat's brightness falls from 1 at its centre to 0.65 at its edge.
                    if (d2 <= 1) l = std::max(l, static_cast<float>(1 - 0.35 * d2));
                }
        }
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                float l = light[static_cast<size_t>(y - y0) * spanX + (x - x0)];
                if (l >= 0) out.at(x, y) = scaled(ceramic, shade * l);
            }
    };
    // A negative cos means the handle is behind the axis. It is then drawn before the body so the
    // body hides it; otherwise it is drawn after.
    bool handleBehind = std::cos(handleAngle) < 0;
    if (handleBehind) drawHandle();

    for (size_t i = 0; i < layout.mugAngle.size(); ++i) {
        int32_t x = layout.mugLeft + static_cast<int32_t>(i);
        if (x >= out.width) break;
        double depth = layout.mugDepth[i];
        int32_t shade = layout.mugShade[i], highlight = layout.mugHighlight[i];
        // The surface longitude in this column minus the rotation, in turns; a quarter-turn
        // rotation shifts the texel column by 256.
        double turn = (layout.mugAngle[i] - angle) / kTwoPi;
        // The mask wraps negative turns and turns past 1 into 0 to 1023.
        int32_t column = static_cast<int32_t>(std::floor(turn * kLabelColumns)) & (kLabelColumns - 1);
        // back and front are the rim ellipse's rows at this column, and bottom is the front of the
        // base ellipse.
        double back = layout.y(kDiscCentreY - kMugHeight - kMugRadius * kTilt * depth);
        double front = layout.y(kDiscCentreY - kMugHeight + kMugRadius * kTilt * depth);
        double bottom = layout.y(kDiscCentreY + kMugRadius * kTilt * depth);
        int32_t yBack = std::max(0, static_cast<int32_t>(std::ceil(back - 0.5)));
        int32_t yFront = std::max(0, static_cast<int32_t>(std::ceil(front - 0.5)));
        int32_t yBottom = std::min(out.height, static_cast<int32_t>(std::ceil(bottom - 0.5)));
        // Rows between the back and front rim show the opening: the first 2 x scale rows are the
        // ceramic rim, and the rest are the dark inside, which lightens toward the front.
        for (int32_t y = yBack; y < std::min(yFront, out.height); ++y)
            out.at(x, y) = y - yBack < 2 * s ? scaled(ceramic, shade / 256.0) : scaled(inside, 0.6 + 0.4 * (y - back) / (front - back + 1));
        double bodyHeight = kMugHeight * s;
        for (int32_t y = yFront; y < yBottom; ++y) {
            // The label row comes from the position within the body height, clamped to 0 above and
            // to the last row below.
            int32_t row = std::min(kLabelRows - 1, static_cast<int32_t>((y + 0.5 - front) / bodyHeight * kLabelRows));
            Rgb8 texel = label_[static_cast<size_t>(std::max(0, row)) * kLabelColumns + column];
            // Multiplies by the 1/256 shade with >> 8, adds the highlight and caps the result at
            // 255.
            out.at(x, y) = {static_cast<uint8_t>(std::min(255, (texel.red * shade >> 8) + highlight)),
                            static_cast<uint8_t>(std::min(255, (texel.green * shade >> 8) + highlight)),
                            static_cast<uint8_t>(std::min(255, (texel.blue * shade >> 8) + highlight))};
        }
    }
    if (!handleBehind) drawHandle();

    // The lid swings about a hinge above the handle, nearly upright.
    double swing = lid * 1.4;
    // radial points from the axis toward the handle; tangent is horizontal and perpendicular to
    // it, along the hinge.
    Vec3 radial{std::sin(handleAngle), 0, std::cos(handleAngle)};
    Vec3 tangent{std::cos(handleAngle), 0, -std::sin(handleAngle)};
    // Direction across the lid from the hinge: at swing 0 it is -radial, which lays the lid flat,
    // and it tilts upward as swing grows.
    Vec3 inward = -std::cos(swing) * radial + Vec3{0, std::sin(swing), 0};
    // The hinge sits one lid radius out along radial, and the centre lies one radius further along
    // inward; at swing 0 it is over the axis, (0, kLidHeight, 0).
    Vec3 centre = kLidRadius * radial + Vec3{0, kLidHeight, 0} + kLidRadius * inward;
    Vec3 light{-0.45, 0.75, 0.5};
    // Lights the lid plane's normal against a fixed light: 0.5 when edge-on to the light and 1
    // when facing it. The abs lets either face be lit.
    double brightness = 0.5 + 0.5 * std::abs(dot(cross(tangent, inward), light)) / std::sqrt(dot(light, light));
    // A 48-point outline of a circle in the lid's plane, moved down by drop units.
    auto disc = [&](double radius, double drop) {
        std::vector<Point> poly;
        for (int k = 0; k < 48; ++k) {
            double t = kTwoPi * k / 48;
            Point p = layout.project(centre + radius * (std::cos(t) * tangent + std::sin(t) * inward));
            poly.push_back({p.x, p.y + drop * s});
        }
        return poly;
    };
    // A darker copy 3 units lower gives the lid its thickness, then the face is drawn, then a
    // small darker disc in its middle.
    fillConvex(disc(kLidRadius, 3), scaled(pewter, 0.55 * brightness), out);
    fillConvex(disc(kLidRadius, 0), scaled(pewter, brightness), out);
    fillConvex(disc(0.18 * kLidRadius, 0), scaled(pewter, 0.7 * brightness), out);
}

void DemoTurntableScene::drawHands(const Layout& layout, uint32_t ms, RgbImage& out) const {
    const Rgb8 skin{222, 170, 138};
    const double s = layout.scale, w = out.width, h = out.height;
    // Each sweep is active during [enterMs, enterMs + durationMs). Its reach follows sin(pi x
    // progress), coming in and going out with the peak at halfway.
    for (const HandSweep& hand : parameters_.hands) {
        // Testing ms < enterMs first keeps the unsigned subtraction from wrapping.
        if (ms < hand.enterMs || ms - hand.enterMs >= hand.durationMs) continue;
        double progress = static_cast<double>(ms - hand.enterMs) / hand.durationMs;
        Point entry, dir;
        double maxReach;
        switch (hand.edge) {
            case ImageEdge::Left: entry = {0, 0.55 * h}; dir = {1, 0}; maxReach = 0.42 * w; break;
            case ImageEdge::Right: entry = {w, 0.5 * h}; dir = {-1, 0}; maxReach = 0.42 * w; break;
            case ImageEdge::Top: entry = {0.42 * w, 0}; dir = {0, 1}; maxReach = 0.55 * h; break;
            default: entry = {0.6 * w, h}; dir = {0, -1}; maxReach = 0.55 * h; break;
        }
        double reach = maxReach * std::sin(kPi * progress);
        // Sweeps that reach less than a pixel into the picture are skipped.
        if (reach < 1) continue;
        struct Capsule {
            Point a, b;
            double radius;
        };
        Point tip{entry.x + dir.x * reach, entry.y + dir.y * reach};
        // The forearm capsule runs from 60 units outside the edge to the tip with radius 34. The
        // palm is a zero-length capsule, a circle of radius 46 centred 10 units past the tip.
        std::vector<Capsule> parts{{{entry.x - dir.x * 60 * s, entry.y - dir.y * 60 * s}, tip, 34 * s},
                                   {{tip.x + dir.x * 10 * s, tip.y + dir.y * 10 * s}, {tip.x + dir.x * 10 * s, tip.y + dir.y * 10 * s}, 46 * s}};
        // Four fingers fan out at ±0.17 and ±0.5 rad around dir, each running 30 to 85 units from
        // the tip with radius 10.
        for (double spread : {-0.5, -0.17, 0.17, 0.5}) {
            Point f{dir.x * std::cos(spread) - dir.y * std::sin(spread), dir.x * std::sin(spread) + dir.y * std::cos(spread)};
            parts.push_back({{tip.x + f.x * 30 * s, tip.y + f.y * 30 * s}, {tip.x + f.x * 85 * s, tip.y + f.y * 85 * s}, 10 * s});
        }
        double left = w, right = 0, top = h, bottom = 0;
        for (const Capsule& c : parts) {
            left = std::min({left, c.a.x - c.radius, c.b.x - c.radius});
            right = std::max({right, c.a.x + c.radius, c.b.x + c.radius});
            top = std::min({top, c.a.y - c.radius, c.b.y - c.radius});
            bottom = std::max({bottom, c.a.y + c.radius, c.b.y + c.radius});
        }
        int32_t x0 = std::max(0, static_cast<int32_t>(left)), x1 = std::min(out.width - 1, static_cast<int32_t>(right));
        int32_t y0 = std::max(0, static_cast<int32_t>(top)), y1 = std::min(out.height - 1, static_cast<int32_t>(bottom));
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                Point p{x + 0.5, y + 0.5};
                // Distances are normalised by each capsule's radius; starting at 2 leaves
                // uncovered pixels above 1.
                double best = 2;
                for (const Capsule& c : parts) best = std::min(best, segmentDistance(p, c.a, c.b) / c.radius);
                // Shading runs from 1 on a capsule's axis to 0.7 at its surface.
                if (best <= 1) out.at(x, y) = scaled(skin, 1 - 0.3 * best * best);
            }
    }
}

void DemoTurntableScene::applyLightAndNoise(uint32_t ms, RgbImage& out) const {
    // The flicker phase is seed % 1000 thousandths of a turn; seed 1 gives 0.001 turn.
    double phase = (parameters_.seed % 1000) * 0.001 * kTwoPi;
    double gain = 1;
    if (parameters_.flickerPeriodMs > 0)
        gain += parameters_.flickerAmplitude * std::sin(kTwoPi * ms / parameters_.flickerPeriodMs + phase);
    const int32_t amplitude = parameters_.noiseAmplitude;
    // Returns only when there is no noise and the gain is exactly 1, which happens when
    // flickerPeriodMs is 0 or the sine is exactly 0.
    if (amplitude == 0 && gain == 1) return;
    std::array<int32_t, 256> lit;
    // The table folds in the gain and the -amplitude offset, so each channel needs only one
    // addition.
    for (int v = 0; v < 256; ++v) lit[v] = static_cast<int32_t>(std::lround(v * gain)) - amplitude;
    const int32_t span = 2 * amplitude + 1;
    // The state is seeded from the seed and ms, so a frame's noise repeats exactly. The | 1 keeps
    // it nonzero, since a xorshift state of 0 stays 0.
    uint32_t state = mixBits((static_cast<uint64_t>(parameters_.seed) << 32) | ms) | 1;
    auto channel = [&](uint8_t v, uint32_t bits) {
        // Scales the low 8 bits to the range 0 to span - 1. With amplitude 3 and span 7, bits of
        // 255 give 1785 >> 8 = 6, so the noise runs from -3 to +3.
        int32_t value = lit[v] + static_cast<int32_t>(((bits & 0xFF) * span) >> 8);
        return static_cast<uint8_t>(std::clamp(value, 0, 255));
    };
    for (int32_t y = 0; y < out.height; ++y) {
        Rgb8* row = out.row(y);
        for (int32_t x = 0; x < out.width; ++x) {
            // One xorshift step per pixel; its three low bytes drive the three channels.
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            Rgb8& p = row[x];
            p = {channel(p.red, state), channel(p.green, state >> 8), channel(p.blue, state >> 16)};
        }
    }
}

}  // namespace Vortiq
