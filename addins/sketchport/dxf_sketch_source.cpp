/*
 * Turns the text of a DXF file into documents whose sketches are gathered by layer. DxfPairs
 * splits the text into code and value pairs, Build sorts these by section into layers, blocks and
 * model entities, and MakeDocument and Link then make the documents and join them through their
 * INSERTs. The sections are read in full before a document is made, so they may come in any order.
 * A refusal is thrown where it is found, and ReadDxfDrawing turns it into an error text and a null
 * result. DxfSketchSource keeps the finished drawing, which owns the documents and sketches that
 * others point to.
 */
#include "addins/sketchport/dxf_sketch_source.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "platform/exceptions.h"
#include "platform/file.h"

namespace Sketchport {

namespace {

constexpr double kDxfPi = 3.14159265358979323846;

// One group of the file: a line with the code, then a line with its value. Refusals about the
// value therefore report line + 1.
struct DxfPair {
    int code = 0;
    std::string value;
    std::size_t line = 0;  // of the code, from 1
};

// One entity's groups, as read.
struct DxfEntity {
    std::string kind;
    std::size_t line = 0;
    std::vector<DxfPair> groups;
};

struct DxfLayer {
    bool construction = false;  // off or frozen
};

// A refusal carries its message up to ReadDxfDrawing.
struct DxfRefusal {
    std::string message;
};

// Being [[noreturn]], it can end a function that returns a value, as in SectionEnd.
[[noreturn]] void DxfRefuse(std::size_t line, const std::string& what) {
    throw DxfRefusal{"line " + std::to_string(line) + ": " + what};
}

std::string DxfTrim(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    // getline leaves the '\r' of a CRLF file at the end of the line; kept, it would make
    // "SECTION\r" differ from "SECTION".
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
        --end;
    return text.substr(begin, end - begin);
}

std::vector<DxfPair> DxfPairs(const std::string& text) {
    std::vector<DxfPair> pairs;
    std::istringstream in(text);
    std::string codeLine, valueLine;
    std::size_t line = 0;
    while (std::getline(in, codeLine)) {
        ++line;
        const std::string code = DxfTrim(codeLine);
        // A blank last line counts as the end of the text. A blank line in a code's place anywhere
        // else is refused below.
        if (code.empty() && in.peek() == std::char_traits<char>::eof()) break;
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(code.c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so "10x" fails on *end. The empty
        // code needs its own test, since *end is '\0' there as well. errno is zeroed first because
        // strtol does not clear it on success.
        if (code.empty() || end == nullptr || *end != '\0' || errno != 0 || number < 0 ||
            number > 1071)
            DxfRefuse(line, "\"" + code.substr(0, 16) + "\" is not a group code");
        if (!std::getline(in, valueLine)) DxfRefuse(line, "group code " + code + " has no value");
        ++line;
        // Tested before the push, so no more than 200000 * 16 = 3200000 groups are held.
        if (pairs.size() >= DxfLimits::kMaxEntities * 16)
            DxfRefuse(line, "the drawing holds more groups than a sketch can");
        // `line` has already counted the value, so the code's line is one less: for the first
        // group `line` is 2 and 1 is stored.
        pairs.push_back({static_cast<int>(number), DxfTrim(valueLine), line - 1});
    }
    return pairs;
}

// strtod also accepts "nan" and "inf", which are refused here, as is a magnitude above 1e15. The
// bound holds for whatever is read this way, so for angles and bulges as well as coordinates.
double DxfNumber(const DxfPair& pair) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(pair.value.c_str(), &end);
    if (pair.value.empty() || end == nullptr || *end != '\0' || errno == ERANGE ||
        !std::isfinite(value) || std::fabs(value) > DxfLimits::kMaxCoordinate)
        DxfRefuse(pair.line + 1, "group " + std::to_string(pair.code) + " holds \"" +
                                     pair.value.substr(0, 24) + "\", not a number in range");
    return value;
}

// The whole value must be a decimal integer: "1.0" is refused because strtol stops at the point.
long DxfInteger(const DxfPair& pair) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(pair.value.c_str(), &end, 10);
    if (pair.value.empty() || end == nullptr || *end != '\0' || errno != 0)
        DxfRefuse(pair.line + 1, "group " + std::to_string(pair.code) + " holds \"" +
                                     pair.value.substr(0, 24) + "\", not an integer");
    return value;
}

// The length is counted in bytes: 255 pass and 256 are refused.
std::string DxfName(const DxfPair& pair) {
    if (pair.value.size() > DxfLimits::kMaxNameLength)
        DxfRefuse(pair.line + 1, "a name longer than " + std::to_string(DxfLimits::kMaxNameLength) +
                                     " characters");
    return pair.value;
}

// The groups of an entity by code; `Need` refuses a missing one.
class DxfGroups {
  public:
    explicit DxfGroups(const DxfEntity& entity) : m_entity(entity) {}
    // Gives the first group with this code, so codes that repeat, like a polyline's vertices, need
    // a loop of their own. The pointer leads into the entity's groups and not into this object, so
    // it outlives a temporary DxfGroups.
    const DxfPair* Find(int code) const {
        for (const DxfPair& pair : m_entity.groups)
            if (pair.code == code) return &pair;
        return nullptr;
    }
    double Need(int code) const {
        const DxfPair* pair = Find(code);
        if (pair == nullptr)
            DxfRefuse(m_entity.line, m_entity.kind + " without its group " + std::to_string(code));
        return DxfNumber(*pair);
    }
    // The fallback stands in for a missing group only; one that is present but malformed is still
    // refused by DxfNumber.
    double Or(int code, double fallback) const {
        const DxfPair* pair = Find(code);
        return pair != nullptr ? DxfNumber(*pair) : fallback;
    }

