/*
 * Shows the field values at one point as a tree chapter and lets the user retype that point. A
 * picked or typed point goes through SetPoint, which evaluates it first and only then stores it
 * and writes coordinates and quantities into the items. Item keys tie it together: the negative
 * coordinate keys are handled by name, small non-negative keys index the value array, and large
 * ones are resource ids. The point is stored in metres and converted on each use with the
 * document's current length unit.
 */
#include "post/views/local_values_chapter.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "base/geometry.h"
#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/win_app.h"
#include "post/point_location.h"
#include "post/quantities.h"
#include "post/show_doc.h"
#include "post/views/field_view.h"
#include "post/views/values_wnd.h"

namespace ShowSpace {

namespace {

using namespace ValuesKey;
namespace Img = ValuesImage;

// A text without a newline is returned whole, because substr accepts npos as its length.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Relies on the four coordinate keys being consecutive, with kX lowest and kAngle highest.
bool IsCoordinateKey(int key) { return key >= kX && key <= kAngle; }

// A text of blanks only gives an empty string. The cast to unsigned char is needed because isspace
// is undefined for negative char values.
std::string TrimBlanks(const std::string& text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t start = 0, end = text.size();
    while (start < end && blank(text[start])) ++start;
    while (end > start && blank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// A text read the way scanf reads "%f": blanks, then a number (sign,
// digits, point, exponent). Moves `pos` past it; false when there is none.
bool ReadNumber(const std::string& text, std::size_t& pos, double& value) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    // The sign is read by hand because from_chars does not accept a leading plus.
    std::size_t start = pos;
    bool negative = false;
    if (start < text.size() && (text[start] == '+' || text[start] == '-')) {
        negative = text[start] == '-';
        ++start;
    }
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    double v = 0.0;
    // from_chars ignores the locale and takes only a point as decimal mark, so "1,5" stops after
    // the 1 and the comma is left to serve as a separator.
    const auto [end, error] = std::from_chars(first, last, v, std::chars_format::general);
    if (error != std::errc() || end == first) return false;
    value = negative ? -v : v;
    pos = static_cast<std::size_t>(end - text.data());
    return true;
}

// A text read the way scanf reads " %c": blanks, then one character.
bool ReadCharacter(const std::string& text, std::size_t& pos) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    // Failure means that only blanks were left, which is how ParseCoordinates tests for the end of
    // the text.
    if (pos >= text.size()) return false;
    ++pos;
    return true;
}

}  // namespace

// Only the root exists at first; SetPoint adds the other items through Refresh when it finds the
// chapter not open.
void CLocalValuesChapter::Init() { AddItem(0, kLocalRoot, Img::kPoint); }

// Rebuilds the items but writes no values into them; that is left to SetPoint or Reevaluate. The
// layout depends on the document's field kind, problem kind and offered quantities, so a change in
// these needs a new Refresh.
void CLocalValuesChapter::Refresh() {
    Clear();
    ShowDoc* doc = GetDoc();
    if (doc == nullptr) return;
    m_pWnd->RememberDisplay(doc->GetCoordinatesMode(), doc->GetLengthUnit());

    CValuesItem* group = AddItem(1, kCoordinatesGroup, Img::kGroupClosed, Img::kGroupOpen);
    AddItem(2, kX, Img::kFirstComponent);
    AddItem(2, kY, Img::kSecondComponent);
    AddItem(2, kRadius, Img::kVectorClosed);
    AddItem(2, kAngle, Img::kAngle);
    Expand(group, true);

    AddItem(1, 0, Img::kValue);
    group = AddItem(1, 1, Img::kVectorClosed, Img::kVectorOpen);
    AddItem(2, 2, Img::kFirstComponent);
    AddItem(2, 3, Img::kSecondComponent);
    Expand(group, true);

    if (doc->GetFieldKind() == 0) {
        AddItem(1, kGradientGroup, Img::kGradient);
        for (int key = 9; key <= 13; ++key) AddItem(2, key, Img::kValue);
    }

    group = AddItem(1, 4, Img::kVectorClosed, Img::kVectorOpen);
    AddItem(2, 5, Img::kFirstComponent);
    AddItem(2, 6, Img::kSecondComponent);
    Expand(group, true);

    // Bit n of the mask stands for quantity n, so item 8 appears only when the bit with value 256
    // is set.
    if ((doc->OfferedQuantityMask() & (1u << 8)) != 0) AddItem(1, 8, Img::kValue);

    if (doc->GetProblemKind() == 7) {
        group = AddItem(1, 14, Img::kGroupClosed, Img::kGroupOpen);
        AddItem(2, 16, Img::kValue);
        AddItem(2, 15, Img::kValue);
        Expand(group, true);
        AddItem(1, 17, Img::kValue);
        AddItem(1, 18, Img::kValue);
    }
    AddItem(1, 7, Img::kValue);
}

void CLocalValuesChapter::FormatItem(CValuesItem& item) {
    const int key = item.GetKey();
    ShowDoc* doc = GetDoc();
    // Keys this large are themselves string ids. The other three texts are cleared, so such an
    // item shows its name alone.
    if (key >= kFirstResourceKey) {
        item.m_strName = LoadResString(static_cast<unsigned>(key));
        item.m_strQualifier.clear();
        item.m_strUnit.clear();
        item.m_strComment.clear();
    } else if (IsCoordinateKey(key) && doc != nullptr) {
        const bool polar = key == kRadius || key == kAngle;
        const int symmetry = doc->IsAxisymmetric() ? 1 : 0;
        // Two texts serve four items: x and radius share the first, y and angle the second, and
        // the axis names put in for `polar` tell them apart.
        const unsigned symbolId = key == kX || key == kRadius ? 35038u : 35039u;
        item.m_strName.clear();
        item.m_strQualifier =
            SubstituteAxisNames(LoadResString(symbolId), symmetry, polar, doc->GetLengthUnit());
        // The angle has a unit text of its own, as it does not follow the length unit.
        item.m_strUnit = key == kAngle ? LoadResString(810)
                                       : SubstituteAxisNames(FirstLine(LoadResString(35057)),
                                                             symmetry, polar, doc->GetLengthUnit());
    } else if (key >= 0 && key <= kLastLocalQuantity && doc != nullptr) {
        item.m_strName = LocalQuantityName(*doc, key);
        item.m_strQualifier = LocalQuantitySymbol(*doc, key);
        item.m_strUnit = LocalQuantityUnit(*doc, key);
    }
}

bool CLocalValuesChapter::SetPoint(double x, double y) {
    ShowDoc* doc = GetDoc();
    if (doc == nullptr) return false;
    std::vector<double> values;
    // Evaluation comes before anything is stored, so a point outside leaves m_fX and m_fY at the
    // last good point, and Reevaluate can return to it.
    if (!EvaluateValues(x, y, values)) {
        m_pWnd->RefreshChapter(0, kOutside, Img::kValue);
        return false;
    }
    const double perMetre = doc->GetUnitsPerMetre();
    // With 1000 units per metre, a typed x of 250 is stored as 0.25.
    m_fX = static_cast<float>(x / perMetre);
    m_fY = static_cast<float>(y / perMetre);
    if (!IsOpen()) Refresh();
    // The result holds the radius in x and the angle in degrees in y: (3, 4) gives 5 and about
    // 53.13.
    const FloatPoint polar = ComplexToPolarDeg({static_cast<float>(x), static_cast<float>(y)});
    for (const auto& item : m_items) {
        const int key = item->GetKey();
        if (key == kX) {
            item->SetValue(x);
        } else if (key == kY) {
            item->SetValue(y);
        } else if (key == kRadius) {
            item->SetValue(polar.x);
        } else if (key == kAngle) {
            // The remaining keys index `values` directly. The size check passes over group items,
            // whose keys are resource ids far beyond the array.
            item->SetValue(polar.y);
        } else if (key >= 0 && static_cast<std::size_t>(key) < values.size()) {
            item->SetValue(values[static_cast<std::size_t>(key)]);
        }
    }
    m_pWnd->RedrawNow();
    return true;
}

bool CLocalValuesChapter::EvaluateValues(double x, double y, std::vector<double>& values) {
    ShowDoc* doc = GetDoc();
    if (doc == nullptr) return false;
    const LocalValues v = GetLocalValuesAt(*doc, static_cast<float>(x), static_cast<float>(y));
    // The first value stands for the whole set: when it is kNoValue the point counts as outside
    // and `values` is not changed.
    if (v[0] == kNoValue) return false;
    values.assign(v.value.begin(), v.value.end());
    return true;
}

// The item key is passed on unchanged as the quantity code of the colour map.
void CLocalValuesChapter::ShowAsColourMap(int key) {
    FieldView* view = m_pWnd->GetFieldView();
    if (view == nullptr) return;
    view->SetPictureLayers(FieldView::kColourMap, key, nullptr, 0, 0);
    m_pWnd->RedrawNow();
}

// Converts back with the present unit: 0.25 stored under 1000 units per metre becomes 25 under 100
// units per metre. Going through SetPoint also refreshes the coordinate items.
void CLocalValuesChapter::Reevaluate() {
    ShowDoc* doc = GetDoc();
    if (doc == nullptr) return;
    const double perMetre = doc->GetUnitsPerMetre();
    SetPoint(m_fX * perMetre, m_fY * perMetre);
}

// The " : " between the numbers is a separator ParseCoordinates accepts, so the offered text can
// be confirmed unedited. Without a document the numbers are metres.
std::string CLocalValuesChapter::EditText(int key) const {
    ShowDoc* doc = GetDoc();
    const double perMetre = doc != nullptr ? doc->GetUnitsPerMetre() : 1.0;
    const double x = m_fX * perMetre, y = m_fY * perMetre;
    if (key == kRadius || key == kAngle) {
        const FloatPoint polar = ComplexToPolarDeg({static_cast<float>(x), static_cast<float>(y)});
        return FormatSignificant(polar.x, -20, 5) + " : " + FormatSignificant(polar.y, -20, 4);
    }
    return FormatSignificant(x, -20, 5) + " : " + FormatSignificant(y, -20, 5);
}

// "3 4" succeeds at the first attempt. In "3 : 4" the second number fails at the colon, so one
// character is skipped and 4 is read. "3;4;5" is refused because a character follows the 4. The
// outputs are written only on success.
bool CLocalValuesChapter::ParseCoordinates(const std::string& raw, double& first, double& second) {
    const std::string text = TrimBlanks(raw);
    // Two numbers and nothing after them.
    std::size_t pos = 0;
    double a = 0.0, b = 0.0;
    if (ReadNumber(text, pos, a)) {
        std::size_t afterFirst = pos;
        if (ReadNumber(text, pos, b)) {
            if (ReadCharacter(text, pos)) return false;  // something follows
            first = a;
            second = b;
            return true;
        }
        // A number, one separator character, a number, nothing after.
        pos = afterFirst;
        // The order of the three calls is the grammar itself: each one moves `pos` on for the
        // next.
        if (ReadCharacter(text, pos) && ReadNumber(text, pos, b) && !ReadCharacter(text, pos)) {
            first = a;
            second = b;
            return true;
        }
    }
    return false;
}

// Returning false refuses the edit, so only coordinate items can be retyped. The label is replaced
// by the whole pair, since either item of a pair edits both numbers.
bool CLocalValuesChapter::OnBeginLabelEdit(CValuesItem& item) {
    if (!IsCoordinateKey(item.GetKey())) return false;
    if (CWnd* edit = m_pWnd->GetTreeCtrl().GetEditControl()) {
        edit->SetWindowText(EditText(item.GetKey()));
        edit->SendMessage(EM_SETSEL, 0, -1);
    }
    return true;
}

void CLocalValuesChapter::OnEndLabelEdit(CValuesItem& item, const std::string& text) {
    const int key = item.GetKey();
    double a = 0.0, b = 0.0;
    if (ParseCoordinates(text, a, b)) {
        if (key == kRadius || key == kAngle) {
            const double r = a, angle = b;
            // SetPoint expects Cartesian values, so radius 2 with angle 90 is passed on as (0, 2).
            a = r * CosDeg(angle);
            b = r * SinDeg(angle);
        }
        // The cursor moves only for an accepted point; one outside the solved blocks leaves it
        // where it is.
        if (SetPoint(a, b)) MoveCursorOnto(a, b);
        return;
    }
    ShowMessageBoxId(kBadCoordinates, MB_OK | MB_ICONWARNING);
    // The tree is still ending this edit: the editor opens again once it
    // has let it go.
    CValuesWnd* wnd = m_pWnd;
    const HWND hwnd = wnd->m_hWnd;
    // The task carries the key and not the item, which may have been replaced by the time it runs;
    // FindItem looks it up afresh.
    WinApp::PostTask([wnd, hwnd, key, text, this] {
        // The window may be destroyed before the task runs. Comparing the handle's present owner
        // with the old pointer comes before `wnd` or `this` is used.
        if (CWnd::FromHandlePermanent(hwnd) != wnd) return;
        wnd->EditItemLabel(FindItem(key), TrimBlanks(text));
    });
}

void CLocalValuesChapter::MoveCursorOnto(double x, double y) {
    FieldView* view = m_pWnd->GetFieldView();
    if (view == nullptr || view->m_hWnd == nullptr || !view->IsWindowVisible()) return;
    const CPoint device = view->WorldToDevice(static_cast<float>(x), static_cast<float>(y));
    // Device y grows upwards; the client's downwards.
    CPoint client(device.x, view->ClientHeight() - 1 - device.y);
    CRect area;
    view->GetClientRect(&area);
    // A point scrolled or zoomed out of the picture leaves the cursor alone. The test uses client
    // coordinates, so it must come before the change to screen coordinates that SetCursorPos
    // needs.
    if (!area.PtInRect(client)) return;
    view->ClientToScreen(&client);
    SetCursorPos(client.x, client.y);
}

bool CLocalValuesChapter::OnActivate(CValuesItem& item, UINT) {
    const int key = item.GetKey();
    FieldView* view = m_pWnd->GetFieldView();
    // The root is recognised by identity before any key is looked at. True means the activation
    // was handled, even if there is no view to switch to picking.
    if (&item == GetRootItem()) {
        if (view != nullptr) view->OnPickPointMode();
        return true;
    }
    if (key >= 0 && key < kIntegralBase) {
        ShowAsColourMap(key);
        return true;
    }
    if (IsCoordinateKey(key)) {
        m_pWnd->EditItemLabel(&item);
        return true;
    }
    return false;
}

}  // namespace ShowSpace
