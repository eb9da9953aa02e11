// What every label sheet shows a user, checked through the real sheets of
// every problem kind as the data documents open them: the start of a new
// block label, the unit beside every quantity, numbers as a C programmer
// writes them that read back as what is stored, and formatted captions in
// the dialog font with their subscripts inside their controls.

#include "data/views/label_pages_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/data_docs.h"
#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "data/labels_magnetic.h"
#include "data/views/label_pages_electro.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/property_sheet.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "tests/data_views/label_sheet_fixture.h"
#include "tests/win/modal_script.h"
#include "ui/formatted_text.h"
#include "ui/number_edits.h"

// Helpers are named in a namespace of their own: the folder's tests are
// compiled in batches.
namespace {
namespace pages_base {

// Divides a stored absolute permittivity to give the relative one: a block holding 8.854e-12 F/m
// reads as 1.
constexpr double kEps0 = 8.85418781762039e-12;  // F/m
// Reluctivity is the reciprocal of permeability, so the relative permeability is 1 / (reluctivity
// * kMu0); the vacuum reluctivity of about 795775 m/H gives 1.
constexpr double kMu0 = 1.2566370614359173e-6;  // H/m

// Adds to the label fixture a way to open one label's sheet under a chosen coordinate class and
// length unit, plus the page geometry that the unit and caption tests measure with.
class LabelPagesBaseTest : public LabelSheetFixture {
  protected:
    // Opens the sheet of the label as a problem of that coordinate class and
    // length unit would, running `work` while it is open.
    static bool Edit(CDataDoc& doc, const char* name, int list, int kind, int coordinateClass,
                     int lengthUnit, std::function<void()> work) {
        // The summary is built here and not taken from the document, so a test can combine any
        // kind with either coordinate class. Init comes first so that it cannot overwrite the two
        // fields set after it.
        ProblemSummary summary;
        summary.Init(kind);
        summary.coordinateClass = coordinateClass;
        summary.lengthUnit = lengthUnit;
        // Queued before the sheet opens, because the Edit...Label calls below are modal and `work`
        // has to run inside them. `work` must also close the sheet, with PressOk or PressEscape.
        test_support::ModalScript::Run({std::move(work)});
        // The result is dereferenced unchecked, so the label has to be in the list already; the
        // callers add "L" before they get here.
        DataEditor::Item& label = *doc.FindLabel(name, list);
        // The list index picks the sheet: 0 for blocks, 1 for edges, and every other value for
        // vertices.
        switch (list) {
            case 0:
                return doc.EditAreaLabel(label, summary);
            case 1:
                return doc.EditEdgeLabel(label, summary);
            default:
                return doc.EditNodeLabel(label, summary);
        }
    }
    // Null when the open window is not a property sheet, which is why callers that walk its pages
    // assert on the result first.
    static CPropertySheet* OpenSheet() { return dynamic_cast<CPropertySheet*>(Sheet()); }
    // The visible children of a page.
    static std::vector<CWnd*> Children(CWnd& page) {
        // Direct children only, in window order. Controls that a page hides are left out, so the
        // tests judge just what a user can see.
        std::vector<CWnd*> out;
        for (CWnd* w = page.GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT))
            if (w->IsWindowVisible()) out.push_back(w);
        return out;
    }
    // Turns the child's screen rectangle into page client coordinates, the same ones that index
    // the pixels of a picture made by RenderToSurface.
    static CRect RectIn(CWnd& page, CWnd& child) {
        CRect r;
        child.GetWindowRect(&r);
        page.ScreenToClient(&r);
        return r;
    }
};

// ---------------------------------------------------------------------------
// A new block label

// The relative value a block record holds (1 for vacuum), or NaN.
using RelativeOf = double (*)(const DataEditor::Item& label);

// NaN marks a block whose two directions differ. It fails every EXPECT_NEAR, so one number tells
// the caller both that the block is isotropic and what its value is.
double RelativePermittivityES(const DataEditor::Item& label) {
    ESAreaBody r;
    r.Decode(label);
    return r.permittivity2 == r.permittivity1 ? r.permittivity1 / kEps0 : NAN;
}
// A nonlinear material gives NaN as well, since a single reluctivity would not describe it.
double RelativePermeabilityMS(const DataEditor::Item& label) {
    MSAreaBody r;
    r.Decode(label);
    return r.reluctivity2 == r.reluctivity1 && r.nonlinear == 0 ? 1.0 / (r.reluctivity1 * kMu0)
                                                                : NAN;
}
// Same reciprocal as for magnetostatics, applied to a record that keeps its two directions as X
// and Y.
double RelativePermeabilityHE(const DataEditor::Item& label) {
    HEAreaBody r;
    r.Decode(label);
    return r.reluctivityY == r.reluctivityX ? 1.0 / (r.reluctivityX * kMu0) : NAN;
}
// Both conductivities must be exactly 0 too: a block with the permittivity of vacuum that conducts
// is not vacuum, and yields NaN.
double RelativePermittivityEC(const DataEditor::Item& label) {
    ECAreaBody r;
    r.Decode(label);
    return r.permittivityY == r.permittivityX && r.conductivityX == 0 && r.conductivityY == 0
               ? r.permittivityX / kEps0
               : NAN;
}

// Each kind is opened twice. The first OK creates "Air" from the values the sheet proposed; the
// second must leave the stored bytes and the modified flag alone.
TEST_F(LabelPagesBaseTest, ANewBlockStartsAsVacuumWhereVacuumIsAMaterial) {
    const struct {
        const char* name;
        int kind;
        int titleId;
        const char* title;
        RelativeOf relative;
    } rows[] = {
        {"electrostatics", 0, 31347, "Relative permittivity", RelativePermittivityES},
        {"magnetostatics", 1, 31348, "Relative permeability", RelativePermeabilityMS},
        {"transient magnetics", 7, 31348, "Relative permeability", RelativePermeabilityMS},
        {"AC magnetics", 6, 31348, "Relative permeability", RelativePermeabilityHE},
        {"AC conduction", 8, 31347, "Relative permittivity", RelativePermittivityEC},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // `boxes` belongs to the fixture and outlives a row; clearing it makes the empty check at
        // the end speak for this kind only.
        boxes.clear();
        auto doc = NewDoc(row.kind);
        // Cleared so that the modified flag tested after OK can only come from the sheet.
        doc->SetModifiedFlag(false);
        std::string first, second, title;
        test_support::ModalScript::Run({[&] {
            first = Text(LabelPageIds::kValueX);
            second = Text(LabelPageIds::kValueY);
            title = Text(row.titleId);
            PressOk();
        }});
        doc->EditLabel("Air", 0);
        EXPECT_EQ(first, "1");
        EXPECT_EQ(second, "1");
        EXPECT_EQ(title, row.title);
        // What the sheet showed is what the block holds: vacuum, a material.
        const DataEditor::Item* label = doc->FindLabel("Air", 0);
        ASSERT_NE(label, nullptr);
        // A float near 1 has steps of about 1.2e-7, so a tolerance of 1e-6 accepts a value kept in
        // single precision while rejecting any other material.
        EXPECT_NEAR(row.relative(*label), 1.0, 1e-6);
        EXPECT_TRUE(doc->IsModified());

        // Opened again, it shows 1 again, and OK changes nothing.
        const LabelBody stored = label->body;
        // The flag is reset after the first OK had set it, and `stored` above is a copy, not a
        // reference; otherwise the comparisons after the second OK would prove nothing.
        doc->SetModifiedFlag(false);
        test_support::ModalScript::Run({[&] {
            first = Text(LabelPageIds::kValueX);
            PressOk();
        }});
        doc->EditLabel("Air", 0);
        EXPECT_EQ(first, "1");
        EXPECT_EQ(doc->FindLabel("Air", 0)->body, stored);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_TRUE(boxes.empty());
    }
}

// The note is looked for on the page that is active when the sheet opens, which must therefore be
// the one holding the value.
TEST_F(LabelPagesBaseTest, ABlockWithoutANeutralMaterialSaysWhatZeroMeans) {
    // Conductivities and Young's moduli have no neutral value: the new block
    // shows 0 (or the zero word), and its page says that 0 leaves it out.
    const struct {
        const char* name;
        int kind;
        int valueId;
    } rows[] = {
        {"current flow", 5, LabelPageIds::kValueX},
        {"steady heat", 2, LabelPageIds::kValueX},
        {"transient heat", 3, LabelPageIds::kValueX},
        {"stress", 4, 1500},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewDoc(row.kind);
        std::string value;
        std::vector<std::string> notes;
        test_support::ModalScript::Run({[&] {
            value = Text(row.valueId);
            CPropertySheet* sheet = OpenSheet();
            ASSERT_NE(sheet, nullptr);
            // Only visible and enabled texts count, so a note that is greyed out is treated as not
            // said. The check below wants exactly one.
            for (CWnd* w : Children(*sheet->GetActivePage()))
                if (w->GetWindowText().find("no material") != std::string::npos &&
                    w->IsWindowEnabled())
                    notes.push_back(w->GetWindowText());
            PressOk();
        }});
        doc->EditLabel("Block", 0);
        EXPECT_TRUE(value == "0" || value == LoadResString(kIdsZeroWord)) << value;
        EXPECT_EQ(notes.size(), 1u);
        // Pressing OK on an untouched sheet must keep the body empty, so the block stays without
        // material data instead of storing a zero.
        EXPECT_TRUE(doc->FindLabel("Block", 0)->body.empty());
    }
}

// ---------------------------------------------------------------------------
// Units

// True when `unit` stands in `text` as a unit: bounded by the start, a
// blank or "(" on the left and by the end, a blank, ")", ":" or "," on the
// right.
bool ShowsUnit(const std::string& text, const std::string& unit) {
    // Goes on past an occurrence that fails the bounds, since a real one may follow. In "Ambient
    // A" the unit "A" fails at 0, where "m" follows, and is accepted at 8.
    for (std::size_t at = text.find(unit); at != std::string::npos; at = text.find(unit, at + 1)) {
        const std::size_t end = at + unit.size();
        // The test for position 0 comes first and keeps text[at - 1] from reading before the
        // string.
        const bool left = at == 0 || text[at - 1] == ' ' || text[at - 1] == '(';
        // "{" is not among the closing characters, so "A/m" is not found in "(A/m{+2})": a current
        // density cannot pass for a field strength.
        const bool right =
            end == text.size() || std::string(" ):,").find(text[end]) != std::string::npos;
        if (left && right) return true;
    }
    return false;
}

// The texts a user reads as an edit's unit: the caption left of it and the
// text right of it on its row (no other edit between), the text heading its
// column within its group, and the title of the group that frames it.
std::vector<std::string> TextsBeside(CWnd& page, CWnd& edit) {
    // A snapshot of one visible child with its rectangle in page coordinates, so that the passes
    // below compare plain numbers and need not ask the windows again.
    struct Item {
        CWnd* wnd;
        CRect r;
        bool isEdit, isGroup;
    };
    std::vector<Item> items;
    for (CWnd* w = page.GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT)) {
        if (!w->IsWindowVisible()) continue;
        CRect r;
        w->GetWindowRect(&r);
        page.ScreenToClient(&r);
        const bool isEdit = w->GetClassName() == "Edit";
        // A group box is a button by class and differs only in its style bits. Check boxes and
        // radio buttons stay ordinary items, whose text may serve as a caption.
        const bool isGroup =
            w->GetClassName() == "Button" && (w->GetStyle() & BS_TYPEMASK) == BS_GROUPBOX;
        items.push_back({w, r, isEdit, isGroup});
    }
    CRect e;
    edit.GetWindowRect(&e);
    page.ScreenToClient(&e);
    // Two rectangles share a row when they overlap by at least a third of the lower one's height.
    // For an edit at 100..120, a label at 112..124 overlaps by 8 and counts (24 >= 12), while one
    // at 118..130 overlaps by 2 and does not (6 < 12).
    const auto sameRow = [&](const CRect& r) {
        const int overlap = std::min(r.bottom, e.bottom) - std::max(r.top, e.top);
        return 3 * overlap >= std::min(r.Height(), e.Height());
    };
    // Strict comparison: rectangles that only touch at an edge do not share a column.
    const auto columns = [&](const CRect& r) {
        return std::min(r.right, e.right) > std::max(r.left, e.left);
    };
    // Of all group boxes that enclose the edit the one with the smallest area wins, so a nested
    // group takes precedence over the one around it.
    const Item* group = nullptr;
    for (const Item& it : items)
        if (it.isGroup && it.r.left <= e.left && it.r.right >= e.right && it.r.top <= e.top &&
            it.r.bottom >= e.bottom &&
            (group == nullptr ||
             it.r.Width() * it.r.Height() < group->r.Width() * group->r.Height()))
            group = &it;
    // With no enclosing group every rectangle passes, and headings are then sought on the whole
    // page.
    const auto inGroup = [&](const CRect& r) {
        return group == nullptr || (r.top >= group->r.top && r.bottom <= group->r.bottom &&
                                    r.left >= group->r.left && r.right <= group->r.right);
    };
    // Keeps a caption from being credited to the wrong edit. In a row "caption, edit A, edit B"
    // the caption belongs to A; for B it is rejected because A lies between them.
    const auto editBetween = [&](int left, int right) {
        for (const Item& it : items)
            if (it.isEdit && it.wnd != &edit && sameRow(it.r) && it.r.left >= left &&
                it.r.right <= right)
                return true;
        return false;
    };
    const Item* left = nullptr;
    const Item* right = nullptr;
    // Bottom of the lowest heading above the edit, -1 while none is found. It is known only after
    // all items have been seen, hence the second pass that collects the headings.
    int headerBottom = -1;
    for (const Item& it : items) {
        if (it.isEdit || it.isGroup || it.wnd->GetWindowText().empty()) continue;
        // The nearest text on the left wins. The 2 pixels allow for a caption whose frame slightly
        // overlaps the edit; the right side and the headings get the same allowance.
        if (sameRow(it.r) && it.r.right <= e.left + 2 && !editBetween(it.r.right, e.left) &&
            (left == nullptr || it.r.right > left->r.right))
            left = &it;
        if (sameRow(it.r) && it.r.left >= e.right - 2 && !editBetween(e.right, it.r.left) &&
            (right == nullptr || it.r.left < right->r.left))
            right = &it;
        if (it.r.bottom <= e.top + 2 && columns(it.r) && inGroup(it.r))
            headerBottom = std::max(headerBottom, static_cast<int>(it.r.bottom));
    }
    // A text may appear twice, for instance as group title and as heading; that does no harm,
    // since callers only ask whether some text shows the unit.
    std::vector<std::string> texts;
    if (left != nullptr) texts.push_back(left->wnd->GetWindowText());
    if (right != nullptr) texts.push_back(right->wnd->GetWindowText());
    if (group != nullptr) texts.push_back(group->wnd->GetWindowText());
    // Keeps the headings that end within 3 pixels of the lowest one. With bottoms at 40, 58 and 60
    // the limit is 57, so the last two are taken and the one at 40 is dropped.
    for (const Item& it : items)
        if (!it.isEdit && !it.isGroup && it.r.bottom <= e.top + 2 && columns(it.r) &&
            inGroup(it.r) && it.r.bottom >= headerBottom - 3)
            texts.push_back(it.wnd->GetWindowText());
    return texts;
}