  private:
    // A reference, so the entity must outlive this object.
    const DxfEntity& m_entity;
};

}  // namespace

// Builds the documents of a drawing from its sections.
class DxfDrawingBuilder {
  public:
    DxfDrawingBuilder(std::vector<DxfPair> pairs, const std::string& path)
        : m_pairs(std::move(pairs)), m_path(path) {}

    // Reads the sections, checks the nesting, makes the documents and links them, in that order.
    // Layers and blocks add up over repeated sections, while a later ENTITIES section replaces the
    // model of an earlier one.
    std::unique_ptr<DxfDrawing> Build() {
        std::vector<DxfEntity> model;
        std::map<std::string, std::vector<DxfEntity>> blocks;
        std::vector<std::string> blockOrder;
        std::size_t i = 0;
        while (i < m_pairs.size()) {
            const DxfPair& pair = m_pairs[i];
            if (pair.code == 0 && pair.value == "EOF") break;
            // Groups between sections are passed over one by one until the next SECTION.
            if (pair.code != 0 || pair.value != "SECTION") {
                ++i;
                continue;
            }
            ++i;
            if (i >= m_pairs.size() || m_pairs[i].code != 2)
                DxfRefuse(pair.line, "a SECTION without its name");
            const std::string section = m_pairs[i++].value;
            const std::size_t end = SectionEnd(i, pair.line);
            if (section == "TABLES") {
                ReadLayers(i, end);
            } else if (section == "BLOCKS") {
                ReadBlocks(i, end, blocks, blockOrder);
            } else if (section == "ENTITIES") {
                model = Entities(i, end);
            }
            i = end + 1;
        }
        // Done before Link, so that blocks which lead back to themselves from the model are
        // refused before their documents could be joined into a loop.
        CheckBlockCycles(model, blocks);
        auto drawing = std::make_unique<DxfDrawing>();
        for (const std::string& name : blockOrder)
            drawing->blocks[name] = MakeDocument(blocks[name], name);
        drawing->model = MakeDocument(model, std::filesystem::path(m_path).filename().string());
        // Linking waits until the documents of all blocks exist, because an INSERT may name a
        // block that is defined later; linked earlier, it would get a null document.
        Link(*drawing->model, model, *drawing);
        for (const std::string& name : blockOrder)
            Link(*drawing->blocks[name], blocks[name], *drawing);
        return drawing;
    }

  private:
    // Returns the index of the ENDSEC group itself, so readers take [from, end) and Build goes on
    // at end + 1.
    std::size_t SectionEnd(std::size_t from, std::size_t line) const {
        for (std::size_t j = from; j < m_pairs.size(); ++j)
            if (m_pairs[j].code == 0 && m_pairs[j].value == "ENDSEC") return j;
        DxfRefuse(line, "a SECTION without its ENDSEC");
    }

