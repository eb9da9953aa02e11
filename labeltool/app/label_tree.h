#pragma once
// CLabelTree: the tree in which the user picks what a step refers to: the
// labels of a problem grouped by kind (blocks, edges, vertices), the problem
// itself and the elements of its circuit. Everything is read live from the main
// program through the problem's automation object.
//
// Item data encodes an item's meaning (the step and value dialogs decode it
// the same way): 0 a heading or "None defined" (never chosen); a label
// kind * 200 + 20 + state (state 0 defined, 1 defined nowhere, 2 defined
// but empty); the problem's own properties 10; a circuit element
// type * 200 + 30; a compound contour index * 200 + 40.
//
// The fill operations throw ComError from the main program; callers report
// it and keep what was filled.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "labeltool/app/multi_tree.h"
#include "labeltool/engine/cv_connection.h"

// Parts of an item code.
inline int LabelTreeCategory(std::uintptr_t code) { return static_cast<int>((code / 10) % 20); }
inline int LabelTreeKind(std::uintptr_t code) { return static_cast<int>(code / 200); }
inline int LabelTreeState(std::uintptr_t code) { return static_cast<int>(code % 10); }

class CLabelTree : public CMultiTree {
  public:
    static constexpr int kCategoryProblem = 1;
    static constexpr int kCategoryLabel = 2;
    static constexpr int kCategoryCircuit = 3;
    static constexpr int kCategoryContour = 4;
    static constexpr int kProblemItemData = 10;
    // The element type of a field-model block in the circuit.
    static constexpr int kBlockElementType = 5;

    CLabelTree();
    ~CLabelTree() override;

    // The problem the tree reads; the first call also gives the tree its
    // pictures (bitmap 133).
    void SetProblem(const CvObject& problem);

    // One group per requested kind (3 blocks, 2 edges, 1 vertices, in that
    // order), each listing the labels the model uses. With `definedOnly`
    // only labels of the problem's data document are listed; without, the
    // library's are looked up too and labels defined nowhere get state 1.
    void FillLabels(const std::vector<int>& kinds, bool definedOnly);
    // "General" / "Problem Properties" for the AC problems and every
    // plane-parallel one: the only problems with properties of their own.
    void AddProblemItem();
    // "Circuit Elements" with the devices of the problem's circuit (sorted,
    // the element type in the item data), when the main program is 5.4 or
    // newer and the problem has a circuit. Field-model blocks (type 5) are
    // listed only with `allTypes`: their properties are their labels'.
    void AddCircuitElements(bool allTypes);
    // The edge and block labels, library labels included, scrolled to the top.
    void AttachEdgesAndBlocks(const CvObject& problem);

    // The selected items, in the order shown.
    std::vector<HTREEITEM> GetSelectedItems() const { return GetSelectedItemList(); }
    // Selects under every group the first child named `name`.
    void SelectLabelsByName(const std::string& name);
    // Selects the chosen labels' shapes in the main program's model (its
    // previous selection cleared first).
    bool ShowSelectedInModel();

  private:
    void FillKind(HTREEITEM group, int kind, bool definedOnly, const CvObject& data,
                  const CvObject& library);

    CvObject m_problem;
    std::unique_ptr<CImageList> m_images;
};
