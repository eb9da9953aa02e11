/*
 * Unpacks the mesh records of one area into plain index arrays and proves them consistent before a
 * caller links anything by them. Decode tests the counts and the byte size, reads ring links and
 * interior nodes, walks every ring to give each mesh tip its owner, and then judges the edges by
 * those owners. The ring walk starts from FirstTip, which reads m_counts and m_interior, so both
 * must be filled before it. Each step relies on the ranges the earlier ones have checked.
 */
#include "model/area_mesh_reader.h"

#include <cstring>

#include "model/model_file.h"
#include "platform/exceptions.h"

namespace ModelSpace {

namespace {

std::string Num(int64_t value) { return std::to_string(value); }

// Low byte first. The detour through uint16_t keeps the bit pattern: bytes FF FF make 65535, which
// becomes -1, the value of kNone.
int16_t I16(const std::uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

float F32(const std::uint8_t* p) {
    // Each byte is widened to 32 unsigned bits before its shift; as an int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    const uint32_t bits =
        uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

std::size_t AreaMeshCounts::Bytes() const {
    // A negative count would turn into a huge size_t. For valid counts, 3 mesh edges and 2
    // interior nodes give 3 * 4 + 2 * 10 = 32 bytes.
    if (meshEdges < 0 || interior < 0) return 0;
    return std::size_t{AreaMeshReader::kMeshEdgeBytes} * static_cast<std::size_t>(meshEdges) +
           std::size_t{AreaMeshReader::kMeshNodeBytes} * static_cast<std::size_t>(interior);
}

// The failures of one Decode; texts are made only when one happens.
class AreaMeshReader::Check {
  public:
    Check(const std::string& path, int64_t area) : m_path(path), m_area(area) {}

    [[noreturn]] void Refuse(const std::string& detail) const {
        ThrowBadIndex(m_path, "area record " + Num(m_area) + " " + detail);
    }
    // "boundary node 3" or "mesh node 5" for node number `node`.
    static std::string NodeName(int32_t node, int32_t boundary) {
        return node < boundary ? "boundary node " + Num(node) : "mesh node " + Num(node - boundary);
    }

  private:
    const std::string& m_path;
    int64_t m_area;
};

std::uint8_t* AreaMeshReader::Buffer(std::size_t bytes) {
    if (m_bytes.size() < bytes) m_bytes.resize(bytes);
    return m_bytes.data();
}

int32_t AreaMeshReader::FirstTip(int32_t node) const {
    // Tested first because the boundary count is kept even without mesh edges, and 2 * node would
    // then name a tip that does not exist.
    if (m_counts.meshEdges == 0) return kNone;
    if (node < m_counts.boundary) return 2 * node;
    return m_interior[static_cast<std::size_t>(node - m_counts.boundary)].ring;
}

void AreaMeshReader::Decode(const std::uint8_t* bytes, std::size_t size,
                            const AreaMeshCounts& counts, const std::string& path,
                            int64_t areaIndex) {
    const Check check(path, areaIndex);
    m_counts = AreaMeshCounts{};
    if (counts.meshEdges < 0 || counts.meshEdges > ModelFile::kMaxMeshEdges ||
        counts.interior < 0 || counts.interior > ModelFile::kMaxMeshNodes || counts.boundary < 0 ||
        counts.boundary > ModelFile::kMaxMeshNodes) {
        check.Refuse("mesh counts " + Num(counts.meshEdges) + " mesh edges, " +
                     Num(counts.interior) + " interior and " + Num(counts.boundary) +
                     " boundary nodes");
    }
    // Without mesh edges there are no rings, and the boundary nodes stand
    // for nothing of the mesh.
    if (counts.meshEdges != 0 && counts.boundary > counts.meshEdges) {
        check.Refuse("has " + Num(counts.boundary) + " boundary nodes but only " +
                     Num(counts.meshEdges) + " mesh edges");
    }
    // The read loops below advance their pointer with no bounds test of their own, so the size
    // must be settled here.
    if (size < counts.Bytes()) ThrowEndOfFile(path);

    const int32_t tips = 2 * counts.meshEdges;
    const int32_t boundary = counts.boundary;
    const auto tipCount = static_cast<std::size_t>(tips);
    m_next.resize(tipCount);
    // Assigned, not just resized: owners left from an earlier area would look like tips already
    // claimed.
    m_owner.assign(tipCount, kNone);
    m_interior.resize(static_cast<std::size_t>(counts.interior));

    // Ring links: -1 or a tip of this mesh.
    const std::uint8_t* p = bytes;
    for (int32_t t = 0; t < tips; ++t, p += 2) {
        const int16_t link = I16(p);
        // A link of -1 passes here; it is refused later, either by the ring walk that reaches it
        // or because its tip ends up without an owner.
        if (link != kNone && (link < 0 || link >= tips)) {
            check.Refuse("mesh edge " + Num(t / 2) + " names mesh tip " + Num(link) + " of " +
                         Num(tips));
        }
        m_next[static_cast<std::size_t>(t)] = link;
    }
    for (int32_t j = 0; j < counts.interior; ++j, p += kMeshNodeBytes) {
        InteriorNode& node = m_interior[static_cast<std::size_t>(j)];
        node.x = F32(p);
        node.y = F32(p + 4);
        const int16_t ring = I16(p + 8);
        if (ring != kNone && (ring < 0 || ring >= tips)) {
            check.Refuse("mesh node " + Num(j) + " names mesh tip " + Num(ring) + " of " +
                         Num(tips));
        }
        node.ring = ring;
    }
    m_counts = counts;

    // Every tip in the ring of exactly one node, every ring closed.
    const int32_t nodes = tips != 0 ? boundary + counts.interior : 0;
    for (int32_t k = 0; k < nodes; ++k) {
        const int32_t first = FirstTip(k);
        if (first == kNone) continue;
        int32_t tip = first;
        do {
            // Every pass claims a tip that had no owner, so the walk ends after at most `tips`
            // passes even on damaged links. With links 0 to 5 and 5 to 0, node 0 claims tips 0 and
            // 5 and is back at its first tip.
            int32_t& owner = m_owner[static_cast<std::size_t>(tip)];
            if (owner == k) {
                // Back at a tip of its own ring other than the first.
                check.Refuse(Check::NodeName(k, boundary) + " has a ring that does not close");
            }
            if (owner != kNone) {
                check.Refuse("mesh tip " + Num(tip) + " lies in the rings of " +
                             Check::NodeName(owner, boundary) + " and " +
                             Check::NodeName(k, boundary));
            }
            owner = k;
            tip = m_next[static_cast<std::size_t>(tip)];
            if (tip == kNone) {
                check.Refuse(Check::NodeName(k, boundary) + " has a ring that does not close");
            }
        } while (tip != first);
    }
    for (int32_t e = 0; e < counts.meshEdges; ++e) {
        const int32_t from = m_owner[static_cast<std::size_t>(2 * e)];
        const int32_t to = m_owner[static_cast<std::size_t>(2 * e + 1)];
        if (from == kNone || to == kNone)
            check.Refuse("mesh edge " + Num(e) + " lies in no node's ring");
        if (from == to) {
            check.Refuse("mesh edge " + Num(e) + " joins " + Check::NodeName(from, boundary) +
                         " to itself");
        }
        // The first `boundary` mesh edges are the boundary segments, in loop
        // order (tip 2e is in the ring of boundary node e by construction).
        if (e < boundary && to != (e + 1) % boundary) {
            // With 4 boundary nodes, edge 3 must end at (3 + 1) % 4 = 0.
            check.Refuse("mesh edge " + Num(e) + " is a boundary segment but ends at " +
                         Check::NodeName(to, boundary));
        }
    }
}

}  // namespace ModelSpace
