/*
 * Works out default picture settings from value ranges and the visible rectangle, checks settings
 * before use, and holds the lookup tables and text conversions of the dialogs. Defaults flow from
 * a pair of minimum and maximum records through one shared function, whether the records cover the
 * whole document or only the visible part. Default steps are raised to the same limits that the
 * step checks apply. The checks answer 0 for a good value and a message id otherwise. Nothing here
 * holds state; results go back by value or into the caller's variables.
 */
#include "post/picture_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/numeric.h"
#include "platform/resources.h"
#include "post/local_values.h"
#include "post/post_mesh.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

bool PositiveFinite(double x) { return std::isfinite(x) && x > 0.0; }

bool IsUsableRect(const FloatRect& r) {
    return !r.IsEmpty() && std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) &&
           std::isfinite(r.y1);
}

// The smallest step a check accepts over `span` with values up to
// `magnitude`, for at most `maxCount` steps.
double SmallestStep(double span, double magnitude, double maxCount) {
    return std::max(span / maxCount, magnitude * kMinRelativeStep);
}

// `step` when it is at least `need`; else the smallest power of ten not
// below `need` (as a float that still is not below it).
float RaiseStep(float step, double need) {
    if (static_cast<double>(step) >= need) return step;
    float raised = static_cast<float>(std::pow(10.0, std::ceil(std::log10(need))));
    // Rounding to float can land just under the power of ten: 0.01 as a float is slightly less
    // than 0.01, and the checks would then refuse the step.
    while (static_cast<double>(raised) < need)
        raised = std::nextafter(raised, std::numeric_limits<float>::infinity());
    return raised;
}

double RectMagnitude(const FloatRect& r) {
    return std::max({std::fabs(double(r.x0)), std::fabs(double(r.x1)), std::fabs(double(r.y0)),
                     std::fabs(double(r.y1))});
}

double RectSpan(const FloatRect& r) {
    return std::max(std::fabs(double(r.x1) - r.x0), std::fabs(double(r.y1) - r.y0));
}

// A minimum still at kNoValue or a maximum still at -kNoValue means that no value was ever
// entered, which is how GetPictureRange starts its records.
bool Found(float lo, float hi) {
    return lo != kNoValue && hi != -kNoValue && std::isfinite(lo) && std::isfinite(hi);
}

