/*
 * Lets the user edit a row of iteration points as a list and as a plot over the point number. The
 * list, the plot and the add window work on one RandomData, `m_data`; an action changes it first
 * and then redraws the plot and rebuilds or patches the list. `m_selection` counts from 1 and
 * names a point, or, while `m_segment` is true, the stretch from that point to the next. `m_saved`
 * holds the selected point's value from before a drag, so that the drag can be undone. OK and
 * Cancel are handed to the owner, which decides what becomes of the data.
 */
#include "study/random/frm_random.h"

#include <algorithm>
#include <cmath>

#include "platform/forms/help_topic.h"
#include "platform/forms/number_text.h"
#include "platform/message_box.h"
#include "platform/win/surface.h"

namespace {

// A COLORREF holds blue, green, red from the high byte down, so this is a pale yellow and 0xFF
// below is pure red.
constexpr COLORREF kRandomPlotBack = 0xE0FFFF;
constexpr COLORREF kRandomBlack = RGB(0, 0, 0);
constexpr COLORREF kRandomRed = 0xFF;
// The plot's box in twips. The sizes must stay in step with the edges: 800 + 3595 = 4395 and 60 +
// 2055 = 2115.
constexpr int kRandomPlotLeft = 800;
constexpr int kRandomPlotRight = 4395;
constexpr int kRandomPlotWidth = 3595;
constexpr int kRandomPlotTop = 60;
constexpr int kRandomPlotBottom = 2115;
constexpr int kRandomPlotHeight = 2055;

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RandomRound(double v) { return static_cast<int>(std::nearbyint(v)); }

std::string RandomListText(double value) { return Forms::FormatNumber(value, "0.0000e+00"); }

// The list's three small pictures: the first point, an inner one, the last.
CSurface RandomListPicture(int kind) {
    CSurface picture(16, 16);
    picture.Fill(RGB(255, 0, 255));
    const COLORREF colour = kind == 0 ? RGB(0, 128, 0) : kind == 1 ? RGB(0, 0, 0) : RGB(192, 0, 0);
    // Draws a cross with strokes two pixels wide. It covers columns 2 to 13 and rows 3 to 12,
    // which centres it in the 16 by 16 picture.
    for (int i = 3; i <= 12; ++i) {
        picture.SetPixel(i, i, colour);
        picture.SetPixel(15 - i, i, colour);
        picture.SetPixel(i + 1, i, colour);
        picture.SetPixel(14 - i, i, colour);
    }
    return picture;
}

}  // namespace

frmRandom::frmRandom(RandomEditorOwner& owner, RandomData workingCopy, std::string pluginFolder)
    : Form("Random iteration points", 6900, 6450),
      m_owner(owner),
      m_data(std::move(workingCopy)),
      m_pluginFolder(std::move(pluginFolder)) {
    // Without a close box the window is left through OK or Cancel, and both go through the owner.
    closeBox = false;
}

frmRandom::~frmRandom() {
    // The add window holds a reference to `m_data` and a callback into this form, so it must be
    // closed before they go.
    if (m_add) m_add->Unload();
}

