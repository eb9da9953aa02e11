#pragma once
// The minimum-degree LDL^T elimination on coupling rings, written once for
// the scalar solvers' real records (sparse_elimination.cpp) and the AC
// solver's complex ones (ac/ac_elimination.cpp). Internal: only those two
// files include it, and the same procedure on arrays
// (array_elimination_impl.h), which reads the same record descriptions.
// What the elimination does and how it fails is described with their
// entries, in sparse_elimination.h and ac/ac_elimination.h.
//
// `Records` tells the procedure how one family's records are laid out: a
// RecordLayout of the fields it reads (below), plus
// - Item: the coupling item (Item::Of, Item::Opposite, value), pooled in a
//   MemPoolT<Item>;
// - AddFill(pool, n, m, value): a new item whose half naming n becomes the
//   last of m's ring and whose half naming m the last of n's, both counts
//   grown by one;
// - Reciprocal(pivot): 1 / pivot, failing with the invalid-pivot message;
// - kMsgBrokenFactor, and kMsgCountMismatch for a ring whose length is not
//   its count.
// The node's `diagonal` and `work` are read by name.
//
// The order of the arithmetic follows the rings' order alone, so the same
// records give the same factor and the same solutions, bit for bit, on every
// run.
//
// Internal, included by `sparse_elimination.cpp` and `ac/ac_elimination.cpp` only. the
// minimum-degree LDL^T elimination on coupling rings and its substitution
// (`detail::MinimumDegreeElimination`, `detail::FactorReader`), written once over a description of
// the records (`ScalarRecords` with double values, `AcRecords` with complex ones), so both
// families factorize by one procedure with the same arithmetic order. `scoped_context.h`:
// `ScopedContext`, the per-thread context switch both eliminations use
// (`ScopedEliminationContext`). `elimination_messages.h`: the message ids of both eliminations'
// failures (3084, 3088, 3089).

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/mem_pool.h"
#include "solver/solver.h"

namespace SolverSpace::detail {

// Marks of a node during one elimination step.
inline constexpr uint16_t kNeighbour = 0x1;  // neighbour of the pivot
// Every neighbour is the pivot or one of the pivot's neighbours.
inline constexpr uint16_t kCandidate = 0x2;
inline constexpr uint16_t kUpdated = 0x4;  // already updated in this step
inline constexpr uint16_t kCoupled = 0x8;  // already coupled with the neighbour being updated
inline constexpr uint16_t kAllMarks = kNeighbour | kCandidate | kUpdated | kCoupled;

// The type a pointer to member points into, and the member's type.
template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Class = C;
    using Type = T;
};

// The fields of one family's records that the elimination reads, as
// pointers to members:
// - of a node: its marks (low four bits: the marks above), its count (its
//   ring's half-links; after elimination its factor entries), its ring (the
//   last half-link, null when empty), its previous and next node in the
//   active or eliminated list, and a scratch value free during the
//   factorization (its type is the family's number type);
// - of a half-link: the node it names;
// - of a factor entry: the node it reaches and its multiplier.
template <auto kMarks, auto kCount, auto kRing, auto kPrev, auto kNext, auto kScratch, auto kTarget,
          auto kEntryTarget, auto kEntryMultiplier>
struct RecordLayout {
    using Node = typename MemberOf<decltype(kMarks)>::Class;
    using Value = typename MemberOf<decltype(kScratch)>::Type;
    using HalfLink = typename MemberOf<decltype(kTarget)>::Class;
    using Entry = typename MemberOf<decltype(kEntryTarget)>::Class;

    static uint16_t& Marks(Node& n) { return n.*kMarks; }
    static uint16_t& Count(Node& n) { return n.*kCount; }
    static HalfLink*& Ring(Node& n) { return n.*kRing; }
    static Node*& Prev(Node& n) { return n.*kPrev; }
    static Node*& Next(Node& n) { return n.*kNext; }
    static Node* Prev(const Node& n) { return n.*kPrev; }
    static Node* Next(const Node& n) { return n.*kNext; }
    static Value& Scratch(Node& n) { return n.*kScratch; }
    static Node* Target(const HalfLink* h) { return h->*kTarget; }
    static Node* Target(const Entry& e) { return e.*kEntryTarget; }
    static Value Multiplier(const Entry& e) { return e.*kEntryMultiplier; }
    static void SetEntry(Entry& e, Node* target, Value multiplier) {
        e.*kEntryMultiplier = multiplier;
        e.*kEntryTarget = target;
    }
};