// Units by page template and edit, for a plane and an axisymmetric problem
// with lengths in millimetres ("" a dimensionless number; "Relative" the
// relative value a group title names).
struct UnitRow {
    // Template and edit id together form the key, because edit ids such as 1110 and 1022 recur on
    // many templates with different units.
    unsigned templateId;
    int editId;
    // The columns differ where a plane problem counts per metre of depth and an axisymmetric one
    // counts the whole ring: a vertex charge is in C/m in the first and in C in the second.
    const char* plane;
    const char* axisymmetric;
};

// These units are spelled with UTF-8 bytes where other rows carry the {+2} markup. ShowsUnit
// compares bytes, so a row must use the spelling its page uses.
const char* const kSquare = "N/m\xC2\xB2";
const char* const kCube = "N/m\xC2\xB3";

// The table is checked both ways: a visible edit without a row fails the test, and so does a row
// whose edit no sheet shows. Adding or removing an edit on a page means changing this table too.
const UnitRow kUnits[] = {
    // Electrostatics: block, edge, vertex.
    {1003, 1022, "Relative", "Relative"},
    {1003, 1023, "Relative", "Relative"},
    {1003, 1031, "C/m{+3}", "C/m{+3}"},
    {1021, 1110, "V", "V"},
    {1021, 1120, "C/m{+2}", "C/m{+2}"},
    {1022, 1110, "V", "V"},
    {1022, 1090, "C/m", "C"},
    // Current flow.
    {1002, 1022, "S/m", "S/m"},
    {1002, 1023, "S/m", "S/m"},
    {1023, 1110, "V", "V"},
    {1023, 1120, "A/m{+2}", "A/m{+2}"},
    {1024, 1110, "V", "V"},
    {1024, 1090, "A/m", "A"},
    // Magnetostatics and transient magnetics.
    {1244, 1022, "Relative", "Relative"},
    {1244, 1023, "Relative", "Relative"},
    {1244, 1082, "A/m", "A/m"},
    {1244, 1083, "\xC2\xB0", "\xC2\xB0"},
    {1244, 1049, "S/m", "S/m"},
    {1244, 1080, "A/m{+2}", "A/m{+2}"},
    {1028, 1110, "Wb/m", "Wb"},
    {1028, 1120, "A/m", "A/m"},
    {1027, 1110, "Wb/m", "Wb"},
    {1027, 1090, "A", "A"},
    // Heat transfer.
    {1018, 1022, "W/(K m)", "W/(K m)"},
    {1018, 1023, "W/(K m)", "W/(K m)"},
    {1018, 1090, "W/m{+3}", "W/m{+3}"},
    {1018, 1100, "J/(kg K)", "J/(kg K)"},
    {1018, 1103, "kg/m{+3}", "kg/m{+3}"},
    {1025, 1110, "K", "K"},
    {1025, 1120, "W/m{+2}", "W/m{+2}"},
    {1025, 1128, "W/(m{+2}K)", "W/(m{+2}K)"},
    {1025, 1140, "K", "K"},
    {1025, 1133, "", ""},  // emissivity
    {1025, 1143, "K", "K"},
    {1026, 1110, "K", "K"},
    {1026, 1090, "W/m", "W"},
    // Stress analysis: elasticity, loads, limits, edge, vertex.
    {1008, 1500, kSquare, kSquare},
    {1008, 1501, kSquare, kSquare},
    {1008, 1502, kSquare, kSquare},
    {1008, 1505, "", ""},  // Poisson's ratios
    {1008, 1506, "", ""},
    {1008, 1507, "", ""},
    {1008, 1049, kSquare, kSquare},
    {1010, 1520, "1/K", "1/K"},
    {1010, 1521, "1/K", "1/K"},
    {1010, 1522, "1/K", "1/K"},
    {1010, 1042, "K", "K"},
    {1010, 1170, kCube, kCube},
    {1010, 1171, kCube, kCube},
    {1009, 1510, kSquare, kSquare},
    {1009, 1511, kSquare, kSquare},
    {1009, 1512, kSquare, kSquare},
    {1009, 1513, kSquare, kSquare},
    {1009, 1514, kSquare, kSquare},
    {1009, 1515, kSquare, kSquare},
    {1030, 1157, "mm", "mm"},
    {1030, 1159, "", ""},  // displacement per length
    {1030, 1161, "", ""},
    {1030, 1164, "mm", "mm"},
    {1030, 1166, "", ""},
    {1030, 1168, "", ""},
    {1030, 1056, kSquare, kSquare},
    {1030, 1170, kSquare, kSquare},
    {1030, 1171, kSquare, kSquare},
    {1031, 1176, "mm", "mm"},
    {1031, 1177, "mm", "mm"},
    {1031, 1170, "N/m", "N"},
    {1031, 1171, "N/m", "N"},
    {1031, 1022, "N/m{+2}", "N/m"},
    {1031, 1023, "N/m{+2}", "N/m"},
    {1031, 1159, "mm", "mm"},
    {1031, 1166, "mm", "mm"},
    // AC magnetics.
    {1020, 1022, "Relative", "Relative"},
    {1020, 1023, "Relative", "Relative"},
    {1020, 1049, "S/m", "S/m"},
    {1020, 1102, "A/m{+2}", "A/m{+2}"},
    {1020, 1105, "\xC2\xB0", "\xC2\xB0"},
    {1032, 1110, "Wb/m", "Wb"},
    {1032, 1126, "\xC2\xB0", "\xC2\xB0"},
    {1032, 1120, "A/m", "A/m"},
    {1032, 1129, "\xC2\xB0", "\xC2\xB0"},
    {1033, 1110, "Wb/m", "Wb"},
    {1033, 1126, "\xC2\xB0", "\xC2\xB0"},
    {1033, 1090, "A", "A"},
    {1033, 1105, "\xC2\xB0", "\xC2\xB0"},
    // AC conduction.
    {1269, 1022, "Relative", "Relative"},
    {1269, 1023, "Relative", "Relative"},
    {1269, 1266, "S/m", "S/m"},
    {1269, 1267, "S/m", "S/m"},
    {1268, 1110, "V", "V"},
    {1268, 1126, "\xC2\xB0", "\xC2\xB0"},
    {1268, 1120, "A/m{+2}", "A/m{+2}"},
    {1268, 1129, "\xC2\xB0", "\xC2\xB0"},
    {1267, 1110, "V", "V"},
    {1267, 1126, "\xC2\xB0", "\xC2\xB0"},
    {1267, 1090, "A/m", "A"},
    {1267, 1105, "\xC2\xB0", "\xC2\xB0"},
};