    // Entities from `from` up to `end` (exclusive), each a "0" group and the
    // groups before the next one.
    std::vector<DxfEntity> Entities(std::size_t from, std::size_t end) {
        std::vector<DxfEntity> entities;
        for (std::size_t j = from; j < end;) {
            if (m_pairs[j].code != 0) {
                ++j;
                continue;
            }
            DxfEntity entity{m_pairs[j].value, m_pairs[j].line, {}};
            for (++j; j < end && m_pairs[j].code != 0; ++j) entity.groups.push_back(m_pairs[j]);
            // The count runs on over the sections read through here, so table entries and BLOCK
            // and ENDBLK records use up the same 200000 as lines and arcs.
            if (++m_entityCount > DxfLimits::kMaxEntities)
                DxfRefuse(entity.line,
                          "more than " + std::to_string(DxfLimits::kMaxEntities) + " entities");
            entities.push_back(std::move(entity));
        }
        return entities;
    }

    void ReadLayers(std::size_t from, std::size_t end) {
        for (const DxfEntity& entry : Entities(from, end)) {
            if (entry.kind != "LAYER") continue;
            const DxfGroups groups(entry);
            const DxfPair* name = groups.Find(2);
            if (name == nullptr) DxfRefuse(entry.line, "a LAYER without its name");
            const DxfPair* flags = groups.Find(70);
            const DxfPair* colour = groups.Find(62);
            // Bit 1 of group 70 marks a frozen layer, and a negative colour number one that is
            // off: -7 in group 62 is colour 7, switched off.
            const bool frozen = flags != nullptr && (DxfInteger(*flags) & 1) != 0;
            const bool off = colour != nullptr && DxfInteger(*colour) < 0;
            const std::string layer = DxfName(*name);
            // A layer listed twice keeps its first place in the order but takes the later state.
            if (m_layers.count(layer) == 0) m_layerOrder.push_back(layer);
            m_layers[layer].construction = frozen || off;
        }
    }

    void ReadBlocks(std::size_t from, std::size_t end,
                    std::map<std::string, std::vector<DxfEntity>>& blocks,
                    std::vector<std::string>& order) {
        std::vector<DxfEntity> entities = Entities(from, end);
        std::string current;
        bool open = false;
        for (DxfEntity& entity : entities) {
            if (entity.kind == "BLOCK") {
                const DxfPair* name = DxfGroups(entity).Find(2);
                if (name == nullptr) DxfRefuse(entity.line, "a BLOCK without its name");
                current = DxfName(*name);
                // A block defined again keeps its place in the order, but its new entities replace
                // the old ones.
                if (blocks.count(current) == 0) order.push_back(current);
                blocks[current].clear();
                open = true;
            } else if (entity.kind == "ENDBLK") {
                // Whatever stands between an ENDBLK and the next BLOCK belongs to no block and is
                // dropped.
                open = false;
            } else if (open) {
                blocks[current].push_back(std::move(entity));
            }
        }
    }

    // Walks the INSERTs depth first from the model, with `path` holding the blocks entered and not
    // yet left. If the model inserts A, A inserts B and B inserts A, then A is still on the path
    // when it is met again, and the drawing is refused.
    void CheckBlockCycles(const std::vector<DxfEntity>& model,
                          const std::map<std::string, std::vector<DxfEntity>>& blocks) const {
        std::set<std::string> path;
        std::function<void(const std::vector<DxfEntity>&, std::size_t)> walk =
            [&](const std::vector<DxfEntity>& entities, std::size_t depth) {
                for (const DxfEntity& entity : entities) {
                    if (entity.kind != "INSERT") continue;
                    const DxfPair* name = DxfGroups(entity).Find(2);
                    if (name == nullptr) DxfRefuse(entity.line, "an INSERT without its block");
                    if (path.count(name->value) != 0)
                        DxfRefuse(entity.line, "block \"" + name->value + "\" inserts itself");
                    // An INSERT in the model has depth 0, so a chain of 16 blocks passes and the
                    // 17th, at depth 16, is refused. The innermost document then lies at depth 16,
                    // the deepest that BuildSketchListAt accepts; change the two limits together.
                    if (depth >= DxfLimits::kMaxBlockDepth)
                        DxfRefuse(entity.line, "blocks nested deeper than " +
                                                   std::to_string(DxfLimits::kMaxBlockDepth));
                    const auto it = blocks.find(name->value);
                    // An undefined block is no refusal here; Link gives its component a null
                    // document.
                    if (it == blocks.end()) continue;
                    path.insert(name->value);
                    walk(it->second, depth + 1);
                    // Taking the name off again lets a block be inserted several times side by
                    // side; left on, the second INSERT would pass for a loop.
                    path.erase(name->value);
                }
            };
        walk(model, 0);
    }