// Reads the entries of a factor pool in the order they were appended, chunk
// by chunk, or backwards from the last. A factor pool is only ever appended
// to and emptied as a whole, so its live entries fill the slots from the
// first slot of its first chunk up to its carve point. A pool that holds
// fewer entries than asked for fails with `brokenFactor`.
template <class Entry>
class FactorReader {
  public:
    FactorReader(const MemPool& pool, int brokenFactor) : m_pool(pool), m_broken(brokenFactor) {}

    void StartForward() {
        m_chunk = m_pool.GetCount() > 0 ? m_pool.FirstChunk() : nullptr;
        if (m_chunk == nullptr) {
            m_pos = m_end = nullptr;
            return;
        }
        m_pos = Slots(m_chunk);
        m_end = ForwardEnd(m_chunk);
    }

    void StartBackward() {
        m_chunk = m_pool.GetCount() > 0 ? m_pool.CurrentChunk() : nullptr;
        if (m_chunk == nullptr) {
            m_pos = m_end = nullptr;
            return;
        }
        m_end = Slots(m_chunk);  // the lower bound when walking backwards
        m_pos = static_cast<Entry*>(m_pool.CarvePoint());
    }

    // Calls visit(entry) for the next `count` entries.
    template <class Visit>
    void Forward(int count, Visit&& visit) {
        while (count > 0) {
            if (m_pos == m_end) NextChunk();
            const int take = static_cast<int>(std::min<std::ptrdiff_t>(count, m_end - m_pos));
            for (int k = 0; k < take; ++k) visit(m_pos[k]);
            m_pos += take;
            count -= take;
        }
    }

    void Skip(int count) {
        Forward(count, [](const Entry&) {});
    }

    // The next `count` entries when all of them lie in the chunk being read
    // (the position moves past them); null, with the position unchanged,
    // when they do not.
    const Entry* TakeForward(int count) {
        if (m_pos == nullptr || m_end - m_pos < count) return nullptr;
        const Entry* const first = m_pos;
        m_pos += count;
        return first;
    }
    // The same backwards: the answer is one past the last of the `count`
    // entries before the position, which moves to the first of them.
    const Entry* TakeBackward(int count) {
        if (m_pos == nullptr || m_pos - m_end < count) return nullptr;
        const Entry* const end = m_pos;
        m_pos -= count;
        return end;
    }

    // Calls visit(entry) for the `count` entries before the position, last
    // first.
    template <class Visit>
    void Backward(int count, Visit&& visit) {
        while (count > 0) {
            if (m_pos == m_end) PreviousChunk();
            const int take = static_cast<int>(std::min<std::ptrdiff_t>(count, m_pos - m_end));
            for (int k = 1; k <= take; ++k) visit(m_pos[-k]);
            m_pos -= take;
            count -= take;
        }
    }

  private:
    static Entry* Slots(MemPoolChunk* chunk) {
        return reinterpret_cast<Entry*>(MemPool::FirstSlot(chunk));
    }
    Entry* ForwardEnd(MemPoolChunk* chunk) const {
        return chunk == m_pool.CurrentChunk() ? static_cast<Entry*>(m_pool.CarvePoint())
                                              : reinterpret_cast<Entry*>(m_pool.SlotsEnd(chunk));
    }
    void NextChunk() {
        if (m_chunk == nullptr || m_chunk == m_pool.CurrentChunk() || m_chunk->next == nullptr)
            ThrowMessageId(m_broken);
        m_chunk = m_chunk->next;
        m_pos = Slots(m_chunk);
        m_end = ForwardEnd(m_chunk);
    }
    void PreviousChunk() {
        if (m_chunk == nullptr || m_chunk->prev == nullptr) ThrowMessageId(m_broken);
        m_chunk = m_chunk->prev;
        m_end = Slots(m_chunk);
        m_pos = reinterpret_cast<Entry*>(m_pool.SlotsEnd(m_chunk));
    }

