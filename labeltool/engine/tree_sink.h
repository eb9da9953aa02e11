#pragma once
// TreeSink: where the engine puts the items of its trees (steps and actions,
// properties, quantities). The program's dialogs implement it over their tree
// controls; tests record the items.

#include <cstdint>
#include <string>

class TreeSink {
  public:
    using Item = std::intptr_t;
    static constexpr Item kRoot = 0;

    virtual ~TreeSink() = default;
    // Inserts an item after the last child of `parent` (kRoot: at the top)
    // and returns it.
    virtual Item InsertItem(Item parent, const std::string& text, int image, std::int64_t data) = 0;
    virtual void Expand(Item) {}
    virtual void EnsureVisible(Item) {}
    // Rewrites the text of an item.
    virtual void SetItemText(Item, const std::string&) {}
    // The root item at `index` (0 the first), kRoot when there is none.
    virtual Item GetRootItem(int index) const = 0;
};
