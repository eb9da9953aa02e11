// Dialog templates of the particle beam sheet: the particle (1240), the
// emitter (1241) and the kinematic values at a picked point (1242).

#include <iterator>

#include "lexipack/control_styles.h"
#include "lexipack/dialog_template.h"
#include "platform/win/win_defs.h"

namespace Lexipack {
namespace {

// Lays out three pages of one size, 232 by 144, as constant arrays of controls, and hands them to
// the caller through a single table. Each template row ties a dialog id to its control array and
// takes the length with std::size, so a control added to an array is counted without further
// edits. Dialog ids and control ids are separate: 1240 is both the first page and a combo box on
// it. The drop-down style here admits only listed entries, with no free typing.
constexpr std::uint32_t kBeamList = WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
// Right alignment makes values of different lengths end at the same edge within a column.
constexpr std::uint32_t kBeamValueText = SS_RIGHT;

// clang-format off
const DialogControl kParticle[] = {
    {"Static", "&Particle:", -1, 7, 9, 50, 8, 0, 0},
    {"ComboBox", "", 1239, 62, 7, 100, 80, kBeamList | WS_GROUP, 0},
    {"Static", "&Charge:", -1, 7, 31, 50, 8, 0, 0},
    {"Edit", "", 1205, 62, 29, 90, 13, kEdit, 0},
    {"ComboBox", "", 1240, 158, 29, 60, 80, kBeamList, 0},
    {"Static", "&Mass:", -1, 7, 50, 50, 8, 0, 0},
    {"Edit", "", 1229, 62, 48, 90, 13, kEdit, 0},
    {"ComboBox", "", 1241, 158, 48, 60, 80, kBeamList, 0},
    {"Static", "&Energy:", -1, 7, 69, 50, 8, 0, 0},
    {"Edit", "", 1175, 62, 67, 90, 13, kEdit, 0},
    {"ComboBox", "", 1243, 158, 67, 60, 80, kBeamList, 0},
    {"Static", "&Speed:", -1, 7, 88, 50, 8, 0, 0},
    {"Edit", "", 1176, 62, 86, 90, 13, kEdit, 0},
    {"ComboBox", "", 1258, 158, 86, 60, 80, kBeamList, 0},
};

// Order matters: a static cannot take the focus, so the mnemonic of a caption moves it to the next
// control that can. Each caption must therefore stand directly before its edit. The statics 1048
// and 1045 beside the first two edits start with no text.
const DialogControl kEmitter[] = {
    {"Static", "&@x:", 35040, 7, 9, 50, 10, 0, 0},
    {"Edit", "", 1235, 80, 7, 80, 13, kEdit, 0},
    {"Static", "", 1048, 165, 9, 50, 8, 0, 0},
    {"Static", "&@y:", 35041, 7, 27, 50, 10, 0, 0},
    {"Edit", "", 1236, 80, 25, 80, 13, kEdit, 0},
    {"Static", "", 1045, 165, 27, 50, 8, 0, 0},
    {"Static", "&Start angle:", -1, 7, 47, 70, 8, 0, 0},
    {"Edit", "", 1226, 80, 45, 80, 13, kEdit, 0},
    {"Static", "deg", -1, 165, 47, 30, 8, 0, 0},
    {"Static", "E&nd angle:", -1, 7, 65, 70, 8, 0, 0},
    {"Edit", "", 1232, 80, 63, 80, 13, kEdit, 0},
    {"Static", "deg", -1, 165, 65, 30, 8, 0, 0},
    {"Static", "E&levation:", -1, 7, 83, 70, 8, 0, 0},
    {"Edit", "", 1234, 80, 81, 80, 13, kEdit, 0},
    {"Static", "deg", -1, 165, 83, 30, 8, 0, 0},
    {"Static", "&Trajectories:", -1, 7, 103, 70, 8, 0, 0},
    {"Edit", "", 1242, 80, 101, 80, 13, kEdit, 0},
    {"Static", "Element &crossings:", -1, 7, 121, 70, 8, 0, 0},
    {"Edit", "", 1238, 80, 119, 80, 13, kEdit, 0},
};

// Values stand in columns at x = 34, 100 and 166, each 62 wide, so they end at 96, 162 and 228
// with gaps of 4. Time and path length use the last two columns, under their headings; position,
// velocity and acceleration use all three.
const DialogControl kKinematics[] = {
    {"Static", "Launch angle (deg):", -1, 7, 7, 90, 8, 0, 0},
    {"Static", "", 1293, 100, 7, 62, 8, kBeamValueText, 0},
    {"Static", "whole trajectory", -1, 100, 23, 62, 8, kBeamValueText, 0},
    {"Static", "to the point", -1, 166, 23, 62, 8, kBeamValueText, 0},
    {"Static", "Time of flight (s):", -1, 7, 35, 90, 8, 0, 0},
    {"Static", "", 1298, 100, 35, 62, 8, kBeamValueText, 0},
    {"Static", "", 1082, 166, 35, 62, 8, kBeamValueText, 0},
    {"Static", "Path length (@m):", 35707, 7, 47, 90, 10, 0, 0},
    {"Static", "", 1299, 100, 47, 62, 8, kBeamValueText, 0},
    {"Static", "", 1300, 166, 47, 62, 8, kBeamValueText, 0},
    {"Static", "Position:", 1278, 7, 67, 221, 10, 0, 0},
    {"Static", "", 1313, 34, 79, 62, 8, kBeamValueText, 0},
    {"Static", "", 1302, 100, 79, 62, 8, kBeamValueText, 0},
    {"Static", "", 1303, 166, 79, 62, 8, kBeamValueText, 0},
    {"Static", "Velocity:", 1314, 7, 93, 221, 10, 0, 0},
    {"Static", "", 1305, 34, 105, 62, 8, kBeamValueText, 0},
    {"Static", "", 1306, 100, 105, 62, 8, kBeamValueText, 0},
    {"Static", "", 1307, 166, 105, 62, 8, kBeamValueText, 0},
    {"Static", "Acceleration:", 1279, 7, 119, 221, 10, 0, 0},
    {"Static", "", 1520, 34, 131, 62, 8, kBeamValueText, 0},
    {"Static", "", 1521, 100, 131, 62, 8, kBeamValueText, 0},
    {"Static", "", 1522, 166, 131, 62, 8, kBeamValueText, 0},
};
// clang-format on

const DialogTemplate kBeamDialogs[] = {
    {1240, "Particle", 232, 144, WS_VISIBLE, kParticle, std::size(kParticle)},
    {1241, "Emitter", 232, 144, WS_VISIBLE, kEmitter, std::size(kEmitter)},
    {1242, "Kinematics", 232, 144, WS_VISIBLE, kKinematics, std::size(kKinematics)},
};

}  // namespace

// The returned pointer refers to a constant array of static storage, so it stays valid until the
// program ends and must not be freed.
DialogTable BeamDialogs() { return {kBeamDialogs, std::size(kBeamDialogs)}; }

}  // namespace Lexipack