void frmRandom::CreateControls() {
    // Selection and saved value are set together: a press of another button compares the two and
    // would otherwise put back a stray value.
    m_selection = 1;
    m_segment = false;
    m_saved = m_data.Item(1);
    Label1.Create(*this, "Iteration points", 240, 240, 3015, 255);
    lvPoints.Create(*this, 240, 480, 3015, 2775, Forms::ListView::View::kSmallIcons, true);
    m_images = std::make_unique<Forms::ImageList>(16, 16);
    for (int kind = 0; kind < 3; ++kind) m_images->Add(RandomListPicture(kind));
    lvPoints.SetSmallIcons(m_images.get());
    Label2.Create(*this, "Iteration points outline", 240, 3480, 3015, 255);
    Picture1.Create(*this, 240, 3720, 4575, 2415, kRandomPlotBack);
    // The value labels ("0.00e+00") must fit left of the axis at 800
    // twips: the desktop's face is wider than the one the plot was laid
    // out for, so it is drawn a little smaller.
    Picture1.SetFontSize(7.5);
    btnAdd.Create(*this, "Add", 3480, 360, 1215, 375);
    btnDelete.Create(*this, "Delete", 3480, 1080, 1215, 375);
    btnDivSeg.Create(*this, "Divide Segment", 3420, 2280, 1560, 375);
    btnDivide.Create(*this, "Divide All", 3420, 3000, 1560, 375);
    btnClear.Create(*this, "Clear All", 5400, 240, 1215, 375);
    btnExport.Create(*this, "Export", 5400, 1080, 1215, 375);
    btnImport.Create(*this, "Import", 5400, 1800, 1215, 375);
    btnHelp.Create(*this, "Help", 5400, 3000, 1215, 375);
    btnCancel.Create(*this, "Cancel", 5400, 3960, 1215, 375);
    btnOK.Create(*this, "OK", 5400, 4560, 1215, 375);
    btnOK.SetDefault(true);
    chkSmooth.Create(*this, "Smooth curve", 5040, 5760, 1575, 255);
    chkSmooth.SetCheck(m_data.Smooth() ? 1 : 0);
    // The two separators: an upright line and one across under it.
    lineUpright.Create(*this, 5040, 240, 15, 5040, RGB(128, 128, 128));
    lineAcross.Create(*this, 5040, 5280, 1560, 15, RGB(128, 128, 128));
    CD.filter = "CVAK custom iterator data (*.akc)|*.akc";

    lvPoints.onItemClick = [this](int) { SelectFromList(); };
    lvPoints.onKeyUp = [this](UINT) { SelectFromList(); };
    // Text that isn't a number cancels the edit, so the old label stays. After a good value only
    // the plot is redrawn, as the list already shows what was typed.
    lvPoints.onAfterLabelEdit = [this](int, const std::string& text, bool& cancel) {
        const auto value = Forms::ParseUserNumber(text);
        if (!value) {
            cancel = true;
            return;
        }
        m_data.SetItem(m_selection, *value);
        DrawPlot();
    };
    Picture1.onMouseDown = [this](int button, int, int x, int) { OnPlotMouseDown(button, x); };
    Picture1.onMouseMove = [this](int button, int, int, int y) { OnPlotMouseMove(button, y); };
    Picture1.onMouseUp = [this](int button, int, int, int) { OnPlotMouseUp(button); };
    Picture1.onDblClick = [this] { OnPlotDblClick(); };
    btnAdd.onClick = [this] { OnAdd(); };
    btnDelete.onClick = [this] { OnDelete(); };
    btnDivSeg.onClick = [this] { OnDivideSegment(); };
    // Rebuilds the whole list, since the number of points changes and each later point moves to a
    // new row.
    btnDivide.onClick = [this] {
        m_data.Divide();
        DrawPlot();
        RefreshList();
    };
    // The present range is passed back in, so clearing drops the points but keeps Min and Max. The
    // selection is reset before the redraw, because the old number may no longer exist.
    btnClear.onClick = [this] {
        m_data.Init(m_data.Min(), m_data.Max(), m_data.Min(), m_data.Max());
        m_selection = 1;
        m_segment = false;
        RefreshList();
        DrawPlot();
    };
    chkSmooth.onClick = [this] {
        m_data.SetSmooth(chkSmooth.Value() != 0);
        DrawPlot();
    };
    btnImport.onClick = [this] { OnImport(); };
    btnExport.onClick = [this] { OnExport(); };
    btnHelp.onClick = [this] {
        Forms::ShowHelpTopic(m_pluginFolder + "/../../Help/Atelion.chm::/HTML/RandomIterator.htm",
                             this);
    };
    btnOK.onClick = [this] { m_owner.ClickOK(); };
    btnCancel.onClick = [this] { m_owner.ClickCancel(); };
    // Comes last, when the controls and their handlers exist.
    RefreshList();
    DrawPlot();
}

