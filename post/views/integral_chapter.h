#pragma once
// CIntegralValuesChapter: the second chapter of the values window. For the
// user's contour it offers the integral quantities of the field kind (the
// tables of post/integral_tables.h) under two groups: 35360 the geometric
// items (length, surface, volume, cross-section) and 35361 the quantities
// of the field kind. Each quantity is a sub-tree (CValuesSubTree) that
// integrates when the user opens it, keeps the value in the chapter's cache
// and shows one value, or for a vector magnitude, angle and components.
//
// What a contour offers follows IsIntegralOffered: a clockwise closed
// contour or an open one encloses no region, so no region integral is
// listed for it. The cache is emptied when the chapter is rebuilt (a new
// contour or display) and when the results change in place (a new time
// layer: RecomputeInPlace shows the new values in the open sub-trees
// without closing them).
//
// An integration that meets an inconsistent mesh shows no value: its
// sub-tree's child carries the integration's message as comment.

#include <cstdint>
#include <string>
#include <vector>

#include "post/integral_tables.h"
#include "post/views/values_chapter.h"

namespace ShowSpace {

class CIntegralValuesChapter;

// One integral quantity of the tree (key 2000 + code); its children are the
// value lines, items of the chapter too.
class CValuesSubTree : public CValuesItem {
  public:
    CValuesSubTree(int level, int key, int image, int selectedImage, std::uint32_t descriptor);

    std::uint32_t GetDescriptor() const { return m_nDescriptor; }
    int GetCode() const { return DescriptorCode(m_nDescriptor); }
    std::uint16_t GetFlags() const { return static_cast<std::uint16_t>(m_nDescriptor >> 16); }
    const std::vector<CValuesItem*>& Children() const { return m_children; }
    CIntegralValuesChapter* GetIntegralChapter() const;

    // Computes when not cached (building the children), then opens the
    // sub-tree when it is not open with children, else closes it.
    void Toggle();
    // Rebuilds the children from the (computed) value.
    virtual void Refresh() = 0;
    // Empties the cache entry and deletes the children.
    void RemoveChildren();
    // The children's values from the recomputed value.
    virtual void RecomputeValues() = 0;
    CValuesItem* AddChild(int level, int key, int image, int selectedImage = -1);
    bool IsExpanded() const;

  protected:
    // The quantity's resource string lines: symbol, caption, unit (its
    // placeholders replaced for the document).
    void QuantityTexts(std::string& symbol, std::string& unit) const;
    // The integration's message when the last value could not be computed.
    std::string m_strError;

  private:
    std::uint32_t m_nDescriptor;
    std::vector<CValuesItem*> m_children;
};

class CValuesSubTreeScalar : public CValuesSubTree {
  public:
    using CValuesSubTree::CValuesSubTree;
    void Refresh() override;
    void RecomputeValues() override;
};

class CValuesSubTreeVector : public CValuesSubTree {
  public:
    using CValuesSubTree::CValuesSubTree;
    void Refresh() override;
    void RecomputeValues() override;
};

class CIntegralValuesChapter : public CValuesChapter {
  public:
    explicit CIntegralValuesChapter(CValuesWnd* wnd) : CValuesChapter(wnd) {}

    // Chooses the table of the document's field kind, adds the root item.
    void Init() override;
    // Without a contour the message item 35054. Otherwise drops the
    // sub-trees no longer offered (or clears), then lists the offered
    // entries of both tables; open sub-trees are computed and opened again.
    void Refresh() override;
    void FormatItem(CValuesItem& item) override;
    bool OnActivate(CValuesItem& item, UINT hitFlags) override;

    // Whether the current contour offers an entry of these flags.
    bool IsOffered(std::uint16_t flags) const;
    // The value of a descriptor: cached, or integrated and cached. Null when
    // there is no contour or the integration failed (`error` then says why).
    const IntegralValue* GetValue(std::uint32_t descriptor, std::string* error = nullptr);
    // The results changed in place: the class table's offered values are
    // recomputed and the open sub-trees show them.
    void RecomputeInPlace();
    CValuesSubTree* AddSubTree(int level, const IntegralEntry& entry, int image, int selectedImage);
    // The sub-tree item of a tree item, or null.
    CValuesSubTree* FindSubTree(HTREEITEM item) const;
    // The sub-tree of a descriptor (level 2, same code and flags), or null.
    CValuesSubTree* FindSubTreeOf(std::uint32_t descriptor) const;
    IntegralValueCache& GetCache() { return m_cache; }
    unsigned GetTextBase() const { return m_table.textBase; }
    // How many integrations ran (each computes one value).
    int IntegrationCount() const { return m_nIntegrations; }

  private:
    void ListEntries(int groupKey, std::span<const IntegralEntry> entries);

    IntegralTable m_table;
    IntegralValueCache m_cache;
    int m_nIntegrations = 0;
};

}  // namespace ShowSpace
