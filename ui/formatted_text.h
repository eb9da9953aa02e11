#pragma once
// Formatted text: the markup that names physical quantities, and its
// renderer.
//
// Markup (single-byte characters, no escape): "{+" opens a superscript,
// "{-" a subscript, "{g" a Greek group (drawn in the "Symbol" face, where
// a, p, r, j show alpha, pi, rho, phi); "}" closes the innermost group and
// the text goes on in the mode it was opened in; "&" underlines the next
// character (an access key) in the size of the current mode. Every other
// character is text. Groups nest, but there are three lines only:
// superscript, main and subscript. A "{" followed by no code drops the
// characters up to the next "{", "}" or "&".
//
// Layout: superscripts have their top at the start y, main text at y + f,
// subscripts at y + 2f + Hn - Hs (Hn, Hs: text heights of the normal and
// small fonts); the text is Hn + 2f high. A superscript (subscript) group
// starts at the main x unless it continues the one before it; main text
// after a group starts after the widest of the three lines; a Greek group
// in main text starts at the main x as it is.
//
// Runs between markup characters may be of any length. Each rendering
// starts from a fresh layout state, and a "}" that closes no group is left
// out: the text after it is laid out as main text.
//
// The markup of physical quantities (sub- and superscripts, Greek) and its renderer
// (`CBitmapControl`, `DrawFormattedText`, `DrawAsRendered`); `formatted_controls.h` the statics,
// check boxes, radio buttons and push buttons whose captions hold it (laid out in the dialog font
// and painted with smooth glyphs, like the plain controls beside them), and `CFmtControlPools`.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win/dc.h"

// Reads from `text` at `pos`: appends ordinary characters to `run` until a
// markup character, and answers the token: '&', '{' or '}' (`pos` moves past
// it), '+', '-' or 'g' when that character stands directly after a '{'
// (`pos` moves past it), or 'E' at the end of the text.
char NextFormatToken(std::string_view text, std::size_t& pos, std::string& run);

// The six fonts of one rendering, and the line offsets.
struct FormattedTextFonts {
    CFont normal, normalUnderlined, small, smallUnderlined, greek, greekSmall;
    int normalHeight = 0;  // Hn, text-metric height, logical units
    int smallHeight = 0;   // Hs
    int offset = 3;        // f
};

// Lays the text out with its top-left corner at (x, y) (logical units of
// `dc`, whatever way its y axis points) and draws it with the fonts, in the
// context's text colour and background mode; answers the width. With
// `draw` false it only measures. The context's font and text alignment are
// as before afterwards.
int LayoutFormattedText(std::string_view text, CDC& dc, int x, int y, FormattedTextFonts& fonts,
                        bool draw = true);

// The text as it fits in `maxWidth` (measured by `widthOf`): whole when it
// fits, else cut at a character outside any markup group and ended with
// "...". A unit in parentheses at the end (" (V/m)") is kept whole and the
// name before it gives way; when not even one character of the name fits,
// the shortest cut is answered. A `maxWidth` of 0 or less keeps the text.
std::string FitFormattedText(std::string_view text, int maxWidth,
                             const std::function<int(std::string_view)>& widthOf);

class CBitmapControl {
  public:
    CBitmapControl() = default;
    virtual ~CBitmapControl() = default;
    CBitmapControl(const CBitmapControl&) = delete;
    CBitmapControl& operator=(const CBitmapControl&) = delete;

    // Renders the text into the control's monochrome bitmap (black text on
    // white), measured as `compatible` (the screen when null) and in the
    // font of `reference`'s current font when given ("MS Sans Serif" 8
    // points otherwise). Answers (0, 3, width, height + 3): the main line's
    // top is 3 pixels into the bitmap.
    CRect Render(std::string_view text, CDC* compatible = nullptr, CDC* reference = nullptr);
    // The width Render gives the text (its answer's right edge), laid out
    // in the same fonts but drawn nowhere: no bitmap is made.
    static int RenderedWidth(std::string_view text, CDC* compatible = nullptr,
                             CDC* reference = nullptr);
    // Draws the bitmap at (x, y) by the context's background mode:
    // transparent paints the text pixels in the text colour and leaves the
    // others; opaque copies the bitmap in the text and background colours;
    // any other mode draws nothing. Only the part inside the crop margins
    // is drawn.
    void Draw(CDC* dc, int x, int y);
    // The etched look of a disabled control: the text in the button
    // highlight colour one pixel down and right, then in the button shadow
    // colour. In opaque mode the context's text colour becomes the
    // highlight colour.
    void DrawDisabled(CDC* dc, int x, int y);
    // Draws the text as Render lays it out (its fonts, lines and widths) with
    // the top-left corner of Render's bitmap at (x, y), straight into `dc`
    // in its text colour and background mode, with smooth glyphs where the
    // context's surface has colours; the context's font is restored.
    // Formatted controls paint their captions this way, so that a caption
    // looks like the texts of the plain controls beside it.
    static void DrawAsRendered(std::string_view text, CDC* dc, int x, int y,
                               CDC* reference = nullptr);
    // Lays out and draws the text in `dc` with its top-left corner at
    // (x, y), in the fonts that suit the context (see the source), in its
    // text colour and background mode; the context's font is restored.
    static void DrawFormattedText(std::string_view text, CDC* dc, int x, int y,
                                  CDC* reference = nullptr);
    // The width DrawFormattedText gives the text in `dc`, drawn nowhere.
    static int FormattedTextWidth(std::string_view text, CDC* dc, CDC* reference = nullptr);

    void SetCrop(int left, int top, int right, int bottom) {
        m_crop = CRect(left, top, right, bottom);
    }

    // The last rendering (fields in the order of the record).
    CBitmap m_bitmap;
    int m_width = 0;
    int m_height = 0;
    int m_firstRender = 1;
    CRect m_crop;  // margins left, top, right, bottom

  private:
    void DrawTransparent(CDC* dc, int x, int y, COLORREF colour);
};
