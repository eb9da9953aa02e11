#pragma once
// The minimum-degree LDL^T elimination of minimum_degree_impl.h on a copy of
// the rings in arrays: the same pivots in the same order, the same factor
// entries in the same order and the same numbers, bit for bit. Written once
// for the scalar solvers' vertex system (sparse_elimination.cpp) and the AC
// solver's coarse vertex system (ac/ac_array_elimination.cpp), over the same
// record descriptions the ring procedure reads. Internal: only those two
// files and their tests include it.
//
// A vertex system of a large solve (16,000-19,000 vertices at 1M nodes)
// fills in to some 350,000 factor entries; walked as rings of pooled items,
// every step of the elimination follows a pointer to an item and another to
// the node it names, and the elimination waits on the memory. Here a node's
// ring is a short array of (neighbour, coupling) indices in the ring's
// order, the marks and the coupling values lie in arrays of their own, and
// every operation of the ring procedure (the ring turned so that the pivot's
// half comes first, the halves removed, fill appended as the last half, the
// indistinguishable neighbours eliminated as one dense group) is done on
// them in the same order with the same arithmetic: the factor does not
// depend on which of the two procedures made it.
//
// `Records` is the family's description for MinimumDegreeElimination (a
// RecordLayout plus Item, Reciprocal and kMsgBrokenFactor); the node's
// `diagonal` is read by name, and its scratch through Records::Scratch (read
// when the rings are copied and written back with the pivots, so that the
// records end as the ring procedure leaves them).

#include <algorithm>
#include <atomic>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "base/chunk_arena.h"
#include "base/mem_pool.h"
#include "solver/elimination_messages.h"
#include "solver/elimination_order.h"
#include "solver/minimum_degree_impl.h"
#include "solver/solver.h"

namespace SolverSpace::detail {

// Places of records by their addresses, by open addressing: copying the
// rings looks up every half's node and item (some 100,000 lookups for a
// vertex system at 1M nodes), which a node-based hash map spends more time
// on than the elimination itself.
class AddressIndex {
  public:
    // Room for 2 * expected + 1 places, always with a free slot.
    explicit AddressIndex(std::size_t expected) {
        std::size_t size = 16;
        while (size < 2 * expected + 2) size *= 2;
        m_mask = size - 1;
        m_keys.assign(size, nullptr);
        m_values.resize(size);
    }
    // The place of `key`, and false; or `value` entered as its place, and
    // true, when it has none yet.
    std::pair<int32_t, bool> FindOrAdd(const void* key, int32_t value) {
        for (std::size_t i = Slot(key);; i = (i + 1) & m_mask) {
            if (m_keys[i] == key) return {m_values[i], false};
            if (m_keys[i] == nullptr) {
                m_keys[i] = key;
                m_values[i] = value;
                return {value, true};
            }
        }
    }
    // The place of `key`, -1 when it has none.
    int32_t Find(const void* key) const {
        for (std::size_t i = Slot(key);; i = (i + 1) & m_mask) {
            if (m_keys[i] == key) return m_values[i];
            if (m_keys[i] == nullptr) return -1;
        }
    }

  private:
    std::size_t Slot(const void* key) const {
        const auto bits = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(key));
        return static_cast<std::size_t>((bits >> 4) * 0x9E3779B97F4A7C15ULL >> 20) & m_mask;
    }
    std::size_t m_mask = 0;
    // From the arena, like the elimination's arrays: the index is made and
    // dropped once a solve, in blocks too large for the heap's free lists.
    std::vector<const void*, ChunkArena::Allocator<const void*>> m_keys;
    std::vector<int32_t, ChunkArena::Allocator<int32_t>> m_values;
};

// The rings' memory for one elimination. A ring is a short array that the
// fill grows many times; from the general heap, a coarse or vertex system
// at 1M nodes grew a fresh thread's heap a page at a time, and the page
// faults and the heap's growth took a third to a half of the elimination's
// time. Here blocks come in power-of-two classes carved from slabs of the
// arena's huge-page mappings (a few faults for the whole elimination), a
// freed block serves the next request of its class, and everything goes
// back to the arena with the elimination. Used by one thread.
class RingMemory {
  public:
    RingMemory() = default;
    RingMemory(const RingMemory&) = delete;
    RingMemory& operator=(const RingMemory&) = delete;

    void* Allocate(std::size_t bytes) {
        const std::size_t c = ClassOf(bytes);
        if (void* const block = m_free[c]) {
            m_free[c] = *static_cast<void**>(block);
            return block;
        }
        const std::size_t size = std::size_t{1} << c;
        if (size > kSlabBytes) {
            m_large.push_back(ChunkArena::AllocateBytes(size));
            return m_large.back().get();
        }
        if (static_cast<std::size_t>(m_end - m_at) < size) {
            m_slabs.push_back(ChunkArena::AllocateBytes(kSlabBytes));
            m_at = m_slabs.back().get();
            m_end = m_at + kSlabBytes;
        }
        void* const block = m_at;
        m_at += size;
        return block;
    }
    void Free(void* block, std::size_t bytes) noexcept {
        if (block == nullptr) return;
        const std::size_t c = ClassOf(bytes);
        *static_cast<void**>(block) = m_free[c];
        m_free[c] = block;
    }

