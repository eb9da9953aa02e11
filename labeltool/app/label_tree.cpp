/*
 * Fills a tree with the labels, the problem item and the circuit elements of a problem open in the
 * main program, and carries a selection back to its model. SetProblem, which AttachEdgesAndBlocks
 * calls itself, has to come first, because the other methods that talk to the main program use the
 * stored problem. Each row gets a number as item data that packs its kind or type, and headings
 * get 0. Errors of the main program are swallowed only while optional documents, circuits or
 * labels are looked up; elsewhere they leave the method and the rows added so far stay.
 */
#include "labeltool/app/label_tree.h"

#include <algorithm>
#include <utility>

#include "labeltool/app/label_tree_pictures.h"
#include "platform/resources.h"
#include "platform/win/image_list.h"

namespace {

// Base image of each label kind (vertex, edge, block) in the label images.
int LabelTreeBaseImage(int kind) { return kind == 1 ? 8 : kind == 2 ? 5 : 2; }

// The label of `kind` named `name` in a data document; empty when the
// document or the label is not there.
CvObject LabelTreeFindLabel(const CvObject& data, int kind, const std::string& name) {
    // Lets callers pass a document that could not be had: nothing is found in it and no call is
    // made.
    if (!data) return {};
    try {
        const CvObject labels = data.Object("Labels", {Variant(std::int32_t{kind})});
        const long count = labels.Long("Count");
        // The main program's collections count from 1 up to and including Count.
        for (long i = 1; i <= count; ++i) {
            CvObject label = labels.Object("Item", {Variant(std::int32_t(i))});
            if (label.Text("Name") == name) return label;
        }
    } catch (const ComError&) {
    }
    return {};
}

// Turns an error on reading `member` into an empty object, so that a problem without that part is
// still listed.
CvObject LabelTreeOptionalObject(const CvObject& owner, const char* member) {
    try {
        return owner.Object(member);
    } catch (const ComError&) {
        return {};
    }
}

}  // namespace

CLabelTree::CLabelTree() = default;
CLabelTree::~CLabelTree() {
    // The tree must not draw with the list once it is gone.
    if (m_images != nullptr && CWnd::IsWindow(m_hWnd)) SetImageList(nullptr, TVSIL_NORMAL);
}

void CLabelTree::SetProblem(const CvObject& problem) {
    m_problem = problem;
    // The pictures are made once, and only when the tree has its window; a later problem reuses
    // them.
    if (m_images == nullptr && m_hWnd != nullptr) {
        m_images = MakeTgdTreeImages(kTgdBitmapLabelTree);
        if (m_images != nullptr) SetImageList(m_images.get(), TVSIL_NORMAL);
    }
}

// The groups come in the fixed order block, edge, vertex, whatever the order of `kinds`, and a
// kind named twice still gives one group.
void CLabelTree::FillLabels(const std::vector<int>& kinds, bool definedOnly) {
    const CvObject data = LabelTreeOptionalObject(m_problem, "DataDoc");
    // With `definedOnly` the library stays empty and is never searched, as labels found only there
    // would be dropped anyway.
    const CvObject library =
        definedOnly ? CvObject() : LabelTreeOptionalObject(m_problem, "LibraryDoc");
    for (int kind : {3, 2, 1}) {
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
        const unsigned heading = kind == 3 ? 432 : kind == 2 ? 431 : 430;
        HTREEITEM group = InsertItem(LoadResString(heading), 0, 0, TVI_ROOT, TVI_LAST);
        SetItemData(group, 0);
        FillKind(group, kind, definedOnly, data, library);
        Expand(group, TVE_EXPAND);
    }
}

void CLabelTree::FillKind(HTREEITEM group, int kind, bool definedOnly, const CvObject& data,
                          const CvObject& library) {
    const CvObject labels = m_problem.Object("Labels", {Variant(std::int32_t{kind})});
    const long count = labels.Long("Count");
    const CvObject shapes = m_problem.Object("Model").Object("Shapes");
    std::vector<std::pair<std::string, int>> listed;  // name, state
    for (long i = 1; i <= count; ++i) {
        const CvObject label = labels.Object("Item", {Variant(std::int32_t(i))});
        const std::string name = label.Text("Name");
        // Only labels some shape of the model carries are offered.
        std::vector<Variant> names{Variant(""), Variant(""), Variant("")};
        // The query takes one name for each kind, in the place kind - 1: edge label "A" asks for
        // {"", "A", ""}. This needs a kind from 1 to 3.
        names[static_cast<std::size_t>(kind - 1)] = Variant(name);
        if (shapes.Object("Labeled", names).Long("Count") == 0) continue;
        const bool inData = static_cast<bool>(LabelTreeFindLabel(data, kind, name));
        // The library is searched only for a label the data document lacks.
        const bool inLibrary =
            !inData && static_cast<bool>(LabelTreeFindLabel(library, kind, name));
        if (definedOnly && !inData) continue;
        // State 0 is a label with content, 1 one found in neither document, 2 one that is there
        // but reports its content as empty.
        int state = 0;
        if (!inData && !inLibrary)
            state = 1;
        else if (label.Object("Content").Bool("Empty"))
            state = 2;
        listed.emplace_back(name, state);
    }
    // Collected first and sorted by name, since the rows are then simply appended in order.
    std::sort(listed.begin(), listed.end());
    for (const auto& [name, state] : listed) {
        const int image = LabelTreeBaseImage(kind) + state;
        HTREEITEM item = InsertItem(name, image, image, group, TVI_LAST);
        // An edge label (kind 2) in state 1 gets picture 5 + 1 = 6 and data 2 * 200 + 20 + 1 =
        // 421. The data is never 0, which sets labels apart from headings.
        SetItemData(item, static_cast<std::uintptr_t>(kind * 200 + 20 + state));
    }
    // A group without labels shows one explaining row, with data 0 so that it is not taken for a
    // label.
    if (listed.empty()) {
        const int image = LabelTreeBaseImage(kind);
        HTREEITEM none = InsertItem(LoadResString(433), image, image, group, TVI_LAST);
        SetItemData(none, 0);
    }
}

