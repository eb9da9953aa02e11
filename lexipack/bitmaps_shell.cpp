// Tool-bar pictures of the shell: the standard tool bar (128), the context
// bars of the model editor (148), the post-processor (189) and the circuit
// editor (145), the time table's point bar (1100) and the help pane's bar
// (65280).
//
// Each picture is the body of an SVG drawing in a 16 x 16 user space (the
// window layer wraps it in its svg element and renders it at the screen's
// scale). Strokes on whole coordinates plus one half keep one-pixel lines
// sharp at scale 1. The ink is one small palette: outline #303030, blue
// #2a62b8, green #2e8b3a, red #c0392b, yellow #e8b820.

#include <iterator>

#include "lexipack/bitmap_template.h"
#include "lexipack/module.h"

namespace Lexipack {
namespace {

// A magnifying glass, shared by the zoom pictures (each adds its mark).
#define CALVORA_LENS                                                                          \
    "<circle cx='6.5' cy='6.5' r='4.75' fill='#e4f0ff' stroke='#303030' stroke-width='1.5'/>" \
    "<path d='M10 10l4.5 4.5' stroke='#303030' stroke-width='2.5' stroke-linecap='round'/>"

// Documents and windows.
constexpr char kDrawNewDocument[] =
    "<path d='M3.5 1.5h6l3 3v10h-9z' fill='#fff' stroke='#303030'/>"
    "<path d='M9.5 1.5v3h3' fill='none' stroke='#303030'/>"
    "<path d='M6 9.5h4M8 7.5v4' stroke='#2e8b3a' stroke-width='1.5'/>";
constexpr char kDrawOpen[] =
    "<path d='M1.5 3.5h5l1 1.5h6v8.5h-12z' fill='#e8b820' stroke='#7a5a00'/>"
    "<path d='M1.5 13.5l2.5-6.5h11.5l-2.5 6.5z' fill='#f6d970' stroke='#7a5a00'/>";
constexpr char kDrawSolve[] =
    "<path d='M4.5 2v12l9.5-6z' fill='#2e8b3a' stroke='#1d5a25' stroke-linejoin='round'/>";
constexpr char kDrawAbout[] =
    "<circle cx='8' cy='8' r='6.5' fill='#2a62b8' stroke='#1b3f78'/>"
    "<rect x='7' y='7' width='2' height='5' fill='#fff'/>"
    "<rect x='7' y='4' width='2' height='2' fill='#fff'/>";
constexpr char kDrawNewWindow[] =
    "<rect x='1.5' y='2.5' width='12' height='10' fill='#fff' stroke='#303030'/>"
    "<rect x='2' y='3' width='11' height='2' fill='#2a62b8'/>"
    "<path d='M12 8.5v7M8.5 12h7' stroke='#2e8b3a' stroke-width='2'/>";
constexpr char kDrawSelect[] =
    "<path d='M3.5 1.5v11.5l3-2.75 2 4.5 2-1-2-4.25h4z' fill='#fff' stroke='#000' "
    "stroke-linejoin='round'/>";
constexpr char kDrawInsert[] =
    "<path d='M1.5 14.5l5-5' stroke='#303030'/>"
    "<circle cx='6.5' cy='9.5' r='2.5' fill='#2a62b8' stroke='#1b3f78'/>"
    "<path d='M12 1.5v7M8.5 5h7' stroke='#2e8b3a' stroke-width='2'/>";

// Zooms.
constexpr char kDrawZoomBand[] = CALVORA_LENS "<path d='M4 6.5h5M6.5 4v5' stroke='#303030'/>";
constexpr char kDrawZoomBack[] = CALVORA_LENS
    "<path d='M4 6.5h5' stroke='#303030'/><path d='M4 6.5l2-2M4 6.5l2 2' "
    "fill='none' stroke='#303030'/>";
constexpr char kDrawZoomAll[] =
    CALVORA_LENS "<rect x='4.5' y='4.5' width='4' height='4' fill='none' stroke='#303030'/>";

// The model's mesh.
constexpr char kDrawBuildMesh[] =
    "<path d='M1.5 14.5h13l-6.5-13z' fill='#cfe3ff' stroke='#2a62b8' stroke-linejoin='round'/>"
    "<path d='M4.75 8h6.5M4.75 8l3.25 6.5 3.25-6.5' fill='none' stroke='#2a62b8'/>";
constexpr char kDrawRemoveMesh[] =
    "<path d='M1.5 14.5h13l-6.5-13z' fill='#eeeeee' stroke='#808080' stroke-linejoin='round'/>"
    "<path d='M4.75 8h6.5M4.75 8l3.25 6.5 3.25-6.5' fill='none' stroke='#808080'/>"
    "<path d='M9 9l6 6M15 9l-6 6' stroke='#c0392b' stroke-width='2'/>";

// The post-processor.
constexpr char kDrawValuesPane[] =
    "<rect x='1.5' y='1.5' width='13' height='13' fill='#fff' stroke='#303030'/>"
    "<rect x='9' y='2' width='5' height='12' fill='#dfeeff'/>"
    "<path d='M8.5 2v12' stroke='#303030'/>"
    "<path d='M10 4.5h3M10 7.5h3M10 10.5h3' stroke='#2a62b8'/>";
constexpr char kDrawLocalValues[] =
    "<circle cx='8' cy='8' r='4.5' fill='none' stroke='#c0392b' stroke-width='1.5'/>"
    "<path d='M8.5 0.5v6M8.5 10v5.5M0.5 8.5h6M10 8.5h5.5' stroke='#303030'/>";
constexpr char kDrawIntegrals[] =
    "<path d='M11.5 2.5c-1.5-1.5-3.25-0.5-3.25 1.5v8c0 2-1.75 3-3.25 1.5' fill='none' "
    "stroke='#2a62b8' stroke-width='1.8' stroke-linecap='round'/>";
constexpr char kDrawLegend[] =
    "<rect x='2' y='2' width='5' height='3' fill='#c0392b'/>"
    "<rect x='2' y='5' width='5' height='3' fill='#e8b820'/>"
    "<rect x='2' y='8' width='5' height='3' fill='#2e8b3a'/>"
    "<rect x='2' y='11' width='5' height='3' fill='#2a62b8'/>"
    "<rect x='1.5' y='1.5' width='6' height='13' fill='none' stroke='#303030'/>"
    "<path d='M9 3.5h5M9 6.5h5M9 9.5h5M9 12.5h5' stroke='#303030'/>";
constexpr char kDrawContour[] =
    "<path d='M2.5 13c1-6 4.5-9.5 11-10.5' fill='none' stroke='#c0392b' stroke-width='1.5'/>"
    "<circle cx='2.5' cy='13' r='1.75' fill='#303030'/>"
    "<circle cx='13.5' cy='2.5' r='1.75' fill='#303030'/>";
constexpr char kDrawXYPlot[] =
    "<path d='M2.5 1v13.5H16' fill='none' stroke='#303030'/>"
    "<path d='M3 12c3-1 4-8 6-8s3 5 6 6' fill='none' stroke='#2a62b8' stroke-width='1.5'/>";
constexpr char kDrawContourTable[] =
    "<rect x='1.5' y='2.5' width='13' height='11' fill='#fff' stroke='#303030'/>"
    "<rect x='2' y='3' width='12' height='2.5' fill='#cfe3ff'/>"
    "<path d='M2 6.5h12M2 9.5h12M6.5 3v10' stroke='#303030'/>";
constexpr char kDrawTimePlot[] =
    "<path d='M2.5 1v13.5H16' fill='none' stroke='#303030'/>"
    "<path d='M3 13c2-6 4-9 6.5-9.5S13 5 15 5' fill='none' stroke='#c0392b' stroke-width='1.5'/>"
    "<circle cx='12' cy='11.5' r='3' fill='#fff' stroke='#2a62b8'/>"
    "<path d='M12 9.5v2h1.5' fill='none' stroke='#2a62b8'/>";
constexpr char kDrawTimeTable[] =
    "<rect x='1.5' y='2.5' width='13' height='11' fill='#fff' stroke='#303030'/>"
    "<rect x='2' y='3' width='12' height='2.5' fill='#cfe3ff'/>"
    "<path d='M2 6.5h6M2 9.5h6M6.5 3v10' stroke='#303030'/>"
    "<circle cx='11.5' cy='10' r='3' fill='#fff' stroke='#2a62b8'/>"
    "<path d='M11.5 8v2H13' fill='none' stroke='#2a62b8'/>";
constexpr char kDrawCircuitWindow[] =
    "<path d='M2.5 4.5h3l1-2 2 4 2-4 1 2h2.5v9h-11.5z' fill='none' stroke='#303030'/>"
    "<circle cx='2.5' cy='9.5' r='2' fill='#fff' stroke='#2a62b8' stroke-width='1.2'/>";
// The particle beam: a fan of trajectories from a point source.
constexpr char kDrawParticleBeam[] =
    "<path d='M4 12Q7 4 14.5 2.5M4 12Q9 8 14.5 7.5M4 12Q10 11.5 14.5 12.5' fill='none' "
    "stroke='#2a62b8' stroke-width='1.2'/>"
    "<circle cx='3.5' cy='12.5' r='2' fill='#c0392b' stroke='#303030'/>";

// The circuit editor.
constexpr char kDrawWire[] =
    "<path d='M2.5 13.5v-6h11v-5' fill='none' stroke='#2a62b8' stroke-width='1.5'/>"
    "<circle cx='2.5' cy='13.5' r='1.75' fill='#303030'/>"
    "<circle cx='13.5' cy='2.5' r='1.75' fill='#303030'/>";
constexpr char kDrawResistor[] =
    "<path d='M0 8.5h3l1-3 2 6 2-6 2 6 2-6 1 3h3' fill='none' stroke='#303030' "
    "stroke-width='1.3' stroke-linejoin='round'/>";
constexpr char kDrawInductor[] =
    "<path d='M0 10.5h1.5a2.2 2.2 0 0 1 4.4 0a2.2 2.2 0 0 1 4.4 0a2.2 2.2 0 0 1 4.4 0H16' "
    "fill='none' stroke='#303030' stroke-width='1.3'/>";
constexpr char kDrawCapacitor[] =
    "<path d='M0 8h6.5M9.5 8H16' stroke='#303030' stroke-width='1.3'/>"
    "<path d='M6.5 2.5v11M9.5 2.5v11' stroke='#303030' stroke-width='1.8'/>";
constexpr char kDrawVoltageSource[] =
    "<path d='M0 8h3M13 8h3' stroke='#303030' stroke-width='1.3'/>"
    "<circle cx='8' cy='8' r='5' fill='#fff' stroke='#303030' stroke-width='1.2'/>"
    "<path d='M4.75 8h2.5M6 6.75v2.5M9 8h2.5' stroke='#c0392b' stroke-width='1.2'/>";
constexpr char kDrawCurrentSource[] =
    "<path d='M0 8h3M13 8h3' stroke='#303030' stroke-width='1.3'/>"
    "<circle cx='8' cy='8' r='5' fill='#fff' stroke='#303030' stroke-width='1.2'/>"
    "<path d='M5 8h5.5M8.5 6l2 2-2 2' fill='none' stroke='#2a62b8' stroke-width='1.3'/>";
constexpr char kDrawFieldBlock[] =
    "<path d='M0 8h3.5M12.5 8H16' stroke='#303030' stroke-width='1.3'/>"
    "<rect x='3.5' y='3.5' width='9' height='9' fill='#cfe3ff' stroke='#303030'/>"
    "<path d='M4 12l4-8 4 8M6 8h4' fill='none' stroke='#2a62b8'/>";
constexpr char kDrawRotateLeft[] =
    "<path d='M3.5 8.5a4.5 4.5 0 1 0 1.3-3.2' fill='none' stroke='#2a62b8' "
    "stroke-width='1.6'/><path d='M2.5 1.5v5h5z' fill='#2a62b8'/>";
constexpr char kDrawRotateHalf[] =
    "<path d='M3 11a5 5 0 0 1 10 0' fill='none' stroke='#2a62b8' stroke-width='1.6'/>"
    "<path d='M10.5 10h5l-2.5 4z' fill='#2a62b8'/>"
    "<path d='M1 14.5h5' stroke='#303030'/>";
constexpr char kDrawRotateRight[] =
    "<path d='M12.5 8.5a4.5 4.5 0 1 1-1.3-3.2' fill='none' stroke='#2a62b8' "
    "stroke-width='1.6'/><path d='M13.5 1.5v5h-5z' fill='#2a62b8'/>";

// The time table's point bar.
constexpr char kDrawApply[] =
    "<path d='M2.5 8.5l3.5 3.5 7.5-8' fill='none' stroke='#2e8b3a' stroke-width='2.2' "
    "stroke-linecap='round' stroke-linejoin='round'/>";

// The help pane's bar.
constexpr char kDrawHome[] =
    "<path d='M1.5 8.5l6.5-6.5 6.5 6.5' fill='none' stroke='#303030' stroke-width='1.5' "
    "stroke-linejoin='round'/><path d='M3.5 8v6.5h9V8' fill='#fff' stroke='#303030'/>"
    "<rect x='6.5' y='10' width='3' height='4.5' fill='#2a62b8'/>";
constexpr char kDrawBack[] =
    "<path d='M14 8H4M8 3.5L3.5 8 8 12.5' fill='none' stroke='#2a62b8' stroke-width='2.2' "
    "stroke-linecap='round' stroke-linejoin='round'/>";
constexpr char kDrawForward[] =
    "<path d='M2 8h10M8 3.5l4.5 4.5L8 12.5' fill='none' stroke='#2a62b8' stroke-width='2.2' "
    "stroke-linecap='round' stroke-linejoin='round'/>";
constexpr char kDrawPrint[] =
    "<rect x='4.5' y='1.5' width='7' height='5' fill='#fff' stroke='#303030'/>"
    "<rect x='1.5' y='6.5' width='13' height='6' fill='#b0b0b0' stroke='#303030'/>"
    "<rect x='4.5' y='10.5' width='7' height='4' fill='#fff' stroke='#303030'/>";
constexpr char kDrawClose[] =
    "<path d='M3.5 3.5l9 9M12.5 3.5l-9 9' stroke='#c0392b' stroke-width='2.2' "
    "stroke-linecap='round'/>";
constexpr char kDrawOptions[] =
    "<rect x='1.5' y='2.5' width='13' height='11' fill='#fff' stroke='#303030'/>"
    "<path d='M4 6h1.5M7 6h5M4 9h1.5M7 9h5' stroke='#303030'/>"
    "<path d='M4 11.5h1.5M7 11.5h5' stroke='#2a62b8'/>";

#undef CALVORA_LENS

// New, Open, Solve, About.
const char* const kStandardBar[] = {kDrawNewDocument, kDrawOpen, kDrawSolve, kDrawAbout};

// New window, select, insert, zoom band, zoom back, zoom to the model,
// build the mesh, remove meshes.
const char* const kModelBar[] = {kDrawNewWindow, kDrawSelect,  kDrawInsert,    kDrawZoomBand,
                                 kDrawZoomBack,  kDrawZoomAll, kDrawBuildMesh, kDrawRemoveMesh};

// New window, values pane, local values, integrals, zoom band, zoom back,
// zoom to all, legend, contour, XY plot, contour table, circuit window,
// time plot and time table at the clicked point, particle beam.
const char* const kShowBar[] = {
    kDrawNewWindow,    kDrawValuesPane,    kDrawLocalValues, kDrawIntegrals, kDrawZoomBand,
    kDrawZoomBack,     kDrawZoomAll,       kDrawLegend,      kDrawContour,   kDrawXYPlot,
    kDrawContourTable, kDrawCircuitWindow, kDrawTimePlot,    kDrawTimeTable, kDrawParticleBeam};

// New window, select, wires, the six elements, three rotations, zooms.
const char* const kCircuitBar[] = {
    kDrawNewWindow,  kDrawSelect,        kDrawWire,          kDrawResistor,   kDrawInductor,
    kDrawCapacitor,  kDrawVoltageSource, kDrawCurrentSource, kDrawFieldBlock, kDrawRotateLeft,
    kDrawRotateHalf, kDrawRotateRight,   kDrawZoomBand,      kDrawZoomBack,   kDrawZoomAll};

// The help pane's Home, Back, Forward, Print, Close and Options (its strip
// is named by its first command).
const char* const kHelpBar[] = {kDrawHome,  kDrawBack,  kDrawForward,
                                kDrawPrint, kDrawClose, kDrawOptions};

// Apply the point typed into the bar.
const char* const kPointBar[] = {kDrawApply};

const ToolbarBitmap kShellBitmaps[] = {
    {128, kStandardBar, std::size(kStandardBar)}, {148, kModelBar, std::size(kModelBar)},
    {189, kShowBar, std::size(kShowBar)},         {145, kCircuitBar, std::size(kCircuitBar)},
    {1100, kPointBar, std::size(kPointBar)},      {65280, kHelpBar, std::size(kHelpBar)},
};

}  // namespace

ToolbarBitmapTable ShellBitmaps() { return {kShellBitmaps, std::size(kShellBitmaps)}; }

const ToolbarBitmap* BuiltInBitmap(unsigned id) {
    for (ToolbarBitmapTable table : {ShellBitmaps(), AddinBitmaps()})
        for (std::size_t i = 0; i < table.count; ++i)
            if (table.entries[i].id == id) return &table.entries[i];
    return nullptr;
}

}  // namespace Lexipack