    const MemPool& m_pool;
    int m_broken;
    MemPoolChunk* m_chunk = nullptr;
    Entry* m_pos = nullptr;
    Entry* m_end = nullptr;
};

template <class Records>
class MinimumDegreeElimination {
  public:
    using R = Records;
    using Node = typename R::Node;
    using Value = typename R::Value;
    using HalfLink = typename R::HalfLink;
    using Item = typename R::Item;
    using Entry = typename R::Entry;
    using CouplingPool = MemPoolT<Item>;
    using FactorPool = MemPoolT<Entry>;

    // Eliminates every node of the list `active` (a sentinel) in minimum-degree
    // order: find the smallest count m and the first node of the list that
    // has it, then sweep from there to the end of the list, eliminating every
    // node whose count is at most m when the sweep reaches it; repeat until
    // the list is empty. Pivots go to the end of `eliminated`, their factor
    // entries to `factor`; every coupling item is freed to `pool`, which is
    // also where fill-in comes from. The nodes' marks must be clear and their
    // counts must count their rings.
    static void EliminateAll(Node& active, Node& eliminated, CouplingPool& pool,
                             FactorPool& factor) {
        while (R::Next(active) != &active) {
            Node* start = R::Next(active);
            unsigned minimum = R::Count(*start);
            for (Node* u = R::Next(*start); u != &active; u = R::Next(*u)) {
                if (R::Count(*u) < minimum) {
                    minimum = R::Count(*u);
                    start = u;
                }
            }
            Node* u = start;
            while (u != &active) {
                if (R::Count(*u) > minimum) {
                    u = R::Next(*u);
                } else {
                    u = EliminateNode(*u, eliminated, pool, factor);
                }
            }
        }
    }

    // Eliminates `pivot` (a member of the active list) and every neighbour
    // that becomes indistinguishable from it; answers the node of the active
    // list from which a sweep continues (the pivot's successor, skipping the
    // nodes eliminated here; the sentinel at the end).
    static Node* EliminateNode(Node& pivot, Node& eliminated, CouplingPool& pool,
                               FactorPool& factor) {
        Node* continuation = &pivot;

        // The pivot with fill-in.
        const Value d = R::Reciprocal(pivot.diagonal);
        pivot.diagonal = d;
        if (HalfLink* const last = R::Ring(pivot)) {
            MarkNeighbours(last, kNeighbour | kCandidate);
            // Neighbours in the order of the pivot's ring, from its last half.
            HalfLink* h = last;
            do {
                Node& n = *R::Target(h);
                Item* const item = Item::Of(h);
                const Value c = item->value;
                const Value l = c * d;
                item->value = l;
                n.diagonal -= c * l;
                // Existing couplings of n with the neighbours not updated
                // yet; the same walk tells whether n is indistinguishable
                // from the pivot.
                UpdateNeighbour(n, Item::Opposite(h), l);
                // Fill-in with the later neighbours not coupled with n yet;
                // their items still hold the unscaled coupling with the pivot.
                for (HalfLink* g = h->next; g != last; g = g->next) {
                    Node& m = *R::Target(g);
                    if ((R::Marks(m) & kCoupled) == 0) {
                        R::AddFill(pool, n, m, -(l * ValueOf(g)));
                    } else {
                        R::Marks(m) &= static_cast<uint16_t>(~kCoupled);
                    }
                }
                R::Marks(n) |= kUpdated;
                h = h->next;
            } while (h != last);
        }

        // The column into the factor, then the indistinguishable neighbours.
        Node* lastCollected = nullptr;
        Node* const candidate =
            CollectColumn(pivot, pool, factor, lastCollected, Workspace().neighbours);
        R::Marks(pivot) &= static_cast<uint16_t>(~kAllMarks);
        if (&pivot == continuation) continuation = R::Next(pivot);
        MoveToEliminated(pivot, eliminated);
        if (candidate != nullptr) {
            EliminateGroup(eliminated, pool, factor, continuation);
            return continuation;
        }

        // The remaining neighbours form a clique around the last one
        // collected; their marks end with this step.
        if (lastCollected != nullptr) {
            constexpr auto kept = static_cast<uint16_t>(~(kNeighbour | kCandidate));
            R::Marks(*lastCollected) &= kept;
            if (HalfLink* const last = R::Ring(*lastCollected)) {
                HalfLink* h = last;
                do {
                    R::Marks(*R::Target(h)) &= kept;
                    h = h->next;
                } while (h != last);
            }
        }
        return continuation;
    }

