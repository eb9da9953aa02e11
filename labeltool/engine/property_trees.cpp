/*
 * Fills a property tree with the properties that can be changed on a label, on the whole problem
 * or on a circuit element. The three FromLabel, FromProblem and FromDevice functions read the
 * needed facts from the main program's objects and pass them to the plain Fill functions, which
 * choose property ids by label kind, condition and problem kind. The ids become items through
 * CreateProperty and InsertIntoTree. Each plain Fill function first sets g_nProblemType for its
 * own duration, because property names are looked up by it during insertion.
 */
#include "labeltool/engine/property_trees.h"

#include <initializer_list>

#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_strings.h"
#include "labeltool/engine/property_family.h"
#include "labeltool/engine/tree_sink.h"

namespace {

// Property names follow the problem kind being shown.
class PropertyKindScope {
  public:
    // Saves the global kind and replaces it until the scope ends; the destructor puts it back on
    // early returns and exceptions too. The object needs a name at the point of use, since an
    // unnamed temporary would restore the old kind at once.
    explicit PropertyKindScope(int kind) : m_saved(g_nProblemType) { g_nProblemType = kind; }
    ~PropertyKindScope() { g_nProblemType = m_saved; }

  private:
    int m_saved;
};

// Inserts in the order given. The ids must lie in 1..55, as CreateProperty returns null for others
// and the result is used directly.
void InsertProperties(TreeSink& tree, TreeSink::Item parent, std::initializer_list<int> ids) {
    for (int id : ids) CreateProperty(id)->InsertIntoTree(tree, parent);
}

// A heading carries the number 0 in place of a property code. As ids start at 1, it cannot be
// mistaken for a property.
TreeSink::Item InsertGroup(TreeSink& tree, TreeSink::Item parent, int stringId, int image = 4) {
    return tree.InsertItem(parent, TgdString(stringId), image, 0);
}

void InsertText(TreeSink& tree, int stringId) {
    tree.InsertItem(TreeSink::kRoot, TgdString(stringId), 4, 0);
}

bool IsHeatKind(int kind) { return kind == 2 || kind == 3; }

}  // namespace

// Chooses by label kind first, then by problem kind and condition. Where a label of kind 1 or 2
// has nothing to change, a text item says so instead of leaving the tree empty.
void FillLabelProperties(TreeSink& tree, const LabelContentFacts& facts, int kind) {
    PropertyKindScope scope(kind);
    if (facts.empty) {
        InsertText(tree, 805);
        return;
    }
    const TreeSink::Item root = TreeSink::kRoot;
    switch (facts.labelKind) {
        case 1:
            // Problem kind 4 offers a fixed set for label kinds 1 and 2, whatever the condition
            // kind.
            if (kind == 4) {
                InsertProperties(tree, root, {24, 25});
                InsertProperties(tree, InsertGroup(tree, root, 397), {27, 26});
            } else if (facts.conditionKind == 1) {
                // Ids 10, 16 and 42 use the same name table, but 16 and 42 also have a phase
                // component, so kinds 6 and 8 need their own ids. The choices of the same shape
                // below follow this pattern.
                InsertProperties(tree, root, {kind == 6 ? 16 : kind == 8 ? 42 : 10});
            } else if (facts.conditionKind == 4) {
                InsertProperties(tree, root, {kind == 6 ? 17 : kind == 8 ? 43 : 11});
            } else {
                InsertText(tree, 809);
            }
            return;
        case 2: {
            if (kind == 4) {
                InsertProperties(tree, InsertGroup(tree, root, 398), {28, 29});
                InsertProperties(tree, root, {30, 31});
                return;
            }
            // Notes whether anything went in. The heat conditions come on top of the condition
            // kind, so text 809 can be decided only after both have been looked at.
            bool added = false;
            if (facts.conditionKind == 1) {
                InsertProperties(tree, root, {kind == 6 ? 18 : kind == 8 ? 44 : 8});
                added = true;
            } else if (facts.conditionKind == 2) {
                InsertProperties(tree, root, {kind == 6 ? 19 : kind == 8 ? 45 : 9});
                added = true;
            } else if (facts.conditionKind == 3) {
                InsertText(tree, 808);
                added = true;
            }
            // Independent of the condition kind: a label with condition kind 2 and both facts set
            // shows 9, 12 and 13.
            if (IsHeatKind(kind)) {
                if (facts.convection) {
                    InsertProperties(tree, root, {12});
                    added = true;
                }
                if (facts.radiation) {
                    InsertProperties(tree, root, {13});
                    added = true;
                }
            }
            if (!added) InsertText(tree, 809);
            return;
        }
        case 3:
            switch (kind) {
                case 0:
                    InsertProperties(tree, root, {4, 5});
                    return;
                case 1:
                    InsertProperties(tree, root, {1, 2, 3});
                    return;
                case 2:
                    InsertProperties(tree, root, {6, 7});
                    return;
                case 3: {
                    InsertProperties(tree, root, {6, 7});
                    const TreeSink::Item group = InsertGroup(tree, root, 399);
                    InsertProperties(tree, group, {14, 15});
                    // The one group opened here; the other groups are left as the tree shows them.
                    tree.Expand(group);
                    return;
                }
                case 4: {
                    InsertProperties(tree, InsertGroup(tree, root, 400), {32, 33, 34});
                    const TreeSink::Item loads = InsertGroup(tree, root, 401);
                    InsertProperties(tree, loads, {35, 36});
                    // Group 419 hangs below group 401, not below the root, and has image 2 instead
                    // of the default 4.
                    InsertProperties(tree, InsertGroup(tree, loads, 419, 2), {37, 38});
                    InsertProperties(tree, InsertGroup(tree, root, 402), {39, 40});
                    return;
                }
                case 5:
                    InsertProperties(tree, root, {23});
                    return;
                case 6:
                    InsertProperties(tree, root, {20, 21, 22});
                    return;
                case 7:
                    InsertProperties(tree, root, {1, 2, 3, 41});
                    return;
                case 8:
                    InsertProperties(tree, root, {46, 47});
                    return;
                default:
                    return;
            }
        default:
            InsertText(tree, 809);
            return;
    }
}

