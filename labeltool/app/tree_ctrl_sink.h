/*
 * Lets code that knows only TreeSink fill a tree control, by casting between Item and HTREEITEM
 * and forwarding the calls to the control.
 */
#pragma once
// The engine's trees (TreeSink) inserted into a tree control: the items keep
// their picture for both states and the engine's item data.

#include <cstdint>
#include <string>

#include "labeltool/engine/tree_sink.h"
#include "platform/win/tree_ctrl.h"

class TgdTreeCtrlSink : public TreeSink {
  public:
    explicit TgdTreeCtrlSink(CTreeCtrl& tree) : m_tree(tree) {}
    Item InsertItem(Item parent, const std::string& text, int image, std::int64_t data) override {
        // kRoot is the sink's own marker, so it has to be translated to the control's TVI_ROOT
        // rather than cast.
        HTREEITEM under = parent == kRoot ? TVI_ROOT : reinterpret_cast<HTREEITEM>(parent);
        return reinterpret_cast<Item>(
            m_tree.InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, text, image,
                              image, 0, 0, static_cast<LPARAM>(data), under, TVI_LAST));
    }
    void Expand(Item item) override {
        m_tree.Expand(reinterpret_cast<HTREEITEM>(item), TVE_EXPAND);
    }
    void EnsureVisible(Item item) override {
        m_tree.EnsureVisible(reinterpret_cast<HTREEITEM>(item));
    }
    // Walks the top-level siblings from the first one. An index past the last item ends with a
    // null handle.
    Item GetRootItem(int index) const override {
        HTREEITEM item = m_tree.GetRootItem();
        for (int i = 0; item != nullptr && i < index; ++i) item = m_tree.GetNextSiblingItem(item);
        return reinterpret_cast<Item>(item);
    }

  private:
    // Only a reference is held, so the control must outlive the sink.
    CTreeCtrl& m_tree;
};
