/*
 * Lays out and draws one line of text with markup for superscripts, subscripts and Greek letters,
 * straight into a context or through a one-bit bitmap. NextFormatToken splits the text, Walker
 * moves three pens over it, and LayoutFormattedText runs a Walker either to measure or to draw, by
 * the same path. The bitmap route measures first, renders black on white, and gives the bits their
 * colour only when they are drawn. The fonts are made anew for each layout request and have to
 * outlive the walk. FitFormattedText works on the markup itself and shortens it between groups.
 */
#include "ui/formatted_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/wnd.h"

// Moves pos past the token it answers and appends the text before that token to run, which the
// callers clear first. Calls over "H{-2}O" give '{' with run H, '-' with none, '}' with run 2, and
// 'E' with run O.
char NextFormatToken(std::string_view text, std::size_t& pos, std::string& run) {
    // A code counts only directly after "{", so a plus sign elsewhere is ordinary text. Testing
    // pos > 0 keeps text[pos - 1] in range.
    if (pos < text.size() && pos > 0 && text[pos - 1] == '{') {
        const char code = text[pos];
        if (code == '+' || code == '-' || code == 'g') {
            ++pos;
            return code;
        }
    }
    while (pos < text.size()) {
        const char c = text[pos];
        if (c == '&' || c == '{' || c == '}') {
            ++pos;
            return c;
        }
        run += c;
        ++pos;
    }
    return 'E';
}

namespace {

// Indexes into m_lineTop, from top to bottom. The modes in Walk count differently: 0 is main text,
// 1 superscript, 2 subscript.
enum Line { kSuper = 0, kMain = 1, kSub = 2 };

// The token that stands for a mode: main text, superscript, subscript.
char CodeOf(int mode) { return mode == 1 ? '+' : (mode == 2 ? '-' : ' '); }

// One walk over one text (the layout state lives here, fresh for each
// rendering).
class Walker {
  public:
    // Fixes the tops of the three lines. With offset 3 and font heights 13 and 11 they are y, y +
    // 3 and y + 8, so the subscript ends at y + 19, the main font's height plus twice the offset.
    Walker(std::string_view text, CDC& dc, int x, int y, FormattedTextFonts& fonts, bool draw)
        : m_text(text), m_dc(dc), m_x(x), m_fonts(fonts), m_draw(draw) {
        // Lines go down the page: down is decreasing logical y when the
        // context's y axis points up.
        POINT probe[2] = {{0, 0}, {0, 100}};
        dc.LPtoDP(probe, 2);
        const int down = probe[1].y < probe[0].y ? -1 : 1;
        const int f = fonts.offset;
        m_lineTop[kSuper] = y;
        m_lineTop[kMain] = y + down * f;
        m_lineTop[kSub] = y + down * (2 * f + fonts.normalHeight - fonts.smallHeight);
    }

    int Run() {
        m_token = ' ';
        for (;;) {
            Walk(0);
            // A '}' that closed no group ended the outermost walk early:
            // the text goes on.
            if (m_token == 'E') break;
        }
        return Widest();
    }

  private:
    // Main text goes on to the right of whichever line reaches furthest; the same value is the
    // final width.
    int Widest() const { return std::max({m_mainX, m_superX, m_subX}); }
    bool AtEnd() const { return m_pos >= m_text.size(); }

    void ReadRun() {
        m_run.clear();
        m_token = NextFormatToken(m_text, m_pos, m_run);
    }

    // Draws `s` in `font` at `x` on a line; answers its width.
    int Put(CFont& font, const std::string& s, int x, Line line) {
        if (s.empty()) return 0;
        m_dc.SelectObject(&font);
        // Measured whether or not it is drawn, so both passes reach the same positions. The pens
        // count from 0, and m_x is added only at output.
        const int width = m_dc.GetTextExtent(s).cx;
        if (m_draw) m_dc.TextOut(m_x + x, m_lineTop[line], s);
        return width;
    }