// Opens 9 kinds x 3 lists x 2 coordinate classes, 54 sheets in all, and visits every page of each.
TEST_F(LabelPagesBaseTest, EveryQuantityShowsItsUnitBesideIt) {
    std::map<std::pair<unsigned, int>, const UnitRow*> table;
    for (const UnitRow& row : kUnits) table[{row.templateId, row.editId}] = &row;
    // Counts how often each edit was met over the whole sweep. It lives outside the loops because
    // a row need only turn up in one of the problem kinds.
    std::map<std::pair<unsigned, int>, int> seen;
    for (int kind = 0; kind <= 8; ++kind)
        for (int list = 0; list <= 2; ++list)
            for (int cls = 0; cls <= 1; ++cls) {
                SCOPED_TRACE("kind " + std::to_string(kind) + ", list " + std::to_string(list) +
                             ", class " + std::to_string(cls));
                auto doc = NewDoc(kind);
                doc->GetLabelList(list)->Add("L", {});
                // Length unit 1 is the one for which the displacement rows expect "mm".
                Edit(*doc, "L", list, kind, cls, 1, [&] {
                    CPropertySheet* sheet = OpenSheet();
                    ASSERT_NE(sheet, nullptr);
                    for (int p = 0; p < sheet->GetPageCount(); ++p) {
                        // The page has to be activated before its children are listed, as only
                        // visible controls are examined.
                        ASSERT_TRUE(sheet->SetActivePage(p));
                        CPropertyPage& page = *sheet->GetActivePage();
                        for (CWnd* w : Children(page)) {
                            if (w->GetClassName() != "Edit") continue;
                            const auto key =
                                std::make_pair(page.GetTemplateId(), w->GetDlgCtrlID());
                            SCOPED_TRACE("template " + std::to_string(key.first) + ", edit " +
                                         std::to_string(key.second));
                            const auto it = table.find(key);
                            // Recorded without stopping, so one run reports all edits that lack a
                            // row.
                            if (it == table.end()) {
                                ADD_FAILURE() << "an edit without a row of units";
                                continue;
                            }
                            // Counted before the empty unit is skipped; otherwise dimensionless
                            // edits such as Poisson's ratios would be reported below as never
                            // shown.
                            ++seen[key];
                            const std::string unit =
                                cls == 0 ? it->second->plane : it->second->axisymmetric;
                            if (unit.empty()) continue;
                            bool shown = false;
                            const std::vector<std::string> texts = TextsBeside(page, *w);
                            for (const std::string& text : texts)
                                shown = shown || ShowsUnit(text, unit);
                            // Joins everything that was read beside the edit, so a failure message
                            // shows which texts were considered.
                            std::string all;
                            for (const std::string& text : texts) all += " [" + text + "]";
                            EXPECT_TRUE(shown) << unit << " not among" << all;
                        }
                    }
                    // Leaves by Escape, since this test only reads the sheet.
                    PressEscape();
                });
            }
    // Indexing the map creates a zero entry for a key never met, so such a row fails the
    // comparison and is named in the message.
    for (const UnitRow& row : kUnits)
        EXPECT_GT(seen[std::make_pair(row.templateId, row.editId)], 0)
            << "template " << row.templateId << ", edit " << row.editId << " never shown";
}