    // A layer that is missing from the table counts as visible, so its entities are ordinary
    // geometry.
    bool Construction(const std::string& layer) const {
        const auto it = m_layers.find(layer);
        return it != m_layers.end() && it->second.construction;
    }

    // The handle is hexadecimal: "1F" with part 0 gives (31, 0). Without group 5, every call uses
    // up a new number, so callers ask once for an entity and build the identifiers of its points
    // from that answer.
    SketchId Handle(const DxfEntity& entity, std::int32_t part) {
        const DxfPair* handle = DxfGroups(entity).Find(5);
        if (handle == nullptr) return {static_cast<std::int32_t>(++m_unnamed), part};
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(handle->value.c_str(), &end, 16);
        // The bound is the largest std::int32_t, so the cast below keeps the value.
        if (handle->value.empty() || *end != '\0' || errno != 0 || value > 0x7FFFFFFFull)
            DxfRefuse(handle->line + 1, "handle \"" + handle->value.substr(0, 24) +
                                            "\" is no hexadecimal number up to 7FFFFFFF");
        return {static_cast<std::int32_t>(value), part};
    }

    // The segments of one entity (none for kinds that are no sketch geometry).
    void Segments(const DxfEntity& entity, bool construction, std::vector<SketchSegment>& out) {
        const DxfGroups g(entity);
        if (entity.kind == "LINE") {
            SketchSegment s;
            s.type = SegmentType::Line;
            s.construction = construction;
            s.id = Handle(entity, 0);
            s.start = {g.Need(10), g.Need(20), {s.id.a, 1}};
            s.end = {g.Need(11), g.Need(21), {s.id.a, 2}};
            out.push_back(s);
        } else if (entity.kind == "ARC" || entity.kind == "CIRCLE") {
            const double mirror = Mirror(entity, g);
            SketchSegment s;
            s.type = SegmentType::Arc;
            s.construction = construction;
            s.id = Handle(entity, 0);
            // Seen from below, the entity's x axis points the other way, so the centre's x and the
            // cosine terms change sign while y stays. A centre of (10, 5), radius 2 and angles 0
            // to 90 give an arc around (-10, 5) that runs clockwise from (-12, 5) to (-10, 7).
            const double cx = mirror * g.Need(10), cy = g.Need(20), r = g.Need(40);
            if (!(r > 0)) DxfRefuse(entity.line, entity.kind + " with radius " + std::to_string(r));
            s.radius = r;
            s.center = {cx, cy, {s.id.a, 3}};
            if (entity.kind == "CIRCLE") {
                s.fullCircle = true;
                // Start and end are one point with one identifier; fullCircle tells the circle
                // from an arc of no length.
                s.start = {cx + r, cy, {s.id.a, 1}};
                s.end = s.start;
            } else {
                // Angles run counter-clockwise in the entity's own plane; seen
                // from below that is clockwise in the drawing's.
                const double a0 = g.Need(50) * kDxfPi / 180, a1 = g.Need(51) * kDxfPi / 180;
                s.start = {cx + mirror * r * std::cos(a0), cy + r * std::sin(a0), {s.id.a, 1}};
                s.end = {cx + mirror * r * std::cos(a1), cy + r * std::sin(a1), {s.id.a, 2}};
                s.direction = mirror < 0 ? -1 : 1;
            }
            out.push_back(s);
        } else if (entity.kind == "LWPOLYLINE") {
            Polyline(entity, construction, out);
        }
    }

