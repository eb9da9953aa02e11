#pragma once
// The settings of a field picture: the PictureSettings record every field
// view holds (colour levels, a value range per local quantity, the vector
// grid and scales, the isoline step), the defaults derived from the values
// of a result, how a new record replaces a view's, and the checks the
// picture settings dialog, the contour-by-coordinates dialog and the
// picture-state file apply to what the user or a file gives.
//
// Headless: plain records and functions. The field view keeps the record
// and calls these; the dialogs bind their edits to its slots.
//
// Units: the vector grid step is in display length units (world units of
// the view); ranges and the isoline step are SI values of their quantity;
// a vector scale is grid steps per unit of the vector's value.
//
// Why the checks exist: a colour map divides by the width of its range and
// by the number of classes, isolines are drawn by stepping from the range's
// minimum by the isoline step, arrows are placed by stepping across the
// visible rectangle by the grid step. A zero, negative or not-a-number step
// would divide by zero or never advance; a step so small that adding it no
// longer changes a float, or that asks for millions of lines, would loop
// (nearly) forever. Every record the program builds or reads therefore
// passes ValidatePictureSettings before a picture uses it.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/geometry.h"

namespace ShowSpace {

class ShowDoc;
struct LocalValues;

// Number of value ranges (one per local quantity code 0-18).
inline constexpr int kPictureRangeCount = 19;
inline constexpr int kPictureSettingsSlots = 45;

// Colour levels: the default, and the limits a user or a file may set.
// Three levels give one class between the range limits; more than
// kMaxColourLevels bands would be thinner than a legend's pixels.
inline constexpr int kDefaultColourLevels = 20;
inline constexpr int kMinColourLevels = 3;
inline constexpr int kMaxColourLevels = 1000;

// The most isolines over the range of quantity 0 and the most vector grid
// lines across either side of the visible rectangle that a step may ask
// for.
inline constexpr double kMaxIsolines = 10000.0;
inline constexpr double kMaxVectorGridLines = 1000.0;
// A step must also be at least this fraction of the largest magnitude it is
// added to (eight float units in the last place), so that stepping always
// advances.
inline constexpr double kMinRelativeStep = 1.0 / 1048576.0;  // 2^-20

// Picture layers (bits of a field view's layer word).
enum PictureLayer : int {
    kLayerColourMap = 0x01,
    kLayerIsolines = 0x02,
    kLayerVectors = 0x04,
    kLayerMesh = 0x08,
    kLayerAll = 0x0F,
};

// Messages of the checks (resource strings).
inline constexpr unsigned kMsgNotANumber = 32775;  // the text is not a valid number
inline constexpr unsigned kMsgLevelCount = 34029;  // levels outside 3..kMaxColourLevels
inline constexpr unsigned kMsgStepNotPositive = 34030;
inline constexpr unsigned kMsgStepTooSmall = 34031;
inline constexpr unsigned kMsgRangeEmpty = 34032;

// The record: 45 four-byte slots in this order. Slot 0 levels; slots 1-38
// minimum and maximum of quantity 0, 1, ... 18; 39 vector grid step; 40 the
// grid step before rounding; 41, 42 vector scale of vector kind 0 and 1; 43
// isoline step; 44 the isoline step before rounding. A new record holds
// the construction values: 20 levels, every range (-0.001, 0.001), steps
// and scales 1.
struct PictureSettings {
    std::int32_t levels = kDefaultColourLevels;
    float range[kPictureRangeCount][2];
    float gridStep = 1.0f;
    float gridStepRaw = 1.0f;
    float vectorScale[2] = {1.0f, 1.0f};
    float isolineStep = 1.0f;
    float isolineStepRaw = 1.0f;

    PictureSettings() {
        for (auto& r : range) {
            r[0] = -0.001f;
            r[1] = 0.001f;
        }
    }

    float Minimum(int code) const { return range[code][0]; }
    float Maximum(int code) const { return range[code][1]; }