// Point 1 lies on the left edge and point n on the right one; fractions fall between. With 5
// points, abscissa 2 gives 1/4 * 3595 + 800 = 1698.75, so 1699. At least two points are needed, or
// the division is by zero; OnDelete keeps to that.
int frmRandom::PlotX(double abscissa) const {
    return RandomRound((abscissa - 1) / (m_data.Count() - 1) * kRandomPlotWidth + kRandomPlotLeft);
}

// Twips grow downward, so Min lies at 2115 and Max at 60; the middle of the range gives 1087.5,
// rounded to 1088. Max must differ from Min.
int frmRandom::PlotY(double value) const {
    return RandomRound(kRandomPlotBottom -
                       (value - m_data.Min()) / (m_data.Max() - m_data.Min()) * kRandomPlotHeight);
}

// The inverse of PlotY without its rounding: 2115 gives Min and 60 gives Max. A y outside the box
// gives a value outside the range, so callers clamp first.
double frmRandom::ValueAt(int y) const {
    return static_cast<double>(kRandomPlotBottom - y) / kRandomPlotHeight *
               (m_data.Max() - m_data.Min()) +
           m_data.Min();
}

// Turns a horizontal position into a point or a segment: the middle half between two points means
// the segment, the outer quarters the nearer point. With 5 points, x = 2000 gives 1200 / 3595 * 4
// + 1 = 2.34, so segment 2; x = 2500 gives 2.89, so point 3.
void frmRandom::HitTest(int x, int& number, bool& segment) const {
    const int n = m_data.Count();
    // Clamping makes clicks beside the axis hit the first or last point. It also keeps results in
    // range: at d = n the fraction is 0, so no segment n and no point n + 1 can come out.
    const double d = std::clamp(static_cast<double>(x - kRandomPlotLeft) / kRandomPlotWidth * (n - 1) + 1,
                                1.0, static_cast<double>(n));
    const int whole = static_cast<int>(std::floor(d));
    const double f = d - whole;
    segment = f >= 0.25 && f < 0.75;
    number = f >= 0.75 ? whole + 1 : whole;
}

void frmRandom::DrawPlot() {
    // The plot can be asked for before its window exists; then there is nothing to draw on.
    if (Picture1.m_hWnd == nullptr) return;
    const int n = m_data.Count();
    Picture1.FillBox(0, 0, 4575, 2415, kRandomPlotBack);
    Picture1.Line(kRandomPlotLeft, kRandomPlotTop, kRandomPlotLeft, kRandomPlotBottom, kRandomBlack);
    Picture1.Line(kRandomPlotLeft, kRandomPlotBottom, kRandomPlotRight, kRandomPlotBottom, kRandomBlack);
    Picture1.SetForeColor(kRandomBlack);
    auto print = [this](int x, int y, const std::string& text) {
        Picture1.currentX = x;
        Picture1.currentY = y;
        Picture1.Print(text);
    };
    print(30, 30, Forms::FormatNumber(m_data.Max(), "0.00e+00"));
    print(30, 1955, Forms::FormatNumber(m_data.Min(), "0.00e+00"));
    // Labels of the values, never crowding each other or the Max label:
    // each keeps a text height and a little more clear of its neighbours.
    const int height = Picture1.TextHeight("0.00e+00") + 30;
    // Goes up from the Min label, so the values must come in ascending order. With a height of
    // 200, the first label needs y - 60 <= 1755, and y - 60 >= 230 to stay clear of Max.
    int last = 1955;
    for (double v : m_data.Sorted()) {
        const int y = PlotY(v);
        if (y - 60 >= 30 + height && last - height >= y - 60) {
            print(30, y - 60, Forms::FormatNumber(v, "0.00e+00"));
            last = y - 60;
        }
    }
    // Point numbers under the axis, skipping those that would overlap.
    int right = 30;
    // `right` is the end of the last number printed. A number that would start before it is left
    // out and doesn't move it, so the next one gets its chance.
    for (int i = 1; i <= n; ++i) {
        const std::string text = " " + std::to_string(i);
        const int width = Picture1.TextWidth(text);
        // The same place as PlotX gives, kept unrounded until half the text width is taken off.
        const double centre = static_cast<double>(kRandomPlotWidth) / (n - 1) * (i - 1) + kRandomPlotLeft;
        const int left = RandomRound(centre - width / 2.0);
        if (left >= right) {
            print(left, 2145, text);
            right = RandomRound(centre + width / 2.0);
        }
    }
    // Order matters: the crosses go over the curve, and the red selection goes over both.
    for (int i = 1; i < n; ++i) DrawSegment(i, kRandomBlack);
    for (int i = 1; i <= n; ++i) DrawMarker(i, kRandomBlack);
    DrawSelection(kRandomRed);
}