  private:
    // A huge page: the arena maps blocks of this size on their own and keeps
    // them for the next one when they come back.
    static constexpr std::size_t kSlabBytes = 2 * 1024 * 1024;
    static constexpr std::size_t kMinClass = 4;  // 16 bytes: room for the free link
    static std::size_t ClassOf(std::size_t bytes) {
        std::size_t c = kMinClass;
        while ((std::size_t{1} << c) < bytes) ++c;
        return c;
    }
    std::vector<ChunkArena::Bytes> m_slabs, m_large;
    std::uint8_t* m_at = nullptr;
    std::uint8_t* m_end = nullptr;
    void* m_free[64] = {};
};

// A standard allocator over one RingMemory.
template <class T>
struct RingAllocator {
    using value_type = T;

    explicit RingAllocator(RingMemory* memory) noexcept : memory(memory) {}
    template <class U>
    RingAllocator(const RingAllocator<U>& other) noexcept : memory(other.memory) {}

    T* allocate(std::size_t count) {
        static_assert(alignof(T) <= 16, "ring blocks are aligned to their 16-byte classes");
        if (count > static_cast<std::size_t>(-1) / 2 / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(memory->Allocate(count * sizeof(T)));
    }
    void deallocate(T* items, std::size_t count) noexcept {
        memory->Free(items, count * sizeof(T));
    }

    template <class U>
    friend bool operator==(const RingAllocator& a, const RingAllocator<U>& b) noexcept {
        return a.memory == b.memory;
    }

    RingMemory* memory;
};

// With `kPattern` the elimination runs on a pattern alone
// (ArrayElimination<R, true>::FindOrder): every decision of the numeric run
// is made (they depend on the rings alone, never on a value) and, instead
// of the arithmetic, the operands of each step are written to an
// EliminationOrder, which ReplayOrder then works through with the numbers.
template <class Records, bool kPattern = false>
class ArrayElimination {
  public:
    using R = Records;
    using Node = typename R::Node;
    using Value = typename R::Value;
    using HalfLink = typename R::HalfLink;
    using Item = typename R::Item;
    using Entry = typename R::Entry;
    using FactorPool = MemPoolT<Entry>;

    // Eliminates every node of the list `active` (a sentinel) as
    // MinimumDegreeElimination<Records>::EliminateAll would: pivots to the
    // end of `eliminated` (each with its reciprocal pivot in `diagonal`, its
    // number of factor entries as its count, an empty ring and clear marks),
    // their entries to `factor`; `active` ends empty. The coupling items
    // stay in the pool the rings were made from, all of them dead: the
    // caller resets that pool.
    //
    // Returns false, with nothing changed, when the rings cannot be copied
    // as they stand: a half naming a node that is not in `active`, the
    // ring's own node or a node that the ring names twice, an item that is
    // not in both of its nodes' rings, or a ring whose length is not its
    // count. The caller then runs the ring procedure, which handles or
    // refuses such rings. A pivot that is zero or not finite fails as
    // Records::Reciprocal fails, a ring outgrowing 16 bits with
    // kMsgTooManyCouplings; the records are then left as they were.
    static bool Run(Node& eliminated, Node& active, FactorPool& factor) {
        ArrayElimination elimination;
        if (!elimination.Load(active)) return false;
        elimination.EliminateAll(&factor);
        elimination.Store(eliminated, active);
        return true;
    }

    // The order of eliminating the system whose couplings are the node
    // pairs `order.pairs` (places 0 .. order.nodes - 1 in the active list's
    // order; a pair met again adds to the coupling it made before, as
    // Couplings::AddOrAccumulate does), into the rest of `order`. Returns
    // false, leaving `order` unusable, for a pair naming a node twice or
    // outside the list, or a ring reaching kMaxCount couplings: the numeric
    // run on the rings then handles or refuses the system as it stands.
    // `stop`, when given and set, ends the run at the next pivot: false.
    static bool FindOrder(EliminationOrder& order,
                          const std::atomic<bool>* stop = nullptr) requires kPattern {
        ArrayElimination elimination;
        if (!elimination.LoadPattern(order)) return false;
        elimination.m_stop = stop;
        elimination.m_tape.swap(order.tape);
        elimination.m_tape.clear();
        elimination.EliminateAll(nullptr);
        elimination.m_tape.swap(order.tape);
        if (elimination.m_stopped) return false;
        order.items = static_cast<int32_t>(elimination.m_values.size());
        order.eliminated.assign(elimination.m_eliminated.begin(), elimination.m_eliminated.end());
        order.entries.assign(elimination.m_entries.begin(), elimination.m_entries.end());
        return true;
    }

