#pragma once
// LinkWalk: a walk along linked records (the tips of a vertex's ring, the
// tips of a contour loop, the children of a block) that ends whatever the
// links hold.
//
// A sound ring or loop leads back to its start, and a child list ends at
// null. Links that a damaged file or a failed edit broke can instead lead
// into a cycle that misses the start, where a walk "until back at the start"
// never ends. LinkWalk stops at the start, at a null link, or as soon as it
// goes round such a cycle: it keeps a checkpoint that it moves to the
// current record after 1, 2, 4, 8, ... steps (Brent's cycle search), and
// meeting the checkpoint again means the walk has come round. So a walk takes
// at most about three times as many steps as there are distinct records on
// its way, without knowing their number. A sound walk visits each record
// once; a broken one may go round a short cycle several times within that
// bound.
//
//     LinkWalk<maTip> walk(first);
//     do {
//         maTip* t = walk.Current();
//         ...
//     } while (walk.Step(walk.Current()->next));

#include <cstdint>

namespace ModelOnlySpace {

template <class T>
class LinkWalk {
  public:
    explicit LinkWalk(T* start) : start(start), current(start), checkpoint(start) {}

    T* Current() const { return current; }

    // Moves on to `next`. False when the walk is over: `next` is null, the
    // start, or a record the walk has gone round to again (Broken()).
    bool Step(T* next) {
        if (next == nullptr || next == start || next == checkpoint) {
            broken = next != nullptr && next != start;
            return false;
        }
        current = next;
        if (++steps == span) {
            checkpoint = next;
            span *= 2;
            steps = 0;
        }
        return true;
    }

    // True when the walk ended in a cycle that misses its start.
    bool Broken() const { return broken; }

  private:
    T* start;
    T* current;
    T* checkpoint;
    std::uint64_t span = 1;
    std::uint64_t steps = 0;
    bool broken = false;
};

// Calls visit(record) for `start` and the records its links lead to
// (next(record) gives the link) until a LinkWalk ends or visit answers true;
// answers the record visit accepted, or null.
template <class T, class Next, class Visit>
T* FindAlongLinks(T* start, Next&& next, Visit&& visit) {
    if (start == nullptr) return nullptr;
    LinkWalk<T> walk(start);
    do {
        T* const record = walk.Current();
        if (visit(record)) return record;
    } while (walk.Step(next(walk.Current())));
    return nullptr;
}

// True when the links from `start` lead back to it (a closed ring or loop).
template <class T, class Next>
bool LinksClose(T* start, Next&& next) {
    if (start == nullptr) return false;
    LinkWalk<T> walk(start);
    while (walk.Step(next(walk.Current()))) {
    }
    return !walk.Broken() && next(walk.Current()) == start;
}

}  // namespace ModelOnlySpace