// Draws the curve from point `number` to the next as short lines, so that a smooth curve looks
// round. The last point starts no segment, so number n draws nothing.
void frmRandom::DrawSegment(int number, COLORREF colour) {
    const int n = m_data.Count();
    if (number < 1 || number >= n) return;
    // A piece is 5 twips wide, and 3595 / 5 = 719 of them span the axis. With 5 points a segment
    // gets 180 pieces, 900 twips against its true 898.75; rounding keeps the end within one piece
    // of the next point.
    const int pieces = RandomRound(719.0 / (n - 1) - 1) + 1;
    const double step = (n - 1) * 5.0 / kRandomPlotWidth;
    for (int j = 0; j < pieces; ++j) {
        const double x0 = number + j * step, x1 = x0 + step;
        Picture1.Line(PlotX(x0), PlotY(m_data.Ordinate(x0)), PlotX(x1), PlotY(m_data.Ordinate(x1)),
                      colour);
    }
}

void frmRandom::DrawMarker(int number, COLORREF colour) {
    if (number < 1 || number > m_data.Count()) return;
    const int x = PlotX(number), y = PlotY(m_data.Item(number));
    Picture1.Line(x - 40, y - 40, x + 40, y + 40, colour);
    Picture1.Line(x - 40, y + 40, x + 40, y - 40, colour);
}

// Called with black and then, after the change, with red, this moves the highlight without a full
// redraw. It works because unselected parts are drawn in black too.
void frmRandom::DrawSelection(COLORREF colour) {
    if (m_segment) {
        DrawSegment(m_selection, colour);
    } else {
        DrawMarker(m_selection, colour);
    }
}

void frmRandom::RefreshList() {
    if (lvPoints.m_hWnd == nullptr) return;
    lvPoints.Clear();
    const int n = m_data.Count();
    for (int i = 1; i <= n; ++i)
        lvPoints.Add(RandomListText(m_data.Item(i)), "", i == 1 ? 0 : i == n ? 2 : 1);
    // Clearing the list loses its selected row, so it is set again; rows count from 0, points from
    // 1.
    if (m_selection >= 1 && m_selection <= n) lvPoints.Select(m_selection - 1);
}

// Patches one label during a drag, where rebuilding the list at each mouse move would be wasteful.
void frmRandom::ShowValueInList(int number) {
    if (number >= 1 && number <= lvPoints.Count())
        lvPoints.SetText(number - 1, RandomListText(m_data.Item(number)));
}

// A row stands for a point, so choosing one ends a segment selection. The old highlight must be
// painted over before `m_selection` changes, or its place is lost.
void frmRandom::SelectFromList() {
    const int index = lvPoints.SelectedIndex();
    if (index < 0) return;
    DrawSelection(kRandomBlack);
    m_selection = index + 1;
    m_segment = false;
    m_saved = m_data.Item(m_selection);
    DrawSelection(kRandomRed);
}

void frmRandom::OnPlotMouseDown(int button, int x) {
    if (button == 1) {
        DrawSelection(kRandomBlack);
        HitTest(x, m_selection, m_segment);
        // Keeps the value from before a possible drag; a segment can't be dragged and has none to
        // keep.
        if (!m_segment) m_saved = m_data.Item(m_selection);
        DrawSelection(kRandomRed);
        return;
    }
    if (m_segment) {
        // Other buttons move a segment selection without drawing.
        HitTest(x, m_selection, m_segment);
        return;
    }
    // If point 3 is dragged from 0.2 to 0.7, another button pressed before the release brings 0.2
    // back. After the release `m_saved` is 0.7 itself, so there is nothing left to undo.
    if (m_data.Item(m_selection) != m_saved) {
        // Undoes a drag in progress.
        m_data.SetItem(m_selection, m_saved);
        DrawPlot();
        ShowValueInList(m_selection);
    }
}