  private:
    static constexpr std::size_t kMaxCount = UINT16_MAX;

    // One half of a coupling as it lies in a node's ring: the node it names
    // and its item (whose value both halves share).
    struct Half {
        int32_t node;
        int32_t item;
    };
    template <class T>
    using Vector = std::vector<T, ChunkArena::Allocator<T>>;
    using HalfList = std::vector<Half, RingAllocator<Half>>;

    bool Load(Node& active);
    bool LoadPattern(EliminationOrder& order);
    // The active list in node order (the sentinel at `n`) and empty rings
    // and per-node values for `n` nodes.
    void ResetNodes(std::size_t n);
    void EliminateAll(FactorPool* factor);
    void Store(Node& eliminated, Node& active);
    int32_t EliminateNode(int32_t pivot, FactorPool* factor);
    void UpdateNeighbour(int32_t n, int32_t pivotItem, Value l);
    void EliminateGroup(FactorPool* factor, int32_t& continuation);
    int32_t AddFill(int32_t n, int32_t m, Value value);
    void MoveToEliminated(int32_t u);
    void AddEntry(FactorPool* factor, int32_t target, Value value) {
        R::SetEntry(*factor->Allocate(), m_nodes[static_cast<std::size_t>(target)], value);
    }
    std::size_t IndexOf(int32_t u) const {
        return static_cast<std::size_t>(std::real(m_scratch[static_cast<std::size_t>(u)]));
    }
    int32_t NewItem(Value value) {
        if (!m_freeItems.empty()) {
            const int32_t id = m_freeItems.back();
            m_freeItems.pop_back();
            m_values[static_cast<std::size_t>(id)] = value;
            return id;
        }
        m_values.push_back(value);
        return static_cast<int32_t>(m_values.size() - 1);
    }
    void FreeItem(int32_t id) { m_freeItems.push_back(id); }
    uint16_t& Marks(int32_t u) { return m_marks[static_cast<std::size_t>(u)]; }
    HalfList& Ring(int32_t u) { return m_rings[static_cast<std::size_t>(u)]; }
    // An eliminated node's ring stays empty: its block serves the fill.
    void DropRing(int32_t u) { HalfList(Ring(u).get_allocator()).swap(Ring(u)); }

