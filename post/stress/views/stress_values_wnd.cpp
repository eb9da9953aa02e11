/*
 * Lists the stress quantities at a point in a tree and turns the selected one into layers of the
 * field view's picture. An item's key doubles as its stress code, so the same number picks its
 * name and unit, its place in the evaluated record and the quantity a command draws. Refresh
 * builds the items, FormatItem labels them and EvaluateValues supplies the numbers. Commands start
 * from the view's current layer state, change part of it and hand the whole back through
 * ApplyStressSettings.
 */
#include "post/stress/views/stress_values_wnd.h"

#include <memory>

#include "post/quantities.h"
#include "post/stress/stress_family.h"
#include "post/stress/stress_results.h"
#include "post/stress/views/stress_field_view.h"
#include "post/views/integral_chapter.h"

namespace ShowSpaceStress {

namespace {

namespace Key = ShowSpace::ValuesKey;
namespace Img = ShowSpace::ValuesImage;
namespace Cmd = ShowSpace::ValuesCommand;

// Images of the headings in bitmap 192.
constexpr int kStressValuesStressImage = 15;
constexpr int kStressValuesStrainImage = 16;
constexpr int kStressValuesEquivalentImage = 17;

// Separates quantities from headings: heading keys such as 35119 and the -1000 of an empty
// selection fail, so a passing key can index the record.
bool IsStressValueKey(int key) { return key >= 0 && key < kStressValueCount; }

}  // namespace

// ---------------------------------------------------------------------------
// The local chapter.

void CLocalValuesChapter::Refresh() {
    // Clearing comes before the document test, so without a document the chapter ends up empty
    // instead of keeping old items.
    Clear();
    ShowSpace::ShowDoc* doc = GetDoc();
    if (doc == nullptr) return;
    m_pWnd->RememberDisplay(doc->GetCoordinatesMode(), doc->GetLengthUnit());

    ShowSpace::CValuesItem* group =
        AddItem(1, Key::kCoordinatesGroup, Img::kGroupClosed, Img::kGroupOpen);
    AddItem(2, Key::kX, Img::kFirstComponent);
    AddItem(2, Key::kY, Img::kSecondComponent);
    AddItem(2, Key::kRadius, Img::kVectorClosed);
    AddItem(2, Key::kAngle, Img::kAngle);
    // Opened only after its children are in, since an item without children has nothing to expand.
    Expand(group, true);

    AddItem(1, CValuesWnd::kStressGroup, kStressValuesStressImage);
    // The list gives the display order, which differs from the numeric order of the codes.
    for (int key : {9, 10, 11, 6, 7, 8}) AddItem(2, key, Img::kValue);
    AddItem(1, CValuesWnd::kStrainGroup, kStressValuesStrainImage);
    for (int key = 15; key <= 20; ++key) AddItem(2, key, Img::kValue);
    AddItem(1, CValuesWnd::kEquivalentGroup, kStressValuesEquivalentImage);
    for (int key = 1; key <= 5; ++key) AddItem(2, key, Img::kValue);

    // Unlike the headings above, this parent has a quantity key itself: 0 passes IsStressValueKey,
    // so the item is labelled and accepts commands.
    AddItem(1, 0, Img::kVectorClosed, Img::kVectorOpen);
    AddItem(2, 12, Img::kFirstComponent);
    AddItem(2, 13, Img::kFirstComponent);
    AddItem(1, 14, Img::kValue);
}

void CLocalValuesChapter::FormatItem(ShowSpace::CValuesItem& item) {
    const int key = item.GetKey();
    ShowSpace::ShowDoc* doc = GetDoc();
    // Headings go to the general chapter, and so does everything when there is no document,
    // because the lookups below dereference it.
    if (!IsStressValueKey(key) || doc == nullptr) {
        ShowSpace::CLocalValuesChapter::FormatItem(item);
        return;
    }
    item.m_strName = ShowSpace::LocalQuantityName(*doc, key);
    item.m_strQualifier = ShowSpace::LocalQuantitySymbol(*doc, key);
    item.m_strUnit = ShowSpace::LocalQuantityUnit(*doc, key);
}

// Fills values so that the index is the stress code, for example values[14] for code 14. On
// failure it returns false and leaves values as it was.
bool CLocalValuesChapter::EvaluateValues(double x, double y, std::vector<double>& values) {
    auto* doc = dynamic_cast<ShowDoc*>(GetDoc());
    if (doc == nullptr) return false;
    float record[kStressValueCount];
    const std::unique_ptr<ShowSpace::IResultFamily> family = MakeStressFamily(*doc);
    // The record is uninitialised until this succeeds, so it is copied only afterwards. The
    // coordinates are narrowed to float here.
    if (!family->ValuesAt(static_cast<float>(x), static_cast<float>(y), record)) return false;
    values.assign(record, record + kStressValueCount);
    return true;
}

void CLocalValuesChapter::ShowAsColourMap(int key) {
    auto* view = dynamic_cast<FieldView*>(m_pWnd->GetFieldView());
    if (view == nullptr || !IsStressValueKey(key)) return;
    // The layer bit is only added, so asking again for the quantity shown keeps the map on, unlike
    // the toggling menu command. The other layers and settings stay as they are.
    view->ApplyStressSettings(view->GetStressLayers() | kStressColourMap, key,
                              view->GetStressVectorKind(), view->GetPrincipalSelector(),
                              view->GetStressSettings());
    m_pWnd->RedrawNow();
}

// ---------------------------------------------------------------------------
// The window.

CValuesWnd::CValuesWnd() {
    SetChapterFactory([](ShowSpace::CValuesWnd& wnd) {
        std::vector<std::unique_ptr<ShowSpace::CValuesChapter>> chapters;
        // Unqualified, the name means the stress chapter of this namespace; the general one needs
        // the ShowSpace prefix.
        chapters.push_back(std::make_unique<CLocalValuesChapter>(&wnd));
        chapters.push_back(std::make_unique<ShowSpace::CIntegralValuesChapter>(&wnd));
        return chapters;
    });
}

// Key 5 falls between the two stress ranges and gives -1, as do 0 and 12 to 14; 17 gives 1.
int CValuesWnd::PrincipalSelectorOf(int key) {
    if ((key >= 1 && key <= 4) || (key >= 6 && key <= 11)) return 0;
    if (key >= 15 && key <= 20) return 1;
    return -1;
}

FieldView* CValuesWnd::StressView() const { return dynamic_cast<FieldView*>(GetFieldView()); }

int CValuesWnd::SelectedKey() const {
    CTreeCtrl& tree = const_cast<CValuesWnd*>(this)->GetTreeCtrl();
    const ShowSpace::CValuesItem* item = FindItemByKey(tree.GetSelectedItem());
    // Zero could not stand for no selection, because it is a valid quantity code.
    return item != nullptr ? item->GetKey() : -1000;
}

bool CValuesWnd::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // These ids are taken before the base class sees them; returning true ends the routing, so the
    // state set here is final.
    const bool ours = id == Cmd::kColourMap || id == Cmd::kVectors || id == Cmd::kIsolines ||
                      id == Cmd::kSpare1 || id == Cmd::kSpare2 || id == Cmd::kSpare3;
    if (ours && code == CN_UPDATE_COMMAND_UI && extra != nullptr) {
        UpdateStressCommand(id, static_cast<CCmdUI*>(extra));
        return true;
    }
    if (ours && code == CN_COMMAND) {
        RunStressCommand(id);
        return true;
    }
    return ShowSpace::CValuesWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

void CValuesWnd::UpdateStressCommand(UINT id, CCmdUI* ui) {
    const int key = SelectedKey();
    const FieldView* view = StressView();
    // Without a view, enabled is false, and each test below begins with enabled, which keeps the
    // later view dereferences from being reached.
    const int layers = view != nullptr ? view->GetStressLayers() : 0;
    bool enabled = view != nullptr && IsStressValueKey(key);
    bool checked = false;
    switch (id) {
        case Cmd::kColourMap:
            checked = enabled && (layers & kStressColourMap) && view->GetStressQuantity() == key;
            break;
        case Cmd::kVectors:
            enabled = enabled && (key == 0 || key == 12 || key == 13);
            // A check mark means that running the command would switch the layer off, so these
            // conditions must stay in step with RunStressCommand.
            checked =
                enabled && (layers & kStressDisplacements) && view->GetStressVectorKind() == 0;
            break;
        case Cmd::kSpare1:
            checked = enabled && (layers & kStressDeformedEdges);
            break;
        case Cmd::kSpare2:
            checked = enabled && (layers & kStressDeformedGrid);
            break;
        case Cmd::kSpare3: {
            const int selector = PrincipalSelectorOf(key);
            enabled = enabled && selector >= 0;
            checked = enabled && (layers & kStressPrincipalCrosses) &&
                      view->GetPrincipalSelector() == selector;
            break;
        }
        default:  // 35562 does nothing for stress results
            break;
    }
    ui->Enable(enabled);
    ui->SetCheck(checked ? 1 : 0);
}

void CValuesWnd::RunStressCommand(UINT id) {
    const int key = SelectedKey();
    FieldView* view = StressView();
    // Tested again here because a command can arrive without its menu state having been updated
    // first.
    if (view == nullptr || !IsStressValueKey(key)) return;
    int layers = view->GetStressLayers();
    int quantity = view->GetStressQuantity();
    int vectorKind = view->GetStressVectorKind();
    int principal = view->GetPrincipalSelector();
    switch (id) {
        case Cmd::kColourMap:
            // With code 9 shown and 10 selected, the map stays on and moves to 10; a second run
            // clears the layer bit but leaves the quantity at 10.
            if ((layers & kStressColourMap) && quantity == key) {
                layers &= ~kStressColourMap;
            } else {
                layers |= kStressColourMap;
                quantity = key;
            }
            break;
        case Cmd::kVectors:
            if (key != 0 && key != 12 && key != 13) return;
            if ((layers & kStressDisplacements) && vectorKind == 0) {
                layers &= ~kStressDisplacements;
            } else {
                layers |= kStressDisplacements;
                vectorKind = 0;
            }
            break;
        case Cmd::kSpare1:
            layers ^= kStressDeformedEdges;
            break;
        case Cmd::kSpare2:
            layers ^= kStressDeformedGrid;
            break;
        case Cmd::kSpare3: {
            const int selector = PrincipalSelectorOf(key);
            if (selector < 0) return;
            // If stress crosses are shown and key 17 is selected, the selector changes from 0 to 1
            // and the crosses stay on; repeating the command removes them.
            if ((layers & kStressPrincipalCrosses) && principal == selector) {
                layers &= ~kStressPrincipalCrosses;
            } else {
                layers |= kStressPrincipalCrosses;
                principal = selector;
            }
            break;
        }
        default:  // 35562 does nothing for stress results
            // Returning here skips both the apply and the redraw.
            return;
    }
    view->ApplyStressSettings(layers, quantity, vectorKind, principal, view->GetStressSettings());
    RedrawNow();
}

}  // namespace ShowSpaceStress