// The two properties are independent, so the tree may get both, one or none; no text item marks
// the empty case.
void FillPropertyTree(TreeSink& tree, int kind, int problemClass, bool zLengthOffered) {
    PropertyKindScope scope(kind);
    if (kind == 6 || kind == 8) InsertProperties(tree, TreeSink::kRoot, {48});
    if (zLengthOffered && problemClass == 0) InsertProperties(tree, TreeSink::kRoot, {49});
}

void FillElementPropertyTree(TreeSink& tree, int elementKind, int kind) {
    PropertyKindScope scope(kind);
    // The id below is computed from the element kind, so this check keeps it within 50..54.
    if (elementKind < 0 || elementKind > 4) {
        InsertText(tree, 806);
        return;
    }
    // The element kinds follow the table's order: 0 gives id 50 ("R"), 3 gives 53 ("U") and 4
    // gives 54 ("I").
    InsertProperties(tree, TreeSink::kRoot, {50 + elementKind});
    // Id 55 ("Phi") is added only for these two elements and only in problem kind 6.
    if (kind == 6 && (elementKind == 3 || elementKind == 4)) {
        InsertProperties(tree, TreeSink::kRoot, {55});
    }
}

void FillLabelPropertiesFromLabel(TreeSink& tree, const CvObject& label, int problemKind) {
    LabelContentFacts facts;
    facts.labelKind = static_cast<int>(label.Long("Kind"));
    const CvObject content = label.Object("Content");
    facts.empty = content.Bool("Empty");
    // Label kind 3 is filled by problem kind alone, so its condition type is not asked for.
    if (!facts.empty && facts.labelKind != 3) {
        facts.conditionKind = static_cast<int>(content.Long("ConditionType"));
    }
    // Asked for only where FillLabelProperties uses the answers: label kind 2 in problem kinds 2
    // and 3.
    if (!facts.empty && facts.labelKind == 2 && IsHeatKind(problemKind)) {
        // The third [out] argument tells whether the condition is on.
        facts.convection = CvObject::ToDouble(content.CallWithOuts("GetConvectionValues", {}, 3)[2]) != 0;
        facts.radiation = CvObject::ToDouble(content.CallWithOuts("GetRadiationValues", {}, 3)[2]) != 0;
    }
    FillLabelProperties(tree, facts, problemKind);
}

// The offer of property 49 depends on the main program's version, at least 5.4, as well as on the
// problem's class, which FillPropertyTree checks.
void FillPropertyTreeFromProblem(TreeSink& tree, const CvObject& problem) {
    FillPropertyTree(tree, static_cast<int>(problem.Long("ProblemType")),
                     static_cast<int>(problem.Long("Class")), CvVersionAtLeast(5, 4));
}

void FillElementPropertyTreeFromDevice(TreeSink& tree, const CvObject& device, int problemKind) {
    FillElementPropertyTree(tree, static_cast<int>(device.Long("Type")), problemKind);
}