// The scale is inverse to the largest value: a maximum of 3 gives 1.5 / 3 = 0.5 before rounding. A
// missing or infinite maximum, or a quotient that is not a positive finite float, falls back to 1,
// so the result passes CheckVectorScale.
float VectorScaleFor(float maximum) {
    if (maximum == -kNoValue || !std::isfinite(maximum)) return 1.0f;
    const double v = std::fabs(static_cast<double>(maximum));
    if (v == 0.0) return static_cast<float>(RoundToOneDigit(1.0));
    const float s = static_cast<float>(RoundToOneDigit(1.5 / v));
    return PositiveFinite(s) ? s : 1.0f;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

// ---------------------------------------------------------------------------
// Defaults.

PictureSettings DefaultPictureSettings(const PictureSettings& current, const FloatRect& visible,
                                       const LocalValues& lo, const LocalValues& hi,
                                       std::uint32_t offered) {
    // Starting from the current settings means that whatever is skipped below, such as a quantity
    // not offered or an unusable rectangle, keeps its present value.
    PictureSettings s = current;
    s.levels = kDefaultColourLevels;

    for (int i = 0; i < kPictureRangeCount; ++i) {
        // Bit i of the mask stands for range i, so a mask of 5 updates ranges 0 and 2 only.
        if ((offered & (1u << i)) == 0) continue;
        float a = lo[i], b = hi[i];
        NiceRange(a, b);
        // A range NiceRange cannot make usable (infinite values) keeps the
        // record's, so that a picture never divides by an empty width.
        if (CheckRange(a, b) != 0) continue;
        s.range[i][0] = a;
        s.range[i][1] = b;
    }

    if (IsUsableRect(visible)) {
        // The grid step starts as a twentieth of the visible width, 10 for a width of 200. A zero
        // width leaves both grid steps as they were.
        const double a = 0.05 * std::fabs(double(visible.x1) - visible.x0);
        if (a > 0.0) {
            s.gridStepRaw = static_cast<float>(a);
            const float step = static_cast<float>(RoundToOneDigit(a));
            // The limit uses the longer side, not the width. A view 1 wide and 100 high starts
            // near 0.05, which would mean about 2000 steps over its height, so the step may have
            // to grow.
            s.gridStep = RaiseStep(
                step, SmallestStep(RectSpan(visible), RectMagnitude(visible), kMaxVectorGridLines));
        }
    }

    // This is the answer when quantity 0 has no values or is constant, since no useful step can be
    // derived then.
    s.isolineStep = s.isolineStepRaw = 1.0f;
    if (Found(lo[0], hi[0])) {
        const double b = 0.05 * std::fabs(double(hi[0]) - lo[0]);
        if (b > 0.0 && std::isfinite(b)) {
            s.isolineStepRaw = static_cast<float>(b);
            const float step = static_cast<float>(RoundToOneDigit(b));
            // The raw step comes from the found values, but the limit is measured over the range
            // stored in the settings, because ValidatePictureSettings checks the isoline step
            // against that one.
            const double span = double(s.range[0][1]) - s.range[0][0];
            const double magnitude =
                std::max(std::fabs(double(s.range[0][0])), std::fabs(double(s.range[0][1])));
            s.isolineStep = RaiseStep(step, SmallestStep(span, magnitude, kMaxIsolines));
        }
    }

    s.vectorScale[0] = VectorScaleFor(hi[1]);
    s.vectorScale[1] = VectorScaleFor(hi[4]);
    return s;
}

// Takes the value ranges of the whole document; the visible rectangle then only influences the
// grid step.
PictureSettings GlobalPictureDefaults(const ShowDoc& doc, const PictureSettings& current,
                                      const FloatRect& visible) {
    return DefaultPictureSettings(current, visible, doc.RangeMinimum(), doc.RangeMaximum(),
                                  doc.OfferedQuantityMask());
}

PictureSettings GetPictureRange(const ShowDoc& doc, const PictureSettings& current,
                                const FloatRect& visible) {
    LocalValues lo, hi;
    // The records must start at these opposite extremes, so that a quantity without a value in the
    // rectangle can still be recognised as missing when the defaults are derived.
    lo.Fill(kNoValue);
    hi.Fill(-kNoValue);
    RangesInRect(doc, visible, lo, hi);
    return DefaultPictureSettings(current, visible, lo, hi, doc.OfferedQuantityMask());
}

// Copies the record into the view. Unless initialising, the view's own value ranges survive the
// copy, and with keepLevelCount its number of levels survives in either case. Both are saved first
// because the assignment overwrites the entire view.
void ApplyPictureSettings(PictureSettings& view, const PictureSettings& record, bool initialising,
                          bool keepLevelCount) {
    const std::int32_t previousLevels = view.levels;
    if (initialising) {
        view = record;
    } else {
        float ranges[kPictureRangeCount][2];
        std::copy(&view.range[0][0], &view.range[0][0] + 2 * kPictureRangeCount, &ranges[0][0]);
        view = record;
        std::copy(&ranges[0][0], &ranges[0][0] + 2 * kPictureRangeCount, &view.range[0][0]);
    }
    if (keepLevelCount) view.levels = previousLevels;
}

// ---------------------------------------------------------------------------
// Checks.

unsigned CheckLevelCount(long long levels) {
    // The wide parameter lets a typed number be checked before it is narrowed to int.
    return levels < kMinColourLevels || levels > kMaxColourLevels ? kMsgLevelCount : 0;
}

unsigned CheckLevelCountText(std::string_view text, int* levels) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    if (b == e) return kMsgNotANumber;
    // std::from_chars does not accept a leading plus, so it is skipped here. In "+-5" it stays,
    // and the text is refused as not a number.
    if (text[b] == '+' && b + 1 < e && text[b + 1] != '-') ++b;
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data() + b, text.data() + e, value);
    // This test comes before the range test: an overlong run of digits is still consumed to its
    // end and gets the level count message, while "12.5" or "12x" stops early and is not a number.
    if (end != text.data() + e) return kMsgNotANumber;
    if (ec == std::errc::result_out_of_range) return kMsgLevelCount;
    if (ec != std::errc()) return kMsgNotANumber;
    if (const unsigned m = CheckLevelCount(value); m != 0) return m;
    if (levels != nullptr) *levels = static_cast<int>(value);
    return 0;
}