    // Any normal along z will do, whatever its length: (0, 0, -5) gives -1. Missing groups stand
    // for (0, 0, 1), the plain view from above.
    double Mirror(const DxfEntity& entity, const DxfGroups& g) const {
        const double nx = g.Or(210, 0), ny = g.Or(220, 0), nz = g.Or(230, 1);
        if (std::fabs(nx) > 1e-9 || std::fabs(ny) > 1e-9 || std::fabs(nz) < 1e-9)
            DxfRefuse(entity.line, entity.kind + " outside the drawing's plane");
        return nz < 0 ? -1.0 : 1.0;
    }

    // Vertices come as repeated groups: a 10 opens a vertex, and a 20 or 42 fills the latest one.
    // A bulge belongs to the segment that starts at its vertex.
    void Polyline(const DxfEntity& entity, bool construction, std::vector<SketchSegment>& out) {
        struct Vertex {
            double x = 0, y = 0, bulge = 0;
        };
        std::vector<Vertex> vertices;
        bool closed = false;
        // False from a vertex's 10 until its 20. It starts true so that the first vertex does not
        // look like the successor of an unfinished one.
        bool haveY = true;
        for (const DxfPair& pair : entity.groups) {
            if (pair.code == 70) closed = (DxfInteger(pair) & 1) != 0;
            if (pair.code == 10) {
                if (!haveY) DxfRefuse(pair.line, "a polyline vertex without its y");
                if (vertices.size() >= DxfLimits::kMaxPolylineVertices)
                    DxfRefuse(pair.line, "a polyline of more than " +
                                             std::to_string(DxfLimits::kMaxPolylineVertices) +
                                             " vertices");
                vertices.push_back({DxfNumber(pair), 0, 0});
                haveY = false;
            } else if (pair.code == 20 && !vertices.empty()) {
                vertices.back().y = DxfNumber(pair);
                haveY = true;
            } else if (pair.code == 42 && !vertices.empty()) {
                vertices.back().bulge = DxfNumber(pair);
            }
        }
        if (!haveY) DxfRefuse(entity.line, "a polyline vertex without its y");
        const std::size_t n = vertices.size();
        // Leaves before Handle, so a polyline too short to draw uses up no number.
        if (n < 2) return;
        const SketchId base = Handle(entity, 0);
        // A closed polyline has one more segment, back to the first vertex. With three vertices,
        // segment 2 ends at vertex (2 + 1) % 3 = 0 and gets identifier 1, the same as the start of
        // segment 0, so the loop closes by identifier too.
        const std::size_t count = closed ? n : n - 1;
        for (std::size_t k = 0; k < count; ++k) {
            const Vertex& p = vertices[k];
            const Vertex& q = vertices[(k + 1) % n];
            SketchSegment s;
            s.construction = construction;
            s.id = {base.a, static_cast<std::int32_t>(k)};
            s.start = {p.x, p.y, {base.a, static_cast<std::int32_t>(k + 1)}};
            s.end = {q.x, q.y, {base.a, static_cast<std::int32_t>((k + 1) % n + 1)}};
            const double chord = std::hypot(q.x - p.x, q.y - p.y);
            // These tests also guard the divisions below: h divides by the bulge, the normal by
            // the chord.
            if (p.bulge == 0 || chord == 0) {
                s.type = SegmentType::Line;
            } else {
                // The bulge is the tangent of a quarter of the swept angle;
                // positive runs counter-clockwise. The centre lies on the
                // chord's perpendicular bisector.
                s.type = SegmentType::Arc;
                const double b = p.bulge;
                // h is the signed distance from the chord's middle to the centre, along the normal
                // to the left of p to q. From (0, 0) to (2, 0) with bulge 0.5, h = 2 * 0.75 / 2 =
                // 0.75, so the centre is (1, 0.75) and the radius 1.25. Bulge 1 gives h = 0, a
                // half circle; above 1, h turns negative and the arc is longer than a half circle.
                const double h = chord * (1 - b * b) / (4 * b);
                const double mx = (p.x + q.x) / 2, my = (p.y + q.y) / 2;
                const double nx = -(q.y - p.y) / chord, ny = (q.x - p.x) / chord;
                s.center = {mx + h * nx, my + h * ny, {base.a, -1}};
                s.direction = b > 0 ? 1 : -1;
                s.radius = std::hypot(p.x - s.center.x, p.y - s.center.y);
            }
            out.push_back(s);
        }
    }