void frmRandom::OnPlotMouseMove(int button, int y) {
    // Here `button` is a set of bits for the buttons held, so bit 1 is tested; in the press and
    // release handlers it is the number of one button.
    if ((button & 1) == 0 || m_segment) return;
    // Keeps the dragged value between Min and Max: a pointer at y = 3000 counts as 2115 and gives
    // Min.
    const int held = std::clamp(y, kRandomPlotTop, kRandomPlotBottom);
    m_data.SetItem(m_selection, ValueAt(held));
    DrawPlot();
    ShowValueInList(m_selection);
}

void frmRandom::OnPlotMouseUp(int button) {
    if (button != 1 || m_segment) return;
    // The release makes the dragged value the new saved one, which ends the chance to undo it.
    m_saved = m_data.Item(m_selection);
    DrawPlot();
    ShowValueInList(m_selection);
}

// The presses of the double click have already chosen the segment through OnPlotMouseDown. The new
// point goes in after point s with the mean of both ends; s stays selected and now names the left
// half.
void frmRandom::OnPlotDblClick() {
    if (!m_segment) return;
    const int s = m_selection;
    m_data.AddPoint((m_data.Item(s) + m_data.Item(s + 1)) / 2, s);
    DrawPlot();
    RefreshList();
}

void frmRandom::OnAdd() {
    // An add window that is still open is brought up again, not replaced, so what was typed in it
    // stays.
    if (m_add && m_add->IsLoaded()) {
        m_add->Show(this);
        return;
    }
    // The window writes straight into `m_data`; the callback is how this form learns that it must
    // redraw.
    m_add = std::make_unique<frmAdd>(m_data, [this] {
        DrawPlot();
        RefreshList();
    });
    m_add->Show(this);
}

void frmRandom::OnDelete() {
    // At least two points must remain, since the plot divides by the count less one.
    if (m_data.Count() < 3) return;
    m_data.DelPoint(m_selection);
    // Deleting point 5 of 5 moves the selection to 4, so it still names an existing point.
    if (m_selection > m_data.Count()) m_selection = m_data.Count();
    DrawPlot();
    RefreshList();
}

// Works for a selected point too, taking the segment to its right. The last point has none, so the
// one to its left is split: with 5 points and s = 5, the mean of 4 and 5 goes in after 4.
void frmRandom::OnDivideSegment() {
    const int s = m_selection;
    const int n = m_data.Count();
    if (s <= 0) return;
    if (s < n) {
        m_data.AddPoint((m_data.Item(s) + m_data.Item(s + 1)) / 2, s);
    } else {
        m_data.AddPoint((m_data.Item(n - 1) + m_data.Item(n)) / 2, n - 1);
    }
    DrawPlot();
    RefreshList();
    DrawSelection(kRandomRed);
}