    friend bool operator==(const PictureSettings&, const PictureSettings&) = default;
};
static_assert(sizeof(PictureSettings) == kPictureSettingsSlots * 4,
              "PictureSettings is 45 four-byte slots");

// ---------------------------------------------------------------------------
// Defaults.

// The record built from per-quantity value ranges lo[i], hi[i] (as found:
// FLT_MAX and -FLT_MAX mean nothing was found):
// - levels 20;
// - range i = NiceRange(lo[i], hi[i]) for every code whose bit is set in
//   `offered` (IShowDoc::OfferedQuantityMask); other ranges are those of
//   `current`;
// - grid step: RoundToOneDigit of 0.05 x the visible width (slot 40 keeps
//   the unrounded value); a visible rectangle that is empty or has no width
//   keeps `current`'s grid steps;
// - isoline step: RoundToOneDigit of 0.05 x (hi[0] - lo[0]) (slot 44 the
//   unrounded value); 1 when that is 0 or quantity 0 was not found;
// - vector scale k (k = 0, 1) with v = |hi[1]| or |hi[4]|:
//   RoundToOneDigit(1.5 / v), so that the longest arrow is about 1.5 grid
//   steps; 1 when v is 0 or not found.
// A derived step that ValidatePictureSettings would refuse (a range or a
// rectangle far from the origin compared with its width) is raised to the
// smallest power of ten it accepts, so the defaults always pass the checks.
PictureSettings DefaultPictureSettings(const PictureSettings& current, const FloatRect& visible,
                                       const LocalValues& lo, const LocalValues& hi,
                                       std::uint32_t offered);

// The defaults from the document's global value ranges (the initial update
// and update hints 3 and 4).
PictureSettings GlobalPictureDefaults(const ShowDoc& doc, const PictureSettings& current,
                                      const FloatRect& visible);

// The defaults from the value ranges of the solved blocks that meet the
// visible rectangle (every zoom, the legend's reset, the dialog's defaults
// button).
PictureSettings GetPictureRange(const ShowDoc& doc, const PictureSettings& current,
                                const FloatRect& visible);

// Takes a new record into a view's: while the view initialises, all 45
// slots; otherwise all but the ranges (slots 1-38), which stay the view's.
// With keepLevelCount the view's previous level count is kept.
void ApplyPictureSettings(PictureSettings& view, const PictureSettings& record, bool initialising,
                          bool keepLevelCount);

// ---------------------------------------------------------------------------
// Checks. Each answers 0 when the value is accepted, else the id of the
// message that tells the user why not.

// The level count edit: empty or not a whole number 32775; a number outside
// kMinColourLevels..kMaxColourLevels 34029. `levels` gets the number when
// accepted.
unsigned CheckLevelCountText(std::string_view text, int* levels = nullptr);
unsigned CheckLevelCount(long long levels);
// A value range: both ends finite and minimum < maximum (a colour map
// divides by the width), else 34032.
unsigned CheckRange(float minimum, float maximum);
// The isoline step against the range of quantity 0: finite and positive
// (34030), at most kMaxIsolines lines over the range and at least
// kMinRelativeStep of the range's largest magnitude (34031).
unsigned CheckIsolineStep(float step, float minimum, float maximum);
// The vector grid step against the visible rectangle: finite and positive
// (34030), at most kMaxVectorGridLines across the wider side and at least
// kMinRelativeStep of the rectangle's largest coordinate magnitude (34031).
// An empty rectangle checks the sign only.
unsigned CheckGridStep(float step, const FloatRect& visible);
// A vector scale: finite and positive (34030).
unsigned CheckVectorScale(float scale);

// Which slot of a record a check refused, and why.
struct SettingsProblem {
    int slot = -1;         // -1: the record is accepted
    unsigned message = 0;  // message id
    bool Ok() const { return slot < 0; }
};
// Checks a whole record: levels, the 19 ranges, the grid step against the
// visible rectangle, both vector scales, the isoline step against range 0.
// The unrounded slots 40 and 44 are informative and not checked.
SettingsProblem ValidatePictureSettings(const PictureSettings& settings, const FloatRect& visible);

// The text of a check's message.
std::string PictureSettingsMessage(unsigned message);

// ---------------------------------------------------------------------------
// The picture settings dialog's tables.

// Layers and quantities a new field view starts with, by field kind:
// 0 colour map and isolines, quantity 0, vector 0; 1 colour map and
// isolines (the field lines), 1, 0; 2 colour map, 0, vector 1; 3 colour
// map, 4, 0; others isolines, 0, 0. A first picture thus shows the
// field's values in colour with their legend, as the AC and stress
// windows do; a stored picture state replaces all of it.
struct InitialPicture {
    int layers = kLayerIsolines;
    int colourQuantity = 0;
    int vectorKind = 0;
};
InitialPicture InitialPictureOf(int fieldKind);

// The dialog template of the settings dialog by field kind: 0 1040; 1 1036
// for problem type 1, else 1234; 2 1038; 3 1039; other kinds 0 (no
// dialog).
unsigned FieldViewDialogTemplate(int fieldKind, int problemType);

// The quantity groups of the dialog: five groups (radio buttons 35000...),
// each a list of quantity codes.
inline constexpr int kQuantityGroupCount = 5;
// The quantity code at (group, position), -1 for an empty cell or a group
// or position out of range.
int QuantityInGroup(int fieldKind, int group, int position);
// How many positions a group's list shows: 5 for field kind 0, 4 otherwise.
int QuantityGroupWidth(int fieldKind);
// The group and position of a quantity code; both -1 when no group holds it.
struct QuantityGroupPosition {
    int group = -1;
    int position = -1;
};
QuantityGroupPosition FindQuantityGroup(int fieldKind, int code);
// The resource string of a group's list (one line per position).
unsigned QuantityGroupStringId(int fieldKind, int group);
// The layer word of the dialog's check values.
int LayersFromChecks(bool colourMap, bool isolines, bool vectors, bool mesh);

// ---------------------------------------------------------------------------
// The angle box of the contour-by-coordinates dialog (and of the AC
// post-processor's dialog).

// Reads typed text: a number followed by nothing but blanks, or by the
// degree sign (byte 176, or its UTF-8 form) and blanks. The angle becomes
// the remainder of the number divided by 360 with the number's sign
// (-450 gives -90). Not-a-number and infinite values are refused. False
// (message 32775) otherwise; `angle` is then left unchanged.
bool ReadAngleBoxText(std::string_view text, double& angle);
// The entry of the angle box equal to the angle: 0, 1, 2, 3 for 0, 90, 180
// and 270 degrees, -1 for any other angle (shown with FormatAngleText).
int AngleBoxEntry(double angle);
// The angle shown with "%g".
std::string FormatAngleText(double angle);

}  // namespace ShowSpace
