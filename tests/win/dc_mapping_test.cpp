/*
 * Checks how a drawing context turns logical points into device points and back under the mapping
 * modes. Each table row sets up a fresh context with a resolution, a mode, extents and origins,
 * maps one point and compares it with a value worked out by hand. The result is then taken back to
 * logical units and mapped once more, which must give the same device point.
 */
#include <gtest/gtest.h>

#include "platform/win/dc.h"
#include "tests/win/dc_test_support.h"

namespace {

// A context on a 400 x 300 surface at the given resolution.
struct Canvas {
    CSurface surface;
    CDC dc;
    explicit Canvas(int dpi = 96, int w = 400, int h = 300) : surface(w, h) {
        dc.AttachSurface(&surface, dpi, dpi);
    }
};

TEST(DcMapping, PointsMapToDeviceAndBack) {
    struct Row {
        const char* name;
        int dpi;
        int mode;
        // The extents are applied only in the isotropic and anisotropic modes; rows of the metric
        // modes leave them empty, as their scale follows from the resolution.
        SIZE windowExt;
        SIZE viewportExt;
        POINT windowOrg;
        POINT viewportOrg;
        POINT logical;
        POINT device;  // worked out by hand from the mapping formula
    };
    // In the metric modes y grows upward, so a negative logical y lands below the origin. At 300
    // dpi, 1000 hundredths of a millimetre are 1000 * 300 / 2540 = 118.1, so 118. In the isotropic
    // row the scales are 4 and 2, and the smaller one takes 50 to 100 on both axes.
    const Row rows[] = {
        {"text: identity", 96, MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {17, 23}, {17, 23}},
        {"text: window origin shifts",
         96,
         MM_TEXT,
         {1, 1},
         {1, 1},
         {10, 5},
         {0, 0},
         {17, 23},
         {7, 18}},
        {"anisotropic y up from the bottom row (the views' mapping)",
         96,
         MM_ANISOTROPIC,
         {1000, 1000},
         {1000, -1000},
         {0, 0},
         {0, 299},
         {40, 100},
         {40, 199}},
        {"anisotropic y up, origin row itself",
         96,
         MM_ANISOTROPIC,
         {1000, 1000},
         {1000, -1000},
         {0, 0},
         {0, 299},
         {0, 0},
         {0, 299}},
        {"anisotropic half scale",
         96,
         MM_ANISOTROPIC,
         {200, 200},
         {100, 100},
         {0, 0},
         {0, 0},
         {50, 30},
         {25, 15}},
        {"himetric at 96 dpi: one inch",
         96,
         MM_HIMETRIC,
         {},
         {},
         {0, 0},
         {0, 0},
         {2540, -2540},
         {96, 96}},
        {"himetric at 300 dpi: one centimetre",
         300,
         MM_HIMETRIC,
         {},
         {},
         {0, 0},
         {0, 0},
         {1000, -500},
         {118, 59}},
        {"lometric at 96 dpi", 96, MM_LOMETRIC, {}, {}, {0, 0}, {0, 0}, {254, -127}, {96, 48}},
        {"twips at 96 dpi", 96, MM_TWIPS, {}, {}, {0, 0}, {0, 0}, {1440, -720}, {96, 48}},
        {"isotropic keeps the smaller scale",
         96,
         MM_ISOTROPIC,
         {100, 100},
         {400, -200},
         {0, 0},
         {0, 0},
         {50, 50},
         {100, -100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Canvas c(row.dpi);
        // The mode is set before the extents, because the fixed modes ignore them.
        c.dc.SetMapMode(row.mode);
        if (row.mode == MM_ANISOTROPIC || row.mode == MM_ISOTROPIC) {
            c.dc.SetWindowExt(row.windowExt);
            c.dc.SetViewportExt(row.viewportExt);
        }
        c.dc.SetWindowOrg(row.windowOrg);
        c.dc.SetViewportOrg(row.viewportOrg);
        POINT p = row.logical;
        c.dc.LPtoDP(&p);
        EXPECT_EQ(p.x, row.device.x);
        EXPECT_EQ(p.y, row.device.y);
        // And back: exact where one logical unit is at least one pixel.
        c.dc.DPtoLP(&p);
        // Device points are compared, not logical ones: several logical points can share a pixel,
        // so the first one need not come back.
        POINT again = p;
        c.dc.LPtoDP(&again);
        EXPECT_EQ(again.x, row.device.x);
        EXPECT_EQ(again.y, row.device.y);
    }
}

}  // namespace