void CLabelTree::AddProblemItem() {
    const long type = m_problem.Long("ProblemType");
    const bool ac = type == 6 || type == 8;
    // Types 6 and 8 get the item whatever their Class; the other types need Class 0.
    if (!ac && m_problem.Long("Class") != 0) return;
    HTREEITEM group = InsertItem(LoadResString(454), 0, 0, TVI_ROOT, TVI_LAST);
    SetItemData(group, 0);
    HTREEITEM item = InsertItem(LoadResString(455), 12, 12, group, TVI_LAST);
    SetItemData(item, kProblemItemData);
    Expand(group, TVE_EXPAND);
}

void CLabelTree::AddCircuitElements(bool allTypes) {
    // HasCircuit is asked only from version 5.4 on; an older main program is never sent that call.
    if (!CvVersionAtLeast(5, 4) || !m_problem.Bool("HasCircuit")) return;
    // Loading comes before the circuit is read. If it still cannot be had, the method leaves
    // before a heading is made.
    m_problem.Call("LoadCircuit");
    const CvObject circuit = LabelTreeOptionalObject(m_problem, "Circuit");
    if (!circuit) return;
    const CvObject devices = circuit.Object("Devices");
    const long count = devices.Long("Count");
    std::vector<std::pair<std::string, int>> listed;  // name, element type
    for (long i = 1; i <= count; ++i) {
        const CvObject device = devices.Object("Item", {Variant(std::int32_t(i))});
        const int type = static_cast<int>(device.Long("Type"));
        if (type == kBlockElementType && !allTypes) continue;
        listed.emplace_back(device.Text("Name"), type);
    }
    HTREEITEM group = InsertItem(LoadResString(467), 0, 0, TVI_ROOT, TVI_LAST);
    SetItemData(group, 0);
    std::sort(listed.begin(), listed.end());
    for (const auto& [name, type] : listed) {
        HTREEITEM item = InsertItem(name, type + 13, type + 13, group, TVI_LAST);
        // An element of type 2 gets picture 15 and data 430; the 30, where labels have 20 plus
        // their state, keeps the two sorts of rows apart.
        SetItemData(item, static_cast<std::uintptr_t>(type * 200 + 30));
    }
    Expand(group, TVE_EXPAND);
}

// Adds to what the tree already holds without emptying it, so a second call would list the groups
// twice. Vertices are left out.
void CLabelTree::AttachEdgesAndBlocks(const CvObject& problem) {
    SetProblem(problem);
    FillLabels({2, 3}, false);
    if (HTREEITEM first = GetRootItem()) SelectSetFirstVisible(first);
}

void CLabelTree::SelectLabelsByName(const std::string& name) {
    for (HTREEITEM root = GetRootItem(); root != nullptr; root = GetNextSiblingItem(root)) {
        for (HTREEITEM child = GetChildItem(root); child != nullptr;
             child = GetNextSiblingItem(child)) {
            if (GetItemText(child) != name) continue;
            SetItemState(child, TVIS_SELECTED, TVIS_SELECTED);
            // Leaves only the inner loop: the first match in each group is selected, so an edge
            // and a block of the same name both are.
            break;
        }
    }
}

bool CLabelTree::ShowSelectedInModel() {
    bool cleared = false;
    for (HTREEITEM item : GetSelectedItems()) {
        const std::uintptr_t code = GetItemData(item);
        if (LabelTreeCategory(code) != kCategoryLabel) continue;
        const CvObject model = m_problem.Object("Model");
        // The model's old selection is dropped once, before the first label; doing it for every
        // label would lose the shapes just selected. Without a label among the selected rows the
        // model keeps its selection.
        if (!cleared) {
            const CvObject shapes = model.Object("Shapes");
            if (model.Object("Selection").Long("Count") > 0)
                shapes.Call("Select", {Variant(false)});
            cleared = true;
        }
        SelectLabeledShapes(model, GetItemText(item), LabelTreeKind(code));
    }
    return true;
}