    // The character after an access-key mark, underlined (a whole UTF-8
    // sequence).
    int PutUnderlined(CFont& font, int x, Line line) {
        if (AtEnd()) return 0;
        // Continuation bytes have the form 10xxxxxx. For a two-byte character the scan stops at
        // m_pos + 2, so the character is not cut in half.
        std::size_t end = m_pos + 1;
        while (end < m_text.size() && (static_cast<unsigned char>(m_text[end]) & 0xC0) == 0x80)
            ++end;
        const std::string c(m_text.substr(m_pos, end - m_pos));
        m_pos = end;
        return Put(font, c, x, line);
    }

    // Handles tokens until the group it was called for closes or the text ends. mode is the line
    // being written, startMode the line to return to afterwards. In "H{-2}O" the outer walk draws
    // H, an inner one sets the 2 from H's right edge on the lower line, and the outer one puts O
    // after the 2.
    void Walk(int startMode) {
        int mode = startMode;
        for (;;) {
            switch (m_token) {
                case '+': {
                    mode = 1;
                    // Lets a subscript that follows start at the main pen too, so the two stand
                    // one above the other behind the same letter.
                    m_subRestart = true;
                    // The first superscript after main text starts at the main pen; a run that
                    // continues it, as after an access-key mark, goes on from m_superX.
                    if (m_superRestart) m_superX = m_mainX;
                    if (m_underlineNext) {
                        m_superX += PutUnderlined(m_fonts.smallUnderlined, m_superX, kSuper);
                        m_underlineNext = false;
                    }
                    ReadRun();
                    m_superX += Put(m_fonts.small, m_run, m_superX, kSuper);
                    m_superRestart = false;
                    break;
                }
                case '-': {
                    mode = 2;
                    m_superRestart = true;
                    if (m_subRestart) m_subX = m_mainX;
                    if (m_underlineNext) {
                        m_subX += PutUnderlined(m_fonts.smallUnderlined, m_subX, kSub);
                        m_underlineNext = false;
                    }
                    ReadRun();
                    m_subX += Put(m_fonts.small, m_run, m_subX, kSub);
                    m_subRestart = false;
                    break;
                }
                case 'g':
                    ReadRun();
                    // Greek text goes on the line of the current mode and leaves the mode alone,
                    // so text after a Greek group inside a superscript is superscript again.
                    if (mode == 1)
                        m_superX += Put(m_fonts.greekSmall, m_run, m_superX, kSuper);
                    else if (mode == 2)
                        m_subX += Put(m_fonts.greekSmall, m_run, m_subX, kSub);
                    else
                        m_mainX += Put(m_fonts.greek, m_run, m_mainX, kMain);
                    break;
                case '&':
                    // The mark itself draws nothing. The token of the current mode leads back to
                    // the branch that underlines the next character on the right line.
                    m_token = CodeOf(mode);
                    m_underlineNext = true;
                    break;
                case '{':
                    m_run.clear();
                    m_token = NextFormatToken(m_text, m_pos, m_run);
                    // The inner walk returns with m_token already set to what follows its "}", so
                    // the loop goes on without reading.
                    Walk(mode);
                    break;
                case '}':
                    if (AtEnd()) {
                        m_token = 'E';
                    } else if (const char c = m_text[m_pos]; c == '&' || c == '{' || c == '}') {
                        // A token right after "}" is taken at once. In "x{+2}{-i}" this bypasses
                        // the main-text branch, which would move the main pen past the 2 and put
                        // the i beside it instead of below it.
                        ++m_pos;
                        m_token = c;
                    } else {
                        m_token = CodeOf(startMode);
                    }
                    return;
                case 'E':
                    return;
                default:  // main text
                    mode = 0;
                    m_superRestart = m_subRestart = true;
                    // Reached with nothing left to read by an empty text or a final "&"; the end
                    // token stops the walk.
                    if (AtEnd()) {
                        m_token = 'E';
                        break;
                    }
                    // If a superscript reaches 5 and a subscript 7 beyond the main pen, the main
                    // text goes on 7 further right.
                    m_mainX = Widest();
                    if (m_underlineNext) {
                        m_mainX += PutUnderlined(m_fonts.normalUnderlined, m_mainX, kMain);
                        m_underlineNext = false;
                    }
                    ReadRun();
                    m_mainX += Put(m_fonts.normal, m_run, m_mainX, kMain);
                    break;
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    CDC& m_dc;
    int m_x;
    int m_lineTop[3] = {};
    FormattedTextFonts& m_fonts;
    bool m_draw;
    // The token still to be handled. Nested walks share it, and through it an inner walk tells the
    // outer one how to go on.
    char m_token = ' ';
    std::string m_run;
    // The pens: the right edge reached on each line, counted from m_x.
    int m_mainX = 0, m_superX = 0, m_subX = 0;
    // The restart flags say that the next small run begins at the main pen. m_underlineNext
    // carries an access-key mark to the next character written by a '+', '-' or main-text token.
    bool m_superRestart = true, m_subRestart = true, m_underlineNext = false;
};

BYTE SystemCharset() {
    static const BYTE charset = [] {
        const CGdiObject* system = GetStockObject(SYSTEM_FONT);
        return system != nullptr ? static_cast<const CFont*>(system)->Value().lfCharSet
                                 : ANSI_CHARSET;
    }();
    return charset;
}

// The record every font of the renderer is made from.
LOGFONT FontRecord(const char* face, LONG height, const LOGFONT* reference, bool underline) {
    LOGFONT lf;
    // Stops at LF_FACESIZE - 1 characters, which leaves room for the terminator.
    const std::size_t length = strnlen(face, LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, face, length);
    lf.lfFaceName[length] = '\0';
    lf.lfHeight = height;
    lf.lfWeight = reference != nullptr ? reference->lfWeight : FW_NORMAL;
    lf.lfItalic = reference != nullptr ? reference->lfItalic : 0;
    lf.lfStrikeOut = reference != nullptr ? reference->lfStrikeOut : 0;
    // Left to the caller and not copied from the reference, because the underline marks an access
    // key.
    lf.lfUnderline = underline ? 1 : 0;
    lf.lfCharSet = SystemCharset();
    lf.lfOutPrecision = OUT_STROKE_PRECIS;
    return lf;
}

void Make(CFont& font, const LOGFONT& lf) {
    font.DeleteObject();
    font.CreateFontIndirect(&lf);
}

int TextHeight(CDC& dc, CFont& font) {
    CFont* old = dc.SelectObject(&font);
    TEXTMETRIC tm;
    dc.GetTextMetrics(&tm);
    // The font being measured is deselected again, so the caller may replace or free it.
    if (old != nullptr) dc.SelectObject(old);
    return tm.tmHeight;
}

// "Small Fonts" is 9 pixels high on screens up to 108 pixels per inch, 11
// above.
LONG SmallHeight(int dpiY, int limit) { return dpiY <= limit ? -9 : -11; }

}  // namespace

// Answers the furthest pen, counted from x. The callers' fonts are locals, so the old font is
// selected again before they are destroyed. Lines are placed by their tops, hence TA_TOP; colours
// and background mode are taken from dc as the caller set them.
int LayoutFormattedText(std::string_view text, CDC& dc, int x, int y, FormattedTextFonts& fonts,
                        bool draw) {
    CFont* oldFont = dc.GetCurrentFont();
    const UINT oldAlign = dc.SetTextAlign(TA_LEFT | TA_TOP);
    const int width = Walker(text, dc, x, y, fonts, draw).Run();
    dc.SetTextAlign(oldAlign);
    if (oldFont != nullptr) dc.SelectObject(oldFont);
    return width;
}

// ---------------------------------------------------------------------------
// CBitmapControl

namespace {

// The six fonts of Render, measured in `memory`.
void MakeRenderFonts(FormattedTextFonts& fonts, CDC& memory, CDC* reference) {
    const int dpiY = memory.GetDeviceCaps(LOGPIXELSY);
    LOGFONT ref;
    const LOGFONT* referenceFont = nullptr;
    LOGFONT normal = FontRecord("MS Sans Serif", 80, nullptr, false);
    if (reference != nullptr) {
        ref = reference->GetCurrentFontValue();
        referenceFont = &ref;
        normal = FontRecord(ref.lfFaceName, 0, &ref, false);
        // Turns pixels into tenths of a point: -12 at 96 pixels per inch gives 12 * 720 / 96 = 90,
        // which is 12 pixels again at that resolution. The sign is dropped, and the lower bound of
        // 1 avoids a division by zero.
        normal.lfHeight = static_cast<LONG>(std::abs(ref.lfHeight) * 10L * 72 / std::max(1, dpiY));
    }
    // Point fonts: the height in tenths of a point becomes pixels of the
    // memory context.
    fonts.normal.CreatePointFontIndirect(&normal, &memory);
    LOGFONT underlined = normal;
    underlined.lfUnderline = 1;
    fonts.normalUnderlined.CreatePointFontIndirect(&underlined, &memory);
    const LONG small = SmallHeight(dpiY, 108);
    Make(fonts.small, FontRecord("Small Fonts", small, referenceFont, false));
    Make(fonts.smallUnderlined, FontRecord("Small Fonts", small, referenceFont, true));
    fonts.normalHeight = TextHeight(memory, fonts.normal);
    fonts.smallHeight = TextHeight(memory, fonts.small);
    // Uses the height measured just above, so it cannot be made earlier; being positive, it asks
    // for a Symbol cell as tall as the normal font's.
    Make(fonts.greek, FontRecord("Symbol", fonts.normalHeight, referenceFont, false));
    Make(fonts.greekSmall, FontRecord("Symbol", small, referenceFont, false));
    // The 6 extra rows and the top of 3 in Render rest on this value.
    fonts.offset = 3;
}

}  // namespace

// Walks the text twice, since the bitmap needs its size before anything can be drawn into it. An
// empty text has width 0 and makes no bitmap, yet the answer still has the full height.
CRect CBitmapControl::Render(std::string_view text, CDC* compatible, CDC* reference) {
    CDC memory;
    memory.CreateCompatibleDC(compatible);
    FormattedTextFonts fonts;
    MakeRenderFonts(fonts, memory, reference);

    const int width = LayoutFormattedText(text, memory, 0, 0, fonts, false);
    if (m_firstRender == 0) m_bitmap.DeleteObject();
    m_width = width;
    m_height = fonts.normalHeight + 6;
    if (m_width > 0 && m_bitmap.CreateBitmap(m_width, m_height, 1, 1)) {
        CBitmap* old = memory.SelectObject(&m_bitmap);
        // The bits of a new bitmap are undefined, so they are all set to white first. Black
        // letters then become the 0 bits that the draw methods colour.
        memory.PatBlt(0, 0, m_width, m_height, WHITENESS);
        memory.SetBkMode(TRANSPARENT);
        memory.SetTextColor(RGB(0, 0, 0));
        LayoutFormattedText(text, memory, 0, 0, fonts, true);
        // A bitmap can be selected into only one context at a time, so it is released here for the
        // draw methods.
        memory.SelectObject(old);
    }
    m_firstRender = 0;
    return CRect(0, 3, m_width, m_height + 3);
}

// The measuring pass of Render alone: the same fonts give the same width, and no bitmap is made.
int CBitmapControl::RenderedWidth(std::string_view text, CDC* compatible, CDC* reference) {
    CDC memory;
    memory.CreateCompatibleDC(compatible);
    FormattedTextFonts fonts;
    MakeRenderFonts(fonts, memory, reference);
    return LayoutFormattedText(text, memory, 0, 0, fonts, false);
}

void CBitmapControl::DrawAsRendered(std::string_view text, CDC* dc, int x, int y, CDC* reference) {
    if (dc == nullptr) return;
    // The fonts of Render, measured where Render measures them (a memory
    // context of the screen), so the caption fills exactly what Render
    // measured.
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    FormattedTextFonts fonts;
    MakeRenderFonts(fonts, memory, reference);
    LayoutFormattedText(text, *dc, x, y, fonts, true);
}

void CBitmapControl::DrawTransparent(CDC* dc, int x, int y, COLORREF colour) {
    // The crop trims the edges without moving the text, because the target below is shifted by the
    // same left and top.
    const int w = m_width - m_crop.left - m_crop.right, h = m_height - m_crop.top - m_crop.bottom;
    if (dc == nullptr || m_bitmap.GetSurface() == nullptr || w <= 0 || h <= 0) return;
    CDC mono;
    mono.CreateCompatibleDC(dc);
    CBitmap* oldMono = mono.SelectObject(&m_bitmap);
    // The text pixels cleared: black text ANDs to black, white leaves the
    // target as it is.
    const COLORREF oldText = dc->SetTextColor(RGB(0, 0, 0));
    const COLORREF oldBk = dc->SetBkColor(RGB(255, 255, 255));
    dc->BitBlt(x + m_crop.left, y + m_crop.top, w, h, &mono, m_crop.left, m_crop.top, SRCAND);
    // The text in its colour on black, ORed into the cleared pixels.
    CDC coloured;
    coloured.CreateCompatibleDC(dc);
    CBitmap image;
    image.CreateBitmap(w, h, 1, 32);
    CBitmap* oldImage = coloured.SelectObject(&image);
    // In a copy from a one-bit bitmap, 0 bits take the target's text colour and 1 bits its
    // background colour. On a target of C0C0C0 a letter pixel has become 0 and now takes the
    // colour; any other pixel stays C0C0C0 through both steps.
    coloured.SetTextColor(colour);
    coloured.SetBkColor(RGB(0, 0, 0));
    coloured.BitBlt(0, 0, w, h, &mono, m_crop.left, m_crop.top, SRCCOPY);
    dc->BitBlt(x + m_crop.left, y + m_crop.top, w, h, &coloured, 0, 0, SRCPAINT);
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBk);
    // Both bitmaps leave their contexts: image is destroyed before coloured is, and m_bitmap has
    // to be free for the next draw.
    coloured.SelectObject(oldImage);
    mono.SelectObject(oldMono);
}

void CBitmapControl::Draw(CDC* dc, int x, int y) {
    if (dc == nullptr || m_bitmap.GetSurface() == nullptr) return;
    const int mode = dc->GetBkMode();
    // The context's background mode picks the method: transparent keeps what lies beneath, opaque
    // copies letters and background together, and any other mode draws nothing.
    if (mode == TRANSPARENT) {
        DrawTransparent(dc, x, y, dc->GetTextColor());
        return;
    }
    if (mode != OPAQUE) return;
    const int w = m_width - m_crop.left - m_crop.right, h = m_height - m_crop.top - m_crop.bottom;
    if (w <= 0 || h <= 0) return;
    CDC mono;
    mono.CreateCompatibleDC(dc);
    CBitmap* old = mono.SelectObject(&m_bitmap);
    dc->BitBlt(x + m_crop.left, y + m_crop.top, w, h, &mono, m_crop.left, m_crop.top, SRCCOPY);
    mono.SelectObject(old);
}

void CBitmapControl::DrawDisabled(CDC* dc, int x, int y) {
    if (dc == nullptr) return;
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const int mode = dc->GetBkMode();
    if (mode == TRANSPARENT) {
        DrawTransparent(dc, x + 1, y + 1, highlight);
        DrawTransparent(dc, x, y, shadow);
    } else if (mode == OPAQUE) {
        // Opaque drawing takes its colour from the context, so the highlight is set there. The
        // shadow is drawn transparently in both branches, as an opaque copy would cover the
        // highlight.
        dc->SetTextColor(highlight);
        Draw(dc, x + 1, y + 1);
        DrawTransparent(dc, x, y, shadow);
    }
}

namespace {

// The fonts DrawFormattedText lays a text out in for `dc`.
void MakeContextFonts(FormattedTextFonts& fonts, CDC* dc, CDC* reference) {
    LOGFONT ref;
    const LOGFONT* referenceFont = nullptr;
    if (reference != nullptr) {
        ref = reference->GetCurrentFontValue();
        referenceFont = &ref;
    }
    const int dpiY = dc->GetDeviceCaps(LOGPIXELSY);
    LONG normalHeight = 0, smallHeight = 0;
    const char* normalFace = "MS Sans Serif";
    const char* smallFace = "Small Fonts";
    if (dc->IsPrinting()) {
        // Printers: Arial at the height of the context's own font, and
        // three quarters of it for the small lines.
        TEXTMETRIC tm;
        dc->GetTextMetrics(&tm);
        normalFace = smallFace = "Arial";
        normalHeight = tm.tmHeight;
        // A font 100 high gives small lines of 75.
        smallHeight = 3 * tm.tmHeight / 4;
    } else {
        smallHeight = SmallHeight(dpiY, 108);
        if (referenceFont != nullptr) {
            normalFace = ref.lfFaceName;
            normalHeight = ref.lfHeight;
        } else {
            // 8 points in pixels: at 96 pixels per inch 10.67 rounds to 11, so the height asked
            // for is -11.
            normalHeight = -static_cast<LONG>(std::lround(8.0 * dpiY / 72.0));
        }
    }
    Make(fonts.normal, FontRecord(normalFace, normalHeight, referenceFont, false));
    Make(fonts.normalUnderlined, FontRecord(normalFace, normalHeight, referenceFont, true));
    Make(fonts.small, FontRecord(smallFace, smallHeight, referenceFont, false));
    Make(fonts.smallUnderlined, FontRecord(smallFace, smallHeight, referenceFont, true));
    Make(fonts.greek, FontRecord("Symbol", normalHeight, referenceFont, false));
    Make(fonts.greekSmall, FontRecord("Symbol", smallHeight, referenceFont, false));
    fonts.normalHeight = TextHeight(*dc, fonts.normal);
    fonts.smallHeight = TextHeight(*dc, fonts.small);
    // Large printer fonts keep their lines apart by a third of the height.
    fonts.offset = fonts.smallHeight > 14 ? fonts.normalHeight / 3 : 3;
}

}  // namespace

void CBitmapControl::DrawFormattedText(std::string_view text, CDC* dc, int x, int y,
                                       CDC* reference) {
    if (dc == nullptr) return;
    FormattedTextFonts fonts;
    MakeContextFonts(fonts, dc, reference);
    LayoutFormattedText(text, *dc, x, y, fonts, true);
}

int CBitmapControl::FormattedTextWidth(std::string_view text, CDC* dc, CDC* reference) {
    if (dc == nullptr) return 0;
    FormattedTextFonts fonts;
    MakeContextFonts(fonts, dc, reference);
    // The same fonts and the same walk as DrawFormattedText, so this is the width the text takes
    // up there.
    return LayoutFormattedText(text, *dc, 0, 0, fonts, false);
}

std::string FitFormattedText(std::string_view text, int maxWidth,
                             const std::function<int(std::string_view)>& widthOf) {
    // A limit of zero or less means no limit; a text that fits comes back unchanged.
    if (maxWidth <= 0 || widthOf(text) <= maxWidth) return std::string(text);
    std::string_view name = text, unit;
    // Splits off a closing unit so that only the name is shortened: "Salt content (mol/l)" gives
    // the unit " (mol/l)" with its leading blank. If the last " (" opens the text, all of it
    // counts as the name.
    if (text.size() > 3 && text.back() == ')') {
        const std::size_t open = text.rfind(" (");
        if (open != std::string_view::npos && open > 0) {
            name = text.substr(0, open);
            unit = text.substr(open);
        }
    }
    // Where the name may be cut: before a character that starts outside
    // every markup group (never inside a UTF-8 sequence or a "{...}").
    std::vector<std::size_t> cuts;
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // In "H{-2}O" the cuts are 1 and 5, before the "{" and before the O. Index 0 is left out,
        // as it would leave nothing of the name.
        if (i > 0 && depth == 0 && (c & 0xC0) != 0x80) cuts.push_back(i);
        if (c == '{') ++depth;
        if (c == '}' && depth > 0) --depth;
    }
    const auto shortened = [&](std::size_t cut) {
        std::string head(name.substr(0, cut));
        while (!head.empty() && (head.back() == ' ' || head.back() == ',')) head.pop_back();
        return head + "..." + std::string(unit);
    };
    // With no place to cut, as in a name of one character, the whole name gets the dots, whatever
    // the width.
    if (cuts.empty()) return shortened(name.size());
    // The widths grow with the cut: the longest that fits, by halving.
    std::size_t lo = 0, hi = cuts.size();
    // lo is the best cut so far, hi the nearest one known to be too wide, or the end. With five
    // cuts of which three fit, 2 is tried and fits, 3 does not, and cuts[2] is used. Cut 0 is not
    // tried, so it is the answer even when nothing fits.
    while (lo + 1 < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (widthOf(shortened(cuts[mid])) <= maxWidth)
            lo = mid;
        else
            hi = mid;
    }
    return shortened(cuts[lo]);
}