    // Solves L D L^T x = b in place on the `work` of the eliminated nodes (b
    // in, x out). Targets that are not in the list take part as they stand
    // (the forward sweep subtracts from them, the backward sweep reads them).
    // A node whose work is exactly zero skips its entries in the forward
    // sweep. Entries that do not match the counts fail with kMsgBrokenFactor.
    static void Substitute(const Node& eliminated, const FactorPool& factor) {
        // Every product of an iteration runs this once per block, so the walk
        // is kept tight: a node's entries nearly always lie in the chunk
        // being read and are then taken straight from the slots; the reader
        // handles the entries that continue in the next (or previous) chunk.
        // The arithmetic, and its order, is the same either way.
        FactorReader<Entry> reader(factor, R::kMsgBrokenFactor);
        // Forward: L z = b, then z *= D^-1.
        reader.StartForward();
        int64_t consumed = 0;
        for (Node* p = R::Next(eliminated); p != &eliminated; p = R::Next(*p)) {
            const int n = R::Count(*p);
            consumed += n;
            const Value w = p->work;
            const Entry* const first = reader.TakeForward(n);
            if (first != nullptr) {
                if (w == Value{}) continue;
                for (int k = 0; k < n; ++k)
                    R::Target(first[k])->work -= R::Multiplier(first[k]) * w;
            } else {
                if (w == Value{}) {
                    reader.Skip(n);
                    continue;
                }
                reader.Forward(n,
                               [w](const Entry& e) { R::Target(e)->work -= R::Multiplier(e) * w; });
            }
            p->work = w * p->diagonal;
        }
        if (consumed != factor.GetCount()) ThrowMessageId(R::kMsgBrokenFactor);
        // Backward: L^T x = z.
        reader.StartBackward();
        for (Node* p = R::Prev(eliminated); p != &eliminated; p = R::Prev(*p)) {
            const int n = R::Count(*p);
            Value w = p->work;
            if (const Entry* const last = reader.TakeBackward(n)) {
                for (int k = 1; k <= n; ++k)
                    w -= R::Target(last[-k])->work * R::Multiplier(last[-k]);
            } else {
                reader.Backward(
                    n, [&w](const Entry& e) { w -= R::Target(e)->work * R::Multiplier(e); });
            }
            p->work = w;
        }
    }

  private:
    // Work space of the group elimination, kept per thread so that the
    // steady state allocates nothing.
    struct GroupWorkspace {
        std::vector<Node*> neighbours;  // the pivot's column, in collection order
        std::vector<Node*> members;     // the group first, then the rest
        std::vector<Value> dense;       // couplings among the members, row-major
        std::vector<Item*> items;       // the group's items, freed at the end
    };
    static GroupWorkspace& Workspace() {
        thread_local GroupWorkspace workspace;
        return workspace;
    }

    // The coupling value of the item a half-link belongs to.
    static Value& ValueOf(HalfLink* link) { return Item::Of(link)->value; }

    // A member's place in the group, kept in its scratch meanwhile.
    static std::size_t IndexOf(Node& u) {
        return static_cast<std::size_t>(std::real(R::Scratch(u)));
    }

    // Updates neighbour `n` of an eliminated node E (the pivot) with its
    // multiplier l: every coupling (n, m) with a node m that is another
    // neighbour of E not updated yet loses c(E, m) * l, c(E, m) stashed in
    // m's scratch before the update began. The same walk turns n's ring so
    // that `toE` (n's half naming E) becomes its first half, which the column
    // collection then takes out in constant time. The updated m get kCoupled
    // (no fill-in needed with them), and n loses kCandidate as soon as it has
    // a neighbour other than E that is not one of E's.
    static void UpdateNeighbour(Node& n, HalfLink* toE, Value l) {
        HalfLink* const last = R::Ring(n);
        HalfLink* prev = last;
        HalfLink* beforeE = nullptr;
        do {
            HalfLink* const g = prev->next;
            if (g == toE) {
                beforeE = prev;
            } else {
                Node& m = *R::Target(g);
                const uint16_t marks = R::Marks(m) & (kNeighbour | kUpdated);
                if (marks == kNeighbour) {
                    ValueOf(g) -= R::Scratch(m) * l;
                    R::Marks(m) |= kCoupled;
                } else if (marks == 0) {
                    R::Marks(n) &= static_cast<uint16_t>(~kCandidate);
                }
            }
            prev = g;
        } while (prev != last);
        if (beforeE == nullptr) ThrowMessageId(R::kMsgBrokenFactor);
        R::Ring(n) = beforeE;
    }