    // Per node, by its place in the active list as it was given (the
    // sentinel is the one past the last).
    Vector<Node*> m_nodes;
    Vector<int32_t> m_prev, m_next;
    // First half first, last half last: one small array per node, grown by
    // the fill, in memory of this elimination's own (the arena would serve
    // each under its lock, shared with the workers' blocks meanwhile).
    RingMemory m_ringMemory;
    Vector<HalfList> m_rings;
    Vector<Value> m_diagonal, m_scratch;
    Vector<uint16_t> m_marks;
    Vector<uint16_t> m_entries;  // factor entries of an eliminated node
    Vector<int32_t> m_eliminated;
    // Per coupling item.
    Vector<Value> m_values;
    Vector<int32_t> m_freeItems;
    // Work space of one step.
    Vector<Half> m_order;          // the pivot's halves in processing order
    Vector<int32_t> m_neighbours;  // the pivot's column, in collection order
    Vector<int32_t> m_members;     // a group first, then the rest
    Vector<Value> m_dense;         // the group's rows over its clique
    Vector<Value> m_scaled;        // a group pivot's row times its reciprocal
    Vector<int32_t> m_groupItems;
    // The steps' operands of a run on a pattern (EliminationOrder::tape),
    // and what ends such a run early.
    Vector<int32_t> m_tape;
    const std::atomic<bool>* m_stop = nullptr;
    bool m_stopped = false;
};

// Links `node` in at the end of the circular list headed by `list`.
template <class R>
void AppendNode(typename R::Node& list, typename R::Node& node) {
    typename R::Node* const tail = R::Prev(list);
    R::Prev(node) = tail;
    R::Next(node) = &list;
    R::Next(*tail) = &node;
    R::Prev(list) = &node;
}

template <class Records, bool kPattern>
void ArrayElimination<Records, kPattern>::ResetNodes(std::size_t n) {
    const auto sentinel = static_cast<int32_t>(n);
    m_prev.resize(n + 1);
    m_next.resize(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        m_prev[i] = i == 0 ? sentinel : static_cast<int32_t>(i - 1);
        m_next[i] = i == n ? 0 : static_cast<int32_t>(i + 1);
    }
    if (n == 0) m_next[n] = sentinel;
    m_rings.assign(n, HalfList(RingAllocator<Half>(&m_ringMemory)));
    m_diagonal.resize(n);
    m_scratch.assign(n, Value{});
    m_marks.assign(n, 0);
    m_entries.assign(n, 0);
}

template <class Records, bool kPattern>
bool ArrayElimination<Records, kPattern>::Load(Node& active) {
    std::size_t halfCount = 0;
    for (Node* p = R::Next(active); p != &active; p = R::Next(*p)) {
        if (m_nodes.size() >= static_cast<std::size_t>(INT32_MAX / 2 - 1)) return false;
        m_nodes.push_back(p);
        halfCount += R::Count(*p);
    }
    const std::size_t n = m_nodes.size();
    AddressIndex index(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!index.FindOrAdd(m_nodes[i], static_cast<int32_t>(i)).second) return false;
    ResetNodes(n);
    // A sound ring system has half as many items as halves; a broken one at
    // most one per half (a ring longer than its count is refused below), and
    // the index keeps room for that many.
    AddressIndex items(halfCount / 2 + 1);
    Vector<uint8_t> halves;  // per item: the halves met
    Vector<int32_t> stamp(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        Node& node = *m_nodes[i];
        m_diagonal[i] = node.diagonal;
        m_scratch[i] = R::Scratch(node);
        m_marks[i] = R::Marks(node);
        HalfList& ring = m_rings[i];
        ring.reserve(R::Count(node));
        if (HalfLink* const last = R::Ring(node)) {
            HalfLink* h = last->next;
            for (;;) {
                if (ring.size() >= kMaxCount || ring.size() >= R::Count(node)) return false;
                const int32_t t = index.Find(R::Target(h));
                if (t < 0) return false;
                auto& seen = stamp[static_cast<std::size_t>(t)];
                if (static_cast<std::size_t>(t) == i || seen == static_cast<int32_t>(i))
                    return false;
                seen = static_cast<int32_t>(i);
                if (R::Target(Item::Opposite(h)) != &node) return false;
                Item* const item = Item::Of(h);
                const auto [at, added] = items.FindOrAdd(item, static_cast<int32_t>(halves.size()));
                if (added) {
                    halves.push_back(0);
                    m_values.push_back(item->value);
                }
                ++halves[static_cast<std::size_t>(at)];
                ring.push_back(Half{t, at});
                if (h == last) break;
                h = h->next;
            }
        }
        if (ring.size() != R::Count(node)) return false;
    }
    for (const uint8_t count : halves)
        if (count != 2) return false;
    return true;
}

template <class Records, bool kPattern>
bool ArrayElimination<Records, kPattern>::LoadPattern(EliminationOrder& order) {
    const std::size_t n = order.nodes < 0 ? 0 : static_cast<std::size_t>(order.nodes);
    if (n >= static_cast<std::size_t>(INT32_MAX / 2 - 1)) return false;
    if (order.pairs.size() % 2 != 0) return false;
    m_nodes.assign(n, nullptr);
    ResetNodes(n);
    const std::size_t pairCount = order.pairs.size() / 2;
    order.pairItem.resize(pairCount);
    for (std::size_t k = 0; k < pairCount; ++k) {
        const int32_t a = order.pairs[2 * k];
        const int32_t b = order.pairs[2 * k + 1];
        if (a < 0 || b < 0 || a == b || static_cast<std::size_t>(a) >= n ||
            static_cast<std::size_t>(b) >= n)
            return false;
        int32_t item = -1;
        for (const Half& h : Ring(a)) {
            if (h.node == b) {
                item = h.item;
                break;
            }
        }
        if (item < 0) {
            // The ring copy refuses rings of kMaxCount halves.
            if (Ring(a).size() + 1 >= kMaxCount || Ring(b).size() + 1 >= kMaxCount) return false;
            item = NewItem(Value{});
            Ring(a).push_back(Half{b, item});
            Ring(b).push_back(Half{a, item});
        }
        order.pairItem[k] = item;
    }
    return true;
}

template <class Records, bool kPattern>
void ArrayElimination<Records, kPattern>::EliminateAll(FactorPool* factor) {
    const auto sentinel = static_cast<int32_t>(m_nodes.size());
    while (m_next[static_cast<std::size_t>(sentinel)] != sentinel) {
        int32_t start = m_next[static_cast<std::size_t>(sentinel)];
        std::size_t minimum = Ring(start).size();
        for (int32_t u = m_next[static_cast<std::size_t>(start)]; u != sentinel;
             u = m_next[static_cast<std::size_t>(u)]) {
            if (Ring(u).size() < minimum) {
                minimum = Ring(u).size();
                start = u;
            }
        }
        int32_t u = start;
        while (u != sentinel) {
            if constexpr (kPattern) {
                if (m_stop != nullptr && m_stop->load(std::memory_order_relaxed)) {
                    m_stopped = true;
                    return;
                }
            }
            if (Ring(u).size() > minimum)
                u = m_next[static_cast<std::size_t>(u)];
            else
                u = EliminateNode(u, factor);
        }
    }
}

template <class Records, bool kPattern>
int32_t ArrayElimination<Records, kPattern>::EliminateNode(int32_t pivot, FactorPool* factor) {
    int32_t continuation = pivot;
    const auto p = static_cast<std::size_t>(pivot);
    [[maybe_unused]] Value d{};
    if constexpr (!kPattern) {
        d = R::Reciprocal(m_diagonal[p]);
        m_diagonal[p] = d;
    }
    // The processing order: the ring's last half, then from its first on.
    m_order.clear();
    const HalfList& ring = Ring(pivot);
    if (!ring.empty()) {
        m_order.push_back(ring.back());
        m_order.insert(m_order.end(), ring.begin(), ring.end() - 1);
    }
    const std::size_t count = m_order.size();
    if constexpr (kPattern) {
        m_tape.push_back(pivot);
        m_tape.push_back(static_cast<int32_t>(count));
        for (const Half& h : m_order) {
            m_tape.push_back(h.node);
            m_tape.push_back(h.item);
        }
    }
    for (const Half& h : m_order) {
        Marks(h.node) |= kNeighbour | kCandidate;
        if constexpr (!kPattern)
            m_scratch[static_cast<std::size_t>(h.node)] =
                m_values[static_cast<std::size_t>(h.item)];
    }
    for (std::size_t t = 0; t < count; ++t) {
        const Half h = m_order[t];
        const int32_t n = h.node;
        Value l{};
        if constexpr (!kPattern) {
            Value& item = m_values[static_cast<std::size_t>(h.item)];
            const Value c = item;
            l = c * d;
            item = l;
            m_diagonal[static_cast<std::size_t>(n)] -= c * l;
        }
        // A run on a pattern writes how many (item, node) updates and how
        // many (fill item, item) products follow, each before its list.
        [[maybe_unused]] std::size_t counted = m_tape.size();
        if constexpr (kPattern) m_tape.push_back(0);
        UpdateNeighbour(n, h.item, l);
        if constexpr (kPattern) {
            m_tape[counted] = static_cast<int32_t>((m_tape.size() - counted - 1) / 2);
            counted = m_tape.size();
            m_tape.push_back(0);
        }
        for (std::size_t s = t + 1; s < count; ++s) {
            const Half g = m_order[s];
            if ((Marks(g.node) & kCoupled) == 0) {
                if constexpr (kPattern) {
                    m_tape.push_back(AddFill(n, g.node, Value{}));
                    m_tape.push_back(g.item);
                } else {
                    AddFill(n, g.node, -(l * m_values[static_cast<std::size_t>(g.item)]));
                }
            } else {
                Marks(g.node) &= static_cast<uint16_t>(~kCoupled);
            }
        }
        if constexpr (kPattern)
            m_tape[counted] = static_cast<int32_t>((m_tape.size() - counted - 1) / 2);
        Marks(n) |= kUpdated;
    }

    // The column into the factor: each neighbour's first half is the one
    // naming the pivot (UpdateNeighbour turned its ring so).
    int32_t candidate = -1;
    int32_t lastCollected = -1;
    m_neighbours.clear();
    for (const Half& h : m_order) {
        const int32_t n = h.node;
        Marks(n) &= static_cast<uint16_t>(~kUpdated);
        if ((Marks(n) & kCandidate) != 0) candidate = n;
        HalfList& other = Ring(n);
        if (other.empty()) ThrowMessageId(R::kMsgBrokenFactor);
        other.erase(other.begin());
        if constexpr (!kPattern) AddEntry(factor, n, m_values[static_cast<std::size_t>(h.item)]);
        FreeItem(h.item);
        lastCollected = n;
        m_neighbours.push_back(n);
    }
    DropRing(pivot);
    m_entries[p] = static_cast<uint16_t>(count);
    Marks(pivot) &= static_cast<uint16_t>(~kAllMarks);
    if (pivot == continuation) continuation = m_next[p];
    MoveToEliminated(pivot);
    if constexpr (kPattern) m_tape.push_back(candidate >= 0 ? 1 : 0);
    if (candidate >= 0) {
        EliminateGroup(factor, continuation);
        return continuation;
    }
    if (lastCollected >= 0) {
        constexpr auto kept = static_cast<uint16_t>(~(kNeighbour | kCandidate));
        Marks(lastCollected) &= kept;
        for (const Half& h : Ring(lastCollected)) Marks(h.node) &= kept;
    }
    return continuation;
}

template <class Records, bool kPattern>
void ArrayElimination<Records, kPattern>::UpdateNeighbour(int32_t n, int32_t pivotItem, Value l) {
    HalfList& ring = Ring(n);
    std::size_t toPivot = ring.size();
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const Half g = ring[k];
        if (g.item == pivotItem) {
            toPivot = k;
            continue;
        }
        const uint16_t marks = Marks(g.node) & (kNeighbour | kUpdated);
        if (marks == kNeighbour) {
            if constexpr (kPattern) {
                m_tape.push_back(g.item);
                m_tape.push_back(g.node);
            } else {
                m_values[static_cast<std::size_t>(g.item)] -=
                    m_scratch[static_cast<std::size_t>(g.node)] * l;
            }
            Marks(g.node) |= kCoupled;
        } else if (marks == 0) {
            Marks(n) &= static_cast<uint16_t>(~kCandidate);
        }
    }
    if (toPivot == ring.size()) ThrowMessageId(R::kMsgBrokenFactor);
    std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(toPivot), ring.end());
}