// Equal limits are refused too. Limits of -3e38 and 3e38 are each finite, yet their width
// overflows a float, so that range is refused as well.
unsigned CheckRange(float minimum, float maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum < maximum))
        return kMsgRangeEmpty;
    // The width itself must be a finite float as well.
    return std::isfinite(maximum - minimum) ? 0 : kMsgRangeEmpty;
}

// The difference is taken in double so that it cannot overflow for finite limits, and its absolute
// value makes the order of the limits irrelevant. A step that gives exactly kMaxIsolines intervals
// still passes the first limit.
unsigned CheckIsolineStep(float step, float minimum, float maximum) {
    if (!PositiveFinite(step)) return kMsgStepNotPositive;
    const double span = std::fabs(double(maximum) - minimum);
    const double magnitude = std::max(std::fabs(double(minimum)), std::fabs(double(maximum)));
    if (!std::isfinite(span) || span / step > kMaxIsolines) return kMsgStepTooSmall;
    if (step < magnitude * kMinRelativeStep) return kMsgStepTooSmall;
    return 0;
}

unsigned CheckGridStep(float step, const FloatRect& visible) {
    if (!PositiveFinite(step)) return kMsgStepNotPositive;
    // Without a usable rectangle there is nothing to measure against, so being positive and finite
    // is enough.
    if (!IsUsableRect(visible)) return 0;
    if (RectSpan(visible) / step > kMaxVectorGridLines) return kMsgStepTooSmall;
    if (step < RectMagnitude(visible) * kMinRelativeStep) return kMsgStepTooSmall;
    return 0;
}

unsigned CheckVectorScale(float scale) { return PositiveFinite(scale) ? 0 : kMsgStepNotPositive; }

// Stops at the first problem and returns the number of the offending setting with its message. A
// bad range i is reported as 1 + 2 * i, so range 3 answers 7. The ranges are checked before the
// isoline step, which relies on range 0 being finite and ascending.
SettingsProblem ValidatePictureSettings(const PictureSettings& s, const FloatRect& visible) {
    if (const unsigned m = CheckLevelCount(s.levels); m != 0) return {0, m};
    for (int i = 0; i < kPictureRangeCount; ++i) {
        if (const unsigned m = CheckRange(s.range[i][0], s.range[i][1]); m != 0)
            return {1 + 2 * i, m};
    }
    if (const unsigned m = CheckGridStep(s.gridStep, visible); m != 0) return {39, m};
    for (int k = 0; k < 2; ++k) {
        if (const unsigned m = CheckVectorScale(s.vectorScale[k]); m != 0) return {41 + k, m};
    }
    if (const unsigned m = CheckIsolineStep(s.isolineStep, s.range[0][0], s.range[0][1]); m != 0)
        return {43, m};
    return {};
}

std::string PictureSettingsMessage(unsigned message) {
    // Only this message has places for the two limits; the others are loaded as they are.
    if (message == kMsgLevelCount)
        return FormatResString(message, {kMinColourLevels, kMaxColourLevels});
    return LoadResString(message);
}

// ---------------------------------------------------------------------------
// Dialog tables.

InitialPicture InitialPictureOf(int fieldKind) {
    switch (fieldKind) {
        case 0:
            return {kLayerColourMap | kLayerIsolines, 0, 0};
        case 1:
            return {kLayerColourMap | kLayerIsolines, 1, 0};
        case 2:
            return {kLayerColourMap, 0, 1};
        case 3:
            return {kLayerColourMap, 4, 0};
        default:
            return {kLayerIsolines, 0, 0};
    }
}

// The problem type matters only for field kind 1. An unknown kind answers 0.
unsigned FieldViewDialogTemplate(int fieldKind, int problemType) {
    switch (fieldKind) {
        case 0:
            return 1040;
        case 1:
            return problemType == 1 ? 1036 : 1234;
        case 2:
            return 1038;
        case 3:
            return 1039;
        default:
            return 0;
    }
}