// Covers the four kinds with a relative/absolute choice that the table above can only describe in
// its relative state.
TEST_F(LabelPagesBaseTest, AbsoluteValuesNameTheirUnit) {
    const struct {
        int kind;
        const char* unit;
    } rows[] = {{0, "F/m"}, {1, "H/m"}, {6, "H/m"}, {8, "F/m"}};
    for (const auto& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.kind));
        auto doc = NewDoc(row.kind);
        doc->GetLabelList(0)->Add("L", {});
        Edit(*doc, "L", 0, row.kind, 0, 0, [&] {
            // The switch must come before the texts are read, because the unit is expected only
            // while absolute values are shown.
            Click(1027);  // absolute
            CPropertySheet* sheet = OpenSheet();
            ASSERT_NE(sheet, nullptr);
            CWnd& page = *sheet->GetActivePage();
            for (int id : {LabelPageIds::kValueX, LabelPageIds::kValueY}) {
                bool shown = false;
                for (const std::string& text : TextsBeside(page, *page.GetDlgItem(id)))
                    shown = shown || ShowsUnit(text, row.unit);
                EXPECT_TRUE(shown) << id;
            }
            // Switching back must give 1 again, so the trip through the absolute value may not
            // leave rounding noise in the text.
            Click(1026);  // relative again
            EXPECT_EQ(Text(LabelPageIds::kValueX), "1");
            PressEscape();
        });
    }
}