template <class Records, bool kPattern>
int32_t ArrayElimination<Records, kPattern>::AddFill(int32_t n, int32_t m, Value value) {
    if (Ring(n).size() >= kMaxCount || Ring(m).size() >= kMaxCount)
        ThrowMessageId(kMsgTooManyCouplings);
    const int32_t item = NewItem(value);
    Ring(m).push_back(Half{n, item});
    Ring(n).push_back(Half{m, item});
    return item;
}

template <class Records, bool kPattern>
void ArrayElimination<Records, kPattern>::MoveToEliminated(int32_t u) {
    const auto k = static_cast<std::size_t>(u);
    m_next[static_cast<std::size_t>(m_prev[k])] = m_next[k];
    m_prev[static_cast<std::size_t>(m_next[k])] = m_prev[k];
    m_eliminated.push_back(u);
}

template <class Records, bool kPattern>
void ArrayElimination<Records, kPattern>::EliminateGroup(FactorPool* factor,
                                                         int32_t& continuation) {
    m_members.clear();
    for (auto it = m_neighbours.rbegin(); it != m_neighbours.rend(); ++it)
        if ((Marks(*it) & kCandidate) != 0) m_members.push_back(*it);
    const std::size_t g = m_members.size();
    for (const int32_t u : m_neighbours)
        if ((Marks(u) & kCandidate) == 0) m_members.push_back(u);
    const std::size_t k = m_members.size();
    for (std::size_t i = 0; i < k; ++i)
        m_scratch[static_cast<std::size_t>(m_members[i])] = Value(static_cast<double>(i));
    // A run on a pattern writes the group's size and members, then its
    // couplings' (item, row, column) in the dense matrix, then the rest's
    // updates as (item, row, column), each list after its length.
    [[maybe_unused]] std::size_t counted = m_tape.size();
    if constexpr (kPattern) {
        m_tape.push_back(static_cast<int32_t>(g));
        m_tape.push_back(static_cast<int32_t>(k));
        m_tape.insert(m_tape.end(), m_members.begin(), m_members.end());
        counted = m_tape.size();
        m_tape.push_back(0);
    }

    // Only the upper triangle of the k by k matrix is read: the group's
    // rows are filled from their rings (each member is coupled with every
    // other), the rest's rows start from 0 above their diagonals. A group
    // of a few hundred members would otherwise clear megabytes.
    [[maybe_unused]] Value* a = nullptr;
    if constexpr (!kPattern) {
        if (m_dense.size() < k * k) m_dense.resize(std::max(k * k, 2 * m_dense.size()));
        a = m_dense.data();
        for (std::size_t i = 0; i < k; ++i) {
            a[i * k + i] = m_diagonal[static_cast<std::size_t>(m_members[i])];
            if (i >= g) std::fill(a + i * k + i + 1, a + (i + 1) * k, Value{});
        }
    }
    m_groupItems.clear();
    for (std::size_t t = 0; t < g; ++t) {
        const HalfList& ring = Ring(m_members[t]);
        for (const Half& h : ring) {
            if ((Marks(h.node) & kNeighbour) == 0) ThrowMessageId(R::kMsgBrokenFactor);
            const std::size_t j = IndexOf(h.node);
            if (j >= k || j == t) ThrowMessageId(R::kMsgBrokenFactor);
            if constexpr (kPattern) {
                m_tape.push_back(h.item);
                m_tape.push_back(static_cast<int32_t>(std::min(t, j)));
                m_tape.push_back(static_cast<int32_t>(std::max(t, j)));
            } else {
                a[std::min(t, j) * k + std::max(t, j)] = m_values[static_cast<std::size_t>(h.item)];
            }
            if (j > t) m_groupItems.push_back(h.item);
        }
        if (ring.size() != k - 1) ThrowMessageId(R::kMsgBrokenFactor);
    }
    if constexpr (kPattern) {
        m_tape[counted] = static_cast<int32_t>((m_tape.size() - counted - 1) / 3);
        counted = m_tape.size();
        m_tape.push_back(0);
    }

    // Dense elimination of the group; the rows of the rest accumulate the
    // update of their couplings (their diagonals take it in place). The
    // pivot's row scaled by its reciprocal is the same for every row it
    // updates, so it is scaled once (the same products as scaling it for
    // each).
    if constexpr (!kPattern) {
        if (m_scaled.size() < k) m_scaled.resize(std::max(k, 2 * m_scaled.size()));
        Value* const scaled = m_scaled.data();
        for (std::size_t t = 0; t < g; ++t) {
            const int32_t u = m_members[t];
            const Value* const row = a + t * k;
            const Value d = R::Reciprocal(row[t]);
            m_diagonal[static_cast<std::size_t>(u)] = d;
            for (std::size_t m = t + 1; m < k; ++m) scaled[m] = row[m] * d;
            for (std::size_t j = t + 1; j < k; ++j) {
                const Value c = row[j];
                AddEntry(factor, m_members[j], scaled[j]);
                if (c != Value{}) {
                    Value* const target = a + j * k;
                    for (std::size_t m = j; m < k; ++m) target[m] -= c * scaled[m];
                }
            }
        }
    }
    for (std::size_t t = 0; t < g; ++t)
        m_entries[static_cast<std::size_t>(m_members[t])] = static_cast<uint16_t>(k - 1 - t);

    // The rest: new diagonals, accumulated couplings, halves naming the
    // group removed.
    for (std::size_t i = g; i < k; ++i) {
        const int32_t r = m_members[i];
        if constexpr (!kPattern) m_diagonal[static_cast<std::size_t>(r)] = a[i * k + i];
        HalfList& ring = Ring(r);
        std::size_t kept = 0;
        for (std::size_t s = 0; s < ring.size(); ++s) {
            const Half h = ring[s];
            if ((Marks(h.node) & kNeighbour) != 0) {
                const std::size_t j = IndexOf(h.node);
                if (j < g) continue;
                // Only the row of the earlier member holds the update of the
                // pair (the dense update fills the upper part).
                if (i < j && j < k) {
                    if constexpr (kPattern) {
                        m_tape.push_back(h.item);
                        m_tape.push_back(static_cast<int32_t>(i));
                        m_tape.push_back(static_cast<int32_t>(j));
                    } else {
                        m_values[static_cast<std::size_t>(h.item)] += a[i * k + j];
                    }
                }
            }
            ring[kept++] = h;
        }
        ring.resize(kept);
    }
    if constexpr (kPattern)
        m_tape[counted] = static_cast<int32_t>((m_tape.size() - counted - 1) / 3);
    for (std::size_t i = g; i < k; ++i) Marks(m_members[i]) &= static_cast<uint16_t>(~kNeighbour);

    for (const int32_t item : m_groupItems) FreeItem(item);
    for (std::size_t t = 0; t < g; ++t) {
        const int32_t u = m_members[t];
        DropRing(u);
        Marks(u) &= static_cast<uint16_t>(~kAllMarks);
        if (u == continuation) continuation = m_next[static_cast<std::size_t>(u)];
        MoveToEliminated(u);
    }
}