void frmRandom::OnImport() {
    CD.fileName.clear();
    CD.dialogTitle = "Import 'Random' Iterator data";
    CD.flags = Forms::cdlOFNFileMustExist;
    if (!CD.ShowOpen()) return;
    std::string error;
    bool notRandom = false;
    if (!RandomExchangeFile::ReadPoints(CD.fileName, m_data, &error, &notRandom)) {
        // A text of another iterator changes nothing, as before.
        if (!notRandom) ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The file may hold fewer points than before, so the selection is pulled back before anything
    // is drawn. The check box is set as well, because the smooth setting is read from the data.
    if (m_selection > m_data.Count()) m_selection = m_data.Count();
    chkSmooth.SetCheck(m_data.Smooth() ? 1 : 0);
    DrawPlot();
    RefreshList();
}

void frmRandom::OnExport() {
    // The text is taken before the dialog opens, so the file holds the points as they were at the
    // click.
    const std::string text = m_data.Save();
    CD.fileName.clear();
    CD.dialogTitle = "Export 'Random' Iterator data";
    CD.flags = Forms::cdlOFNOverwritePrompt;
    if (!CD.ShowSave()) return;
    std::string error;
    if (!RandomExchangeFile::Write(CD.fileName, text, &error))
        ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
}

// ---- frmAdd ----

frmAdd::frmAdd(RandomData& data, std::function<void()> added)
    : Form("Add iteration point", 5535, 1800), m_data(data), m_added(std::move(added)) {}

void frmAdd::CreateControls() {
    const int n = m_data.Count();
    // The captions start left of the design's 600 twips: the desktop's
    // dialog font is wider than the one the design was measured in, and
    // the captions must not wrap or run under the fields.
    lblNumberCaption.Create(*this, "Iteration number:", 300, 240, 1800, 255);
    lblPointCaption.Create(*this, "Iteration point:", 300, 1080, 1800, 255);
    edNumber.Create(*this, "", 2160, 200, 900, 315);
    udNumber.Create(*this, 3060, 195, 255, 330, &edNumber);
    // One more than the count is allowed, which means adding after the last point.
    udNumber.SetRange(1, n + 1);
    edPoint.Create(*this, "", 2160, 1040, 1095, 315);
    lblPrev.Create(*this, "", 2205, 760, 1500, 255);
    lblNext.Create(*this, "", 2205, 1400, 1500, 255);
    btnOK.Create(*this, "OK", 4080, 240, 1215, 375);
    btnCancel.Create(*this, "Cancel", 4080, 840, 1215, 375);
    btnOK.SetDefault(true);
    btnCancel.SetCancel(true);
    // Attached before the number field gets its first text below, so that a change raised by that
    // text finds its handler.
    edNumber.onChange = [this] { OnNumberChange(); };
    // Sends the focus back until the field holds a number.
    edNumber.onLostFocus = [this] {
        if (!Forms::IsNumeric(edNumber.Text())) edNumber.SetFocus();
    };
    btnOK.onClick = [this] { OnOK(); };
    btnCancel.onClick = [this] { Unload(); };
    // The proposal to start with: after the last point.
    edNumber.SetText(std::to_string(n + 1));
}

// Shows the neighbours of the chosen place and proposes a value for it. A text that is no number
// or out of range leaves the earlier proposal standing, so half-typed input does no harm.
void frmAdd::OnNumberChange() {
    const auto number = Forms::ParseUserNumber(edNumber.Text());
    if (!number) return;
    const int n = m_data.Count();
    const double b = std::floor(*number);
    if (b < 1 || b > n + 1) return;
    // `at` is the number the new point will have, so its neighbours are today's points at - 1 and
    // at. With 4 points, 3 proposes the mean of points 2 and 3, 1 proposes Min, and 5 proposes
    // Max.
    const int at = static_cast<int>(b);
    lblPrev.SetCaption(at == 1 ? "" : RandomListText(m_data.Item(at - 1)));
    lblNext.SetCaption(at == n + 1 ? "" : RandomListText(m_data.Item(at)));
    const double proposal = at == 1       ? m_data.Min()
                            : at == n + 1 ? m_data.Max()
                                          : (m_data.Item(at - 1) + m_data.Item(at)) / 2;
    edPoint.SetText(RandomListText(proposal));
}

void frmAdd::OnOK() {
    const auto value = Forms::ParseUserNumber(edPoint.Text());
    // Without a valid value the window stays open and nothing is added.
    if (!value) return;
    const int n = m_data.Count();
    // A number field without a number appends, as one out of range does.
    const auto number = Forms::ParseUserNumber(edNumber.Text());
    const double b = number ? std::floor(*number) : -1;
    // AddPoint wants the point to insert after, one less than the new number: 3 becomes 2, and 1
    // becomes 0, the front. -1 asks it to append.
    const int after = b >= 1 && b <= n + 1 ? static_cast<int>(b) - 1 : -1;
    m_data.AddPoint(*value, after);
    // The window closes first, then the owner redraws with the new point in place. The form object
    // itself lives on in the owner's `m_add`, so the callback can still be called.
    Unload();
    if (m_added) m_added();
}