    // Marks E's neighbours with `marks` and stashes each one's coupling with
    // E in its scratch (free during the factorization).
    static void MarkNeighbours(HalfLink* const last, uint16_t marks) {
        HalfLink* h = last;
        do {
            Node& n = *R::Target(h);
            R::Marks(n) |= marks;
            R::Scratch(n) = ValueOf(h);
            h = h->next;
        } while (h != last);
    }

    // Moves `u` from the active list to the end of the eliminated list.
    static void MoveToEliminated(Node& u, Node& eliminated) {
        R::Next(*R::Prev(u)) = R::Next(u);
        R::Prev(*R::Next(u)) = R::Prev(u);
        Node* const tail = R::Prev(eliminated);
        R::Prev(u) = tail;
        R::Next(u) = &eliminated;
        R::Next(*tail) = &u;
        R::Prev(eliminated) = &u;
    }

    // Turns the pivot's ring (already scaled: each item holds l) into factor
    // entries in ring order, takes the pivot's half out of every neighbour's
    // ring (it is the neighbour's first half, see UpdateNeighbour) and frees
    // the items. Answers the last neighbour with kCandidate (null when none)
    // and sets `lastCollected` to the last neighbour visited (null when the
    // pivot had no couplings).
    static Node* CollectColumn(Node& pivot, CouplingPool& pool, FactorPool& factor,
                               Node*& lastCollected, std::vector<Node*>& neighbours) {
        lastCollected = nullptr;
        neighbours.clear();
        Node* candidate = nullptr;
        HalfLink* const last = R::Ring(pivot);
        if (last == nullptr) {
            if (R::Count(pivot) != 0) ThrowMessageId(R::kMsgCountMismatch);
            return nullptr;
        }
        unsigned count = 0;
        HalfLink* h = last;
        for (;;) {
            HalfLink* const next = h->next;
            const bool end = next == last;
            Node& n = *R::Target(h);
            R::Marks(n) &= static_cast<uint16_t>(~kUpdated);
            if ((R::Marks(n) & kCandidate) != 0) candidate = &n;
            HalfLink* const first = R::Ring(n)->next;
            if (first == R::Ring(n)) {
                R::Ring(n) = nullptr;
            } else {
                R::Ring(n)->next = first->next;
            }
            --R::Count(n);
            Item* const item = Item::Of(h);
            R::SetEntry(*factor.Allocate(), &n, item->value);
            pool.Free(item);
            ++count;
            lastCollected = &n;
            neighbours.push_back(&n);
            if (end) break;
            h = next;
        }
        R::Ring(pivot) = nullptr;
        // The count is 16 bits; a ring that does not match it would make the
        // substitutions read a wrong number of entries.
        if (count != R::Count(pivot)) ThrowMessageId(R::kMsgCountMismatch);
        return candidate;
    }