template <class Records, bool kPattern>
void ArrayElimination<Records, kPattern>::Store(Node& eliminated, Node& active) {
    for (const int32_t u : m_eliminated) {
        const auto k = static_cast<std::size_t>(u);
        Node& node = *m_nodes[k];
        node.diagonal = m_diagonal[k];
        R::Scratch(node) = m_scratch[k];
        R::Marks(node) = m_marks[k];
        R::Count(node) = m_entries[k];
        R::Ring(node) = nullptr;
        AppendNode<R>(eliminated, node);
    }
    R::Prev(active) = R::Next(active) = &active;
}

// Works the numbers through the steps `order` found (FindOrder) for the
// active list `nodes` (order.nodes of them, in the list's order): the
// factor, the reciprocal pivots and the records' end state of
// ArrayElimination<Records>::Run on the same system, bit for bit, with
// `pairValues` the couplings' values pair by pair (summed as the rings sum
// them: the first pair's value, then the others added in order). The
// records need no rings: their lists, counts, rings and marks are written
// as Run leaves them, and `active` ends empty. A pivot that is zero or not
// finite fails as Records::Reciprocal fails, with the records left as they
// were, at the pivot where Run fails.
template <class Records>
void ReplayOrder(const EliminationOrder& order, typename Records::Node* const* nodes,
                 const typename Records::Value* pairValues, typename Records::Node& eliminated,
                 typename Records::Node& active, MemPoolT<typename Records::Entry>& factor) {
    using R = Records;
    using Value = typename R::Value;
    using Node = typename R::Node;
    const auto n = static_cast<std::size_t>(order.nodes);
    std::vector<Value, ChunkArena::Allocator<Value>> diagonal(n), scratch(n);
    std::vector<Value, ChunkArena::Allocator<Value>> values(static_cast<std::size_t>(order.items));
    for (std::size_t i = 0; i < n; ++i) {
        diagonal[i] = nodes[i]->diagonal;
        scratch[i] = R::Scratch(*nodes[i]);
    }
    int32_t made = 0;
    for (std::size_t k = 0; k < order.pairItem.size(); ++k) {
        const int32_t item = order.pairItem[k];
        if (item == made) {
            values[static_cast<std::size_t>(made++)] = pairValues[k];
        } else {
            values[static_cast<std::size_t>(item)] += pairValues[k];
        }
    }
    const auto entry = [&factor, nodes](int32_t target, Value value) {
        R::SetEntry(*factor.Allocate(), nodes[static_cast<std::size_t>(target)], value);
    };
    std::vector<Value, ChunkArena::Allocator<Value>> dense, scaled;
    const int32_t* t = order.tape.data();
    const int32_t* const end = t + order.tape.size();
    const auto at = [](int32_t i) { return static_cast<std::size_t>(i); };
    while (t != end) {
        const int32_t pivot = *t++;
        const int32_t count = *t++;
        const int32_t* const column = t;  // (node, item) pairs
        t += 2 * static_cast<std::ptrdiff_t>(count);
        const Value d = R::Reciprocal(diagonal[at(pivot)]);
        diagonal[at(pivot)] = d;
        for (int32_t s = 0; s < count; ++s)
            scratch[at(column[2 * s])] = values[at(column[2 * s + 1])];
        for (int32_t s = 0; s < count; ++s) {
            const int32_t node = column[2 * s];
            Value& item = values[at(column[2 * s + 1])];
            const Value c = item;
            const Value l = c * d;
            item = l;
            diagonal[at(node)] -= c * l;
            for (int32_t u = *t++; u > 0; --u, t += 2) values[at(t[0])] -= scratch[at(t[1])] * l;
            for (int32_t f = *t++; f > 0; --f, t += 2) values[at(t[0])] = -(l * values[at(t[1])]);
        }
        for (int32_t s = 0; s < count; ++s) entry(column[2 * s], values[at(column[2 * s + 1])]);
        if (*t++ == 0) continue;

        // A group of indistinguishable neighbours, eliminated densely.
        const auto g = static_cast<std::size_t>(*t++);
        const auto k = static_cast<std::size_t>(*t++);
        const int32_t* const members = t;
        t += k;
        for (std::size_t i = 0; i < k; ++i) scratch[at(members[i])] = Value(static_cast<double>(i));
        if (dense.size() < k * k) dense.resize(std::max(k * k, 2 * dense.size()));
        Value* const a = dense.data();
        for (std::size_t i = 0; i < k; ++i) {
            a[i * k + i] = diagonal[at(members[i])];
            if (i >= g) std::fill(a + i * k + i + 1, a + (i + 1) * k, Value{});
        }
        for (int32_t c = *t++; c > 0; --c, t += 3) a[at(t[1]) * k + at(t[2])] = values[at(t[0])];
        if (scaled.size() < k) scaled.resize(std::max(k, 2 * scaled.size()));
        Value* const row_scaled = scaled.data();
        for (std::size_t r = 0; r < g; ++r) {
            const Value* const row = a + r * k;
            const Value dr = R::Reciprocal(row[r]);
            diagonal[at(members[r])] = dr;
            for (std::size_t m = r + 1; m < k; ++m) row_scaled[m] = row[m] * dr;
            for (std::size_t j = r + 1; j < k; ++j) {
                const Value c = row[j];
                entry(members[j], row_scaled[j]);
                if (c != Value{}) {
                    Value* const target = a + j * k;
                    for (std::size_t m = j; m < k; ++m) target[m] -= c * row_scaled[m];
                }
            }
        }
        for (std::size_t i = g; i < k; ++i) diagonal[at(members[i])] = a[i * k + i];
        for (int32_t c = *t++; c > 0; --c, t += 3) values[at(t[0])] += a[at(t[1]) * k + at(t[2])];
    }

    for (const int32_t u : order.eliminated) {
        const auto k = static_cast<std::size_t>(u);
        Node& node = *nodes[k];
        node.diagonal = diagonal[k];
        R::Scratch(node) = scratch[k];
        R::Marks(node) &= static_cast<uint16_t>(~kAllMarks);
        R::Count(node) = order.entries[k];
        R::Ring(node) = nullptr;
        AppendNode<R>(eliminated, node);
    }
    R::Prev(active) = R::Next(active) = &active;
}

}  // namespace SolverSpace::detail
