#pragma once
// A pool of edges that also serves as the pool of their tips.
//
// `Base` is a typed pool (MemPoolT or a class derived from it) whose items
// hold their two tips in an array member `tips`, tip 0 first; each tip knows
// its `index` (0 or 1). A tip is numbered by its edge: tip reference =
// 2 × running index of the edge + the tip's index. That numbering is what
// the model file stores for ring links and contour anchors.

#include <cstdint>

template <class Tip, class Base>
class TipPoolT : public Base {
  public:
    using Base::Base;
    using TipType = Tip;

    // The reference of `tip`; -1 for null or a tip outside this pool's chunks.
    int32_t TipIndexOf(const Tip* tip) const {
        if (tip == nullptr) return -1;
        const int32_t item = this->MemPool::IndexOf(tip);
        if (item < 0) return -1;
        return 2 * item + (tip->index != 0 ? 1 : 0);
    }

    // The tip with reference `reference` (live or not); null for a negative
    // reference or one beyond the pool's current chunk.
    Tip* TipAt(int32_t reference) const {
        if (reference < 0) return nullptr;
        auto* item = this->At(reference / 2);
        if (item == nullptr) return nullptr;
        return &item->tips[reference % 2];
    }
};