namespace {

// Each row is a group and each entry a quantity code, with -1 filling unused places. Codes do not
// follow row order: 9 to 13 form the third group here, ahead of 4 to 6.
constexpr int kElectrostaticGroups[kQuantityGroupCount][5] = {{0, -1, -1, -1, -1},
                                                              {1, 2, 3, -1, -1},
                                                              {9, 10, 11, 12, 13},
                                                              {4, 5, 6, -1, -1},
                                                              {7, 8, -1, -1, -1}};
constexpr int kOtherGroups[kQuantityGroupCount][5] = {{0, -1, -1, -1, -1},
                                                      {1, 2, 3, -1, -1},
                                                      {4, 5, 6, -1, -1},
                                                      {7, 8, 17, 18, -1},
                                                      {14, 15, 16, -1, -1}};

}  // namespace

int QuantityGroupWidth(int fieldKind) { return fieldKind == 0 ? 5 : 4; }

int QuantityInGroup(int fieldKind, int group, int position) {
    // The bounds are tested before either table is indexed. A result of -1 can therefore mean a
    // place outside the table or an unused one inside it.
    if (group < 0 || group >= kQuantityGroupCount || position < 0 ||
        position >= QuantityGroupWidth(fieldKind))
        return -1;
    return fieldKind == 0 ? kElectrostaticGroups[group][position] : kOtherGroups[group][position];
}

QuantityGroupPosition FindQuantityGroup(int fieldKind, int code) {
    // Without this test a code of -1 would match the first filler entry, at group 0, position 1.
    // As an ordinary case, code 12 in field kind 0 is found at group 2, position 3.
    if (code < 0) return {};
    for (int g = 0; g < kQuantityGroupCount; ++g) {
        for (int p = 0; p < QuantityGroupWidth(fieldKind); ++p) {
            if (QuantityInGroup(fieldKind, g, p) == code) return {g, p};
        }
    }
    return {};
}

unsigned QuantityGroupStringId(int fieldKind, int group) {
    // The entries run parallel to the rows of the group tables, so reordering groups there
    // requires the same change here.
    static constexpr unsigned kElectrostatic[kQuantityGroupCount] = {35000, 35001, 35006, 35002,
                                                                     35003};
    static constexpr unsigned kOther[kQuantityGroupCount] = {35000, 35001, 35002, 35003, 35007};
    if (group < 0 || group >= kQuantityGroupCount) return 0;
    return fieldKind == 0 ? kElectrostatic[group] : kOther[group];
}

int LayersFromChecks(bool colourMap, bool isolines, bool vectors, bool mesh) {
    return (colourMap ? kLayerColourMap : 0) | (isolines ? kLayerIsolines : 0) |
           (vectors ? kLayerVectors : 0) | (mesh ? kLayerMesh : 0);
}

// ---------------------------------------------------------------------------
// Angle box.

bool ReadAngleBoxText(std::string_view text, double& angle) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    // A leading plus sign is a number's sign as the C library reads it.
    if (i + 1 < n && text[i] == '+' && text[i + 1] != '-') ++i;
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(text.data() + i, text.data() + n, value, std::chars_format::general);
    // std::from_chars also reads "inf" and "nan", which are refused here.
    if (ec != std::errc() || !std::isfinite(value)) return false;
    i = static_cast<std::size_t>(end - text.data());
    while (i < n && IsBlank(text[i])) ++i;
    if (i < n) {
        // The degree sign may be the single byte B0 or its two-byte UTF-8 form, C2 B0.
        if (static_cast<unsigned char>(text[i]) == 0xB0) {
            i += 1;
        } else if (i + 1 < n && static_cast<unsigned char>(text[i]) == 0xC2 &&
                   static_cast<unsigned char>(text[i + 1]) == 0xB0) {
            i += 2;
        } else {
            return false;
        }
        while (i < n && IsBlank(text[i])) ++i;
        if (i < n) return false;
    }
    // The remainder keeps the sign of the input: 450 becomes 90, but -450 becomes -90 rather than
    // 270.
    angle = std::fmod(value, 360.0);
    return true;
}

// The comparison is exact and does not wrap, so -90 has no entry although 270 does.
int AngleBoxEntry(double angle) {
    static constexpr double kAngles[4] = {0.0, 90.0, 180.0, 270.0};
    for (int k = 0; k < 4; ++k) {
        if (angle == kAngles[k]) return k;
    }
    return -1;
}

// Keeps six significant digits, so 123.456789 becomes "123.457". The text has no degree sign and
// does not depend on the locale.
std::string FormatAngleText(double angle) {
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, angle, std::chars_format::general, 6);
    if (ec != std::errc()) return {};
    return std::string(buffer, end);
}

}  // namespace ShowSpace