    // The indistinguishable neighbours, all at once. After the pivot's
    // elimination its remaining neighbours K form a clique; those that carry
    // kCandidate (the group G) have no neighbours outside K, so eliminating
    // them one after the other creates no fill. Their rows are gathered once
    // into a dense matrix over K and eliminated there in order; the update of
    // the couplings among the rest R = K \ G is written back with one walk of
    // each ring of R (eliminating them one by one would walk every ring of K
    // once per member of the group). Each member of G gets its reciprocal
    // pivot, its factor entries (to the later members and to R, in
    // elimination order) and its place in the eliminated list; the rings of R
    // lose their halves naming G, and R's neighbour marks are cleared.
    static void EliminateGroup(Node& eliminated, CouplingPool& pool, FactorPool& factor,
                               Node*& continuation) {
        GroupWorkspace& w = Workspace();
        w.members.clear();
        for (auto it = w.neighbours.rbegin(); it != w.neighbours.rend(); ++it)
            if ((R::Marks(**it) & kCandidate) != 0) w.members.push_back(*it);
        const std::size_t g = w.members.size();
        for (Node* u : w.neighbours)
            if ((R::Marks(*u) & kCandidate) == 0) w.members.push_back(u);
        const std::size_t k = w.members.size();
        for (std::size_t i = 0; i < k; ++i)
            R::Scratch(*w.members[i]) = Value(static_cast<double>(i));

        w.dense.assign(k * k, Value{});
        Value* const a = w.dense.data();
        for (std::size_t i = 0; i < k; ++i) a[i * k + i] = w.members[i]->diagonal;
        w.items.clear();
        for (std::size_t t = 0; t < g; ++t) {
            Node& u = *w.members[t];
            HalfLink* const last = R::Ring(u);
            std::size_t count = 0;
            if (last != nullptr) {
                HalfLink* h = last;
                do {
                    Node& m = *R::Target(h);
                    if ((R::Marks(m) & kNeighbour) == 0) ThrowMessageId(R::kMsgBrokenFactor);
                    const std::size_t j = IndexOf(m);
                    if (j >= k) ThrowMessageId(R::kMsgBrokenFactor);
                    a[t * k + j] = a[j * k + t] = ValueOf(h);
                    if (j > t) w.items.push_back(Item::Of(h));
                    ++count;
                    h = h->next;
                } while (h != last);
            }
            if (count != k - 1 || R::Count(u) != count) ThrowMessageId(R::kMsgCountMismatch);
        }

        // Dense elimination of the group; the rows of R accumulate the update
        // of their couplings (their diagonals take it in place).
        for (std::size_t t = 0; t < g; ++t) {
            Node& u = *w.members[t];
            Value* const row = a + t * k;
            const Value d = R::Reciprocal(row[t]);
            u.diagonal = d;
            for (std::size_t j = t + 1; j < k; ++j) {
                const Value c = row[j];
                R::SetEntry(*factor.Allocate(), w.members[j], c * d);
                if (c != Value{}) {
                    Value* const target = a + j * k;
                    for (std::size_t m = j; m < k; ++m) target[m] -= c * (row[m] * d);
                }
            }
            R::Count(u) = static_cast<uint16_t>(k - 1 - t);
        }

        // The rest: new diagonals, accumulated couplings, halves naming G
        // removed.
        for (std::size_t i = g; i < k; ++i) {
            Node& r = *w.members[i];
            r.diagonal = a[i * k + i];
            HalfLink* last = R::Ring(r);
            if (last == nullptr) continue;
            HalfLink* prev = last;
            HalfLink* h = last->next;
            for (;;) {
                HalfLink* const next = h->next;
                const bool end = h == last;
                Node& m = *R::Target(h);
                bool removed = false;
                if ((R::Marks(m) & kNeighbour) != 0) {
                    const std::size_t j = IndexOf(m);
                    if (j < g) {
                        removed = true;
                        --R::Count(r);
                        if (prev == h) {
                            last = nullptr;  // it was the only half
                        } else {
                            prev->next = next;
                            if (end) last = prev;
                        }
                    } else if (i < j && j < k) {
                        // Only the row of the earlier member holds the update
                        // of the pair (the dense update fills the upper part).
                        ValueOf(h) += a[i * k + j];
                    }
                }
                if (!removed) prev = h;
                if (end) break;
                h = next;
            }
            R::Ring(r) = last;
        }
        for (std::size_t i = g; i < k; ++i)
            R::Marks(*w.members[i]) &= static_cast<uint16_t>(~kNeighbour);

        for (Item* item : w.items) pool.Free(item);
        for (std::size_t t = 0; t < g; ++t) {
            Node& u = *w.members[t];
            R::Ring(u) = nullptr;
            R::Marks(u) &= static_cast<uint16_t>(~kAllMarks);
            if (&u == continuation) continuation = R::Next(u);
            MoveToEliminated(u, eliminated);
        }
    }
};

}  // namespace SolverSpace::detail
