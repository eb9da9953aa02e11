#pragma once
// PlotAxes: the layout and drawing of the two linear axes of every XY plot
// (plot views, plot controls, the curve editor, the stand-alone plot view).
//
// Given the requested world ranges and a pixel size, Layout chooses a tick
// step per axis (0.5, 1 or 5 times a power of ten, at least 12 pixels
// apart), a power-of-ten exponent shared by all tick values of an axis,
// which ticks carry labels, and the margins around the plot area that the
// labels and captions need. The result maps world values to pixels
// counted from the axis origin with y upward:
//     pixel = floor(v · scale + offset),   v = (pixel − offset + 0.5) / scale.
//
// The layout never fails: a size too small for decorations (less than 12
// points of axis length, or margins above 70 % of the size) clears the
// shown flag and the host shows the bare plot area. Ranges that are empty,
// inverted or not finite are widened to a usable range first, so a tick
// step is never 0 and no loop depends on a degenerate size.
//
// All lengths are device pixels. The font scales are pixels per
// typographic point (LOGPIXELS / 72) times a factor (1 on screens, printers
// and bitmaps, 1.5 for metafile export).

#include <string>

#include "base/geometry.h"

class CDC;
struct FormattedTextFonts;

struct PlotAxis {
    double lo = 0.0;  // requested world range
    double hi = 0.0;
    double firstTick = 0.0;  // value at the axis origin (scaled by the exponent)
    double lastTick = 0.0;   // value at the axis end (scaled by the exponent)
    double step = 0.0;       // world distance of neighbouring ticks (scaled)
    int exponent = 0;        // power of ten taken out of the tick values
    int pixelsPerStep = 0;
    int stepCount = 0;
    int marginBefore = 0;  // X: left of the Y axis; Y: below the X axis
    int marginAfter = 0;   // X: right; Y: top
    int spareAfter = 0;    // free part of the far margin (caption room)
    int length = 0;        // stepCount · pixelsPerStep
    int labelExtent = 0;   // X: label width; Y: text height
    int firstLabel = 0;    // index of the first labelled tick
    int labelEvery = 1;    // a label every this many steps
    int majorEvery = 1;    // a long tick every this many steps
    std::string caption;
    std::string unit;
};

class PlotAxes {
  public:
    // Both axes empty; font scales from the desktop's resolution.
    PlotAxes();

    PlotAxis& X() { return axes[0]; }
    PlotAxis& Y() { return axes[1]; }
    const PlotAxis& X() const { return axes[0]; }
    const PlotAxis& Y() const { return axes[1]; }

    // Axis 0 is X, 1 is Y; a null text becomes empty.
    void SetAxisCaptions(int axis, const char* caption, const char* unit);
    // The requested ranges as (lo x, lo y, hi x, hi y).
    FloatRect GetWorldRect() const;
    // scale = LOGPIXELS / 72 · factor per axis; null `dc` measures the
    // desktop (96 pixels per inch).
    void SetFontScale(CDC* dc, double factor);
    void SetFontScale(double sx, double sy) {
        scaleX = sx;
        scaleY = sy;
    }
    // The margin allowances for the axis captions, from the world rectangle
    // the window starts with (see the source for which axis feeds which).
    void SetCaptionAllowance(FloatPoint minCorner, FloatPoint maxCorner);

    // Lays both axes out for a picture of width × height pixels showing the
    // world rectangle. Answers the shown flag; `scale` and `offset` receive
    // the mapping of each axis (pixels from the axis origin).
    bool Layout(double xMin, double yMin, double xMax, double yMax, int width, int height,
                double scale[2], double offset[2]);

    // Viewport origin at (originOffsetX, height + originOffsetY).
    void SetOrigin(CDC& dc) const;
    // Origin at the axis origin and a clip rectangle one pixel outside the
    // plot area.
    void ClipToPlotArea(CDC& dc) const;
    // The axes (origin at the axis origin, y upward); flags bit 0 grid
    // lines, bit 1 the closed box with ticks on all sides.
    void DrawAxes(CDC& dc, bool shown, int flags) const;
    // The tick labels (origin at the frame's lower-left corner, y upward).
    void DrawTickLabels(CDC& dc, int width, int height) const;
    // The captions (origin at the lower-left corner, y downward).
    void DrawCaptions(CDC& dc, int width, int height) const;

    // The caption text of an axis: caption, "*10{+e}" when scaled, unit.
    std::string CaptionText(int axis) const;

    // Where DrawCaptions puts an axis's caption (logical units, origin at
    // the lower-left corner, y downward): the text as drawn, the left edge
    // of its line, the top of its box (superscripts included) and the top
    // and bottom of its main line, and its width. A caption wider than the
    // picture keeps its unit and exponent and loses the end of its name
    // ("...") so that it stays inside the picture; the y caption is kept
    // inside the top edge. Empty text: the axis has no caption.
    struct CaptionPlace {
        std::string text;
        int x = 0;
        int top = 0;
        int mainTop = 0;
        int mainBottom = 0;
        int width = 0;
    };
    CaptionPlace PlaceCaption(int axis, CDC& dc, int width, int height) const;
    // The same with the caption fonts already made.
    CaptionPlace PlaceCaption(int axis, CDC& dc, FormattedTextFonts& fonts, int width,
                              int height) const;

    // ---- The steps of the layout, public for the tests ----

    // Tick choice for one axis over `length` pixels (lo, hi taken from the
    // axis): ChooseAxisTicks (base/axis_ticks.h) with ticks 12 pixels apart.
    // Lengths below 12 pixels take one step.
    static void ChooseTicks(PlotAxis& axis, int length);
    // Takes the shared power of ten out of the tick values.
    static void ScaleExponent(PlotAxis& axis);
    // Characters a tick label of the axis needs.
    static int LabelChars(const PlotAxis& axis);
    // Which ticks carry labels, with a minimum gap `gap` in pixels.
    static void ChooseLabelStep(PlotAxis& axis, int gap);
    // Decimals of the tick labels for a step: (int)(0.5 − log10 step) below
    // 1, else 0.
    static int TickPrecision(double step);
    // Widens an empty, inverted or not finite range into a usable one
    // (SanitizeAxisRange).
    static void SanitizeRange(double& lo, double& hi);

    double scaleX = 1.0;
    double scaleY = 1.0;
    PlotAxis axes[2];
    int captionAllowance[2] = {0, 0};  // bottom, top
    int width = 0;
    int height = 0;
    int originOffsetX = 0;
    int originOffsetY = 0;
    bool shown = false;
};