// ---------------------------------------------------------------------------
// Numbers

TEST_F(LabelPagesBaseTest, NumbersReadAsWrittenAndBackExactly) {
    // A heat-transfer block: the specific heat and the density are float
    // edits, the heat source a formula edit holding a number.
    const struct {
        float value;
        // The few digits that are enough to identify the float. 123456789 is held as 123456792,
        // and "1.2345679e+8", though it says 123456790, reads back as that same float.
        const char* text;
    } rows[] = {
        {9e9f, "9e+9"},
        {1e-12f, "1e-12"},
        {0.1f, "0.1"},
        {123456789.0f, "1.2345679e+8"},
        {1.5e-7f, "1.5e-7"},
        {5.8e7f, "58000000"},
        {1.0f / 3.0f, "0.33333334"},
        {7850.0f, "7850"},
        {2.5e-3f, "0.0025"},
        {4.2e20f, "4.2e+20"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        HTAreaBody block;
        block.conductivity1 = block.conductivity2 = 50.0f;
        block.specificHeat = row.value;
        block.density = row.value;
        // Negated so that the formula edit is checked with a sign as well; the expected text is
        // then the row's text with "-" in front.
        block.heatSource.SetValue(-row.value);
        const LabelBody stored = Encoded(block);
        auto doc = DocWith(2, 0, "Steel", stored);
        std::string heat, density, source;
        test_support::ModalScript::Run({[&] {
            heat = Text(1100);
            density = Text(1103);
            source = Text(1090);
            // Typed back as shown, every value is the one stored.
            Type(1100, heat);
            Type(1103, density);
            Type(1090, source);
            PressOk();
        }});
        doc->EditLabel("Steel", 0);
        EXPECT_EQ(heat, row.text);
        EXPECT_EQ(density, row.text);
        EXPECT_EQ(source, std::string("-") + row.text);
        for (const std::string& text : {heat, density, source}) {
            // Rejects an exponent straight after a bare decimal point, as in "9.e+9".
            EXPECT_EQ(text.find(".e"), std::string::npos) << text;
            // Parsed as double, then narrowed to float like the stored value, so the comparison
            // can be exact. fabs removes the sign that only the heat source carries.
            EXPECT_EQ(std::fabs(static_cast<float>(std::strtod(text.c_str(), nullptr))), row.value);
        }
        // All three edits were retyped, yet the encoded body must match byte for byte and the
        // document must count as unmodified.
        EXPECT_EQ(doc->FindLabel("Steel", 0)->body, stored);
        EXPECT_FALSE(doc->IsModified());
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(LabelPagesBaseTest, ConvertedValuesShowTheNumberTheUserMeant) {
    // A permittivity stored as relative value x eps0 in single precision
    // comes back through the conversion with noise in its last bits; the
    // page shows x, and x typed back keeps the stored bits.
    for (float relative : {2.2f, 3.9f, 6.5f, 12.5f, 1000.0f, 80.0f}) {
        SCOPED_TRACE(relative);
        ESAreaBody block;
        // Rounds twice, once for the constant and once for the product, so dividing by the
        // constant again need not return exactly `relative`.
        block.permittivity1 = block.permittivity2 =
            relative * static_cast<float>(kVacuumPermittivity);
        const LabelBody stored = Encoded(block);
        auto doc = DocWith(0, 0, "Glass", stored);
        std::string shown;
        test_support::ModalScript::Run({[&] {
            shown = Text(LabelPageIds::kValueX);
            Type(LabelPageIds::kValueX, shown);
            PressOk();
        }});
        doc->EditLabel("Glass", 0);
        // Expects the text of the float the user entered, 2.2 for example, and not that of the
        // quotient with its noisy last digits.
        EXPECT_EQ(shown, FloatToShortestText(relative));
        EXPECT_EQ(doc->FindLabel("Glass", 0)->body, stored);
    }
}

// ---------------------------------------------------------------------------
// Formatted captions

// Pixels darker than the middle grey: text ink.
bool Ink(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128; }

// Starts with an inverted box, so the first inked pixel sets all four sides through min and max.
// The box means nothing while count is 0.
struct InkBox {
    int count = 0;
    CRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
};

// The rectangle is clipped to the picture, so one reaching past an edge is allowed. Right and
// bottom are exclusive: a single pixel at (5, 7) gives the box 5, 7, 6, 8.
InkBox InkIn(const CSurface& picture, const CRect& r) {
    InkBox ink;
    for (int y = std::max(0L, static_cast<long>(r.top));
         y < std::min<long>(r.bottom, picture.Height()); ++y)
        for (int x = std::max(0L, static_cast<long>(r.left));
             x < std::min<long>(r.right, picture.Width()); ++x)
            if (Ink(picture.GetPixel(x, y))) {
                ++ink.count;
                ink.box.left = std::min<LONG>(ink.box.left, x);
                ink.box.top = std::min<LONG>(ink.box.top, y);
                ink.box.right = std::max<LONG>(ink.box.right, x + 1);
                ink.box.bottom = std::max<LONG>(ink.box.bottom, y + 1);
            }
    return ink;
}

// The first glyph of the ink in `r`: the columns from the leftmost inked
// one up to the first blank column; its height and width.
CSize FirstGlyph(const CSurface& picture, const CRect& r) {
    // Unlike InkIn this does not clip, so `r` must lie inside the picture. `last` and `bottom` are
    // inclusive: ink in columns 3 to 5 and rows 10 to 17 gives a size of 3 x 8.
    int first = -1, last = -1, top = INT_MAX, bottom = INT_MIN;
    for (int x = r.left; x < r.right; ++x) {
        bool any = false;
        for (int y = r.top; y < r.bottom; ++y)
            if (Ink(picture.GetPixel(x, y))) {
                any = true;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (any && first < 0) first = x;
        if (any) last = x;
        // The first blank column after some ink ends the glyph; blank columns before it are just
        // the margin.
        if (!any && first >= 0) break;
    }
    if (first < 0) return {0, 0};
    return {last - first + 1, bottom - top + 1};
}

// Compares the raw window text, so a formatted caption is looked up with its markup, as in
// "H{-c}". Returns the first match, or null.
CWnd* ChildWithText(CWnd& page, const std::string& text) {
    for (CWnd* w = page.GetWindow(GW_CHILD); w != nullptr; w = w->GetWindow(GW_HWNDNEXT))
        if (w->GetWindowText() == text) return w;
    return nullptr;
}

TEST_F(LabelPagesBaseTest, FormattedCaptionsAreAsLargeAsPlainOnes) {
    // On the magnetostatic block page "Coercive force H{-c} (A/m):" is drawn
    // by the page, "Components:" by the toolkit: their capital C is the same
    // glyph of the same font.
    MSAreaBody block;
    // Relative permeability 100, stored as its reluctivity of about 7958 m/H.
    block.reluctivity1 = block.reluctivity2 = static_cast<float>(1.0 / (100 * kMu0));
    auto doc = DocWith(7, 0, "Iron", Encoded(block));
    CSize formatted, plain;
    test_support::ModalScript::Run({[&] {
        CWnd& page = *OpenSheet()->GetActivePage();
        CSurface picture;
        ASSERT_TRUE(page.RenderToSurface(picture));
        CWnd* caption = ChildWithText(page, "Coercive force H{-c} (A/m):");
        CWnd* components = ChildWithText(page, "Components:");
        ASSERT_NE(caption, nullptr);
        ASSERT_NE(components, nullptr);
        // Both must be enabled, because greyed text could be too light to count as ink and the
        // measured glyphs would no longer be comparable.
        ASSERT_TRUE(caption->IsWindowEnabled() && components->IsWindowEnabled());
        formatted = FirstGlyph(picture, RectIn(page, *caption));
        plain = FirstGlyph(picture, RectIn(page, *components));
        PressEscape();
    }});
    doc->EditLabel("Iron", 0);
    // Rules out the case where no ink was found: two empty sizes would be equal and pass the next
    // check.
    EXPECT_GT(plain.cy, 5);
    EXPECT_EQ(formatted, plain);
}

// Draws each caption a second time on a roomy blank surface and compares its ink with what the
// page shows within the control, so clipping appears as a difference between the two boxes.
TEST_F(LabelPagesBaseTest, SubscriptsAreDrawnWholeInsideTheirControls) {
    ESAreaBody dielectric;
    dielectric.permittivity1 = dielectric.permittivity2 = 4.0f * static_cast<float>(kEps0);
    MSAreaBody iron;
    iron.reluctivity1 = iron.reluctivity2 = static_cast<float>(1.0 / (100 * kMu0));
    HTEdgeBody convection;
    // A combined condition with only the convection part set, the state in which the ambient
    // temperature caption is expected to be enabled.
    convection.kind = HTEdgeBody::combined;
    convection.combination = HTEdgeBody::kConvection;
    const struct {
        const char* name;
        int kind;
        int list;
        LabelBody body;
        const char* caption;
    } rows[] = {
        {"relative permittivity", 0, 0, Encoded(dielectric), "{ge}{-x}:"},
        {"relative permeability", 1, 0, Encoded(iron), "{gm}{-y}:"},
        {"coercive force", 1, 0, Encoded(iron), "Coercive force H{-c} (A/m):"},
        {"ambient temperature", 2, 1, Encoded(convection), "T{-a}:"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = DocWith(row.kind, row.list, "L", row.body);
        InkBox onPage, alone;
        CRect control;
        test_support::ModalScript::Run({[&] {
            CWnd& page = *OpenSheet()->GetActivePage();
            CWnd* caption = ChildWithText(page, row.caption);
            ASSERT_NE(caption, nullptr);
            ASSERT_TRUE(caption->IsWindowEnabled());
            control = RectIn(page, *caption);
            CSurface picture;
            ASSERT_TRUE(page.RenderToSurface(picture));
            onPage = InkIn(picture, control);

            // The same caption drawn with nothing around it to cut it, its
            // corner where the control's is.
            CSurface free;
            // The caption is drawn at (20, 20) on a surface 40 pixels larger each way, which
            // leaves 20 pixels on every side to catch ink that would spill out of the control.
            ASSERT_TRUE(free.Create(control.Width() + 40, control.Height() + 40, 32));
            CDC dc;
            dc.AttachSurface(&free);
            // Black on white makes the ink threshold clear-cut, whatever colours the page itself
            // uses.
            dc.FillSolidRect(0, 0, free.Width(), free.Height(), RGB(255, 255, 255));
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(RGB(0, 0, 0));
            CDC reference;
            reference.CreateCompatibleDC(nullptr);
            const LOGFONT lf = GetDialogFont();
            CFont font;
            font.CreateFontIndirect(&lf);
            CFont* old = reference.SelectObject(&font);
            CBitmapControl::DrawAsRendered(row.caption, &dc, 20, 20, &reference);
            // The earlier font goes back in before `font` is destroyed; a GDI font must not be
            // deleted while a device context still has it selected.
            reference.SelectObject(old);
            alone = InkIn(free, CRect(0, 0, free.Width(), free.Height()));
            // Moves the box from the free surface to page coordinates. With the control's left at
            // 50, ink that starts in column 21 lands at 51.
            alone.box.OffsetRect(-20 + control.left, -20 + control.top);
            PressEscape();
        }});
        doc->EditLabel("L", row.list);
        // Guards the comparisons below, as the box of a caption without ink holds no usable
        // coordinates.
        ASSERT_GT(alone.count, 10);
        // Every inked pixel of the caption, its subscript's lowest row
        // included, lies inside the control ...
        EXPECT_GE(alone.box.left, control.left);
        EXPECT_GE(alone.box.top, control.top);
        EXPECT_LE(alone.box.right, control.right);
        EXPECT_LE(alone.box.bottom, control.bottom);
        // ... and the page shows all of it, where it belongs.
        EXPECT_EQ(onPage.box, alone.box);
        // The extent must match exactly, but the pixel count may differ by a tenth, since glyph
        // edges can fall on either side of the threshold on another background. For 200 pixels,
        // 180 to 220 pass.
        EXPECT_GE(onPage.count, alone.count * 9 / 10);
        EXPECT_LE(onPage.count, alone.count * 11 / 10);
    }
}

}  // namespace pages_base
}  // namespace