    std::unique_ptr<DxfDocument> MakeDocument(const std::vector<DxfEntity>& entities,
                                              const std::string& title) {
        auto doc = std::make_unique<DxfDocument>();
        doc->m_title = title;
        doc->m_path = m_path;
        std::map<std::string, std::vector<SketchSegment>> byLayer;
        // The table's order comes first and other layers follow at first use; iterating byLayer
        // would sort them by name instead.
        std::vector<std::string> order = m_layerOrder;
        for (const DxfEntity& entity : entities) {
            const DxfPair* layerPair = DxfGroups(entity).Find(8);
            // An entity that names no layer lies on "0", the default layer of DXF.
            const std::string layer = layerPair != nullptr ? DxfName(*layerPair) : "0";
            std::vector<SketchSegment> segments;
            Segments(entity, Construction(layer), segments);
            // Skipped before the layer is noted, so a layer that holds nothing but texts or
            // INSERTs makes no sketch.
            if (segments.empty()) continue;
            if (std::find(order.begin(), order.end(), layer) == order.end()) order.push_back(layer);
            auto& list = byLayer[layer];
            list.insert(list.end(), segments.begin(), segments.end());
        }
        for (const std::string& layer : order) {
            const auto it = byLayer.find(layer);
            if (it == byLayer.end()) continue;
            doc->m_layerNames.push_back(layer);
            doc->m_sketches.push_back(std::make_unique<Sketch>(Sketch{it->second}));
            // The feature points at the Sketch on the heap, so its address holds while m_sketches
            // grows.
            doc->m_features.push_back({layer, doc->m_sketches.back().get(), {}});
        }
        return doc;
    }

    // Several INSERTs of one block give several components that share one document.
    void Link(DxfDocument& doc, const std::vector<DxfEntity>& entities, const DxfDrawing& drawing) {
        for (const DxfEntity& entity : entities) {
            if (entity.kind != "INSERT") continue;
            const std::string name = DxfGroups(entity).Find(2)->value;
            const auto it = drawing.blocks.find(name);
            doc.m_components.push_back(
                {name, it != drawing.blocks.end() ? it->second.get() : nullptr});
        }
    }

    std::vector<DxfPair> m_pairs;
    std::string m_path;
    std::map<std::string, DxfLayer> m_layers;
    std::vector<std::string> m_layerOrder;
    std::size_t m_entityCount = 0;
    std::uint32_t m_unnamed = 0;
};

std::unique_ptr<DxfDrawing> ReadDxfDrawing(const std::string& text, const std::string& path,
                                           std::string* error) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (text.size() > DxfLimits::kMaxBytes) {
        if (error != nullptr) *error = name + ": larger than a sketch drawing can be";
        return nullptr;
    }
    try {
        // DxfPairs checks the whole text first, so a malformed group code is refused even when it
        // stands after EOF or in a section that Build would skip.
        return DxfDrawingBuilder(DxfPairs(text), path).Build();
    } catch (const DxfRefusal& refusal) {
        if (error != nullptr) *error = name + ": " + refusal.message;
    } catch (const std::bad_alloc&) {
        if (error != nullptr) *error = name + ": too large to read";
    }
    return nullptr;
}

// The kind is not used. A drawing opened earlier is replaced only once the new one is complete, so
// a failed Open leaves it in place.
bool DxfSketchSource::Open(const std::string& path, int, std::string* error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        if (error != nullptr) *error = path + ": cannot be read";
        return false;
    }
    // Tested before reading, so that an oversized file is not loaded; ReadDxfDrawing tests again
    // for callers that bring their own text.
    if (size > DxfLimits::kMaxBytes) {
        if (error != nullptr)
            *error = std::filesystem::path(path).filename().string() +
                     ": larger than a sketch drawing can be";
        return false;
    }
    std::string text;
    try {
        text = CFile::ReadAll(path);
    } catch (const CFileException& e) {
        if (error != nullptr) *error = e.m_lOsError == -1 ? e.what() : path + ": cannot be read";
        return false;
    }
    std::unique_ptr<DxfDrawing> drawing = ReadDxfDrawing(text, path, error);
    if (!drawing) return false;
    m_drawing = std::move(drawing);
    return true;
}

}  // namespace Sketchport
