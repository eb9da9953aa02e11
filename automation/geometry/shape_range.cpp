/*
 * Lets a client query and edit many shapes at once. A range is a condition with an optional
 * parent, and no shape is looked up until a member needs the list: Evaluate then gets the parent's
 * list and passes it through the condition, so one range can give other shapes after an edit.
 * Edits evaluate first, then open an AutomationEdit, select the list in the shared automation
 * context and call the model. This order matters, because a boundary condition clears that same
 * selection while it is evaluated. CoShapes forwards its queries to one unfiltered range and runs
 * most edits on the model directly.
 */
#include "automation/geometry/shape_range.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "automation/automation_errors.h"
#include "automation/geometry/attribute_objects.h"
#include "automation/geometry/edit_context.h"
#include "automation/geometry/export_settings.h"
#include "automation/geometry/grid_object.h"
#include "automation/geometry/shape_objects.h"
#include "automation/value_objects.h"
#include "base/float_doc.h"
#include "mesh/mesh_driver.h"
#include "model/delete_selection.h"
#include "model/dxf_export.h"
#include "model/dxf_import.h"
#include "model/move_selection.h"
#include "model/selection.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/enum_variant.h"
#include "platform/com/variant.h"
#include "platform/native_path.h"

namespace Automation {

using ModelOnlySpace::maArea;
using ModelOnlySpace::maEdge;
using ModelOnlySpace::maNode;
using ModelSpace::CModelDocImpl;

namespace {

// Bit n of a kind mask stands for the shape kind with number n, so kind 2 is tested with 1 << 2 =
// 4.
constexpr int kAllKinds = (1 << kShapeVertex) | (1 << kShapeEdge) | (1 << kShapeBlock);
// Undo texts of the automation's selection and deletion: the editor's own
// texts, so the undo list reads the same whoever selected.
constexpr int kSelectShapesText = 32141;
constexpr int kSelectAllText = 32142;
constexpr int kDeselectAllText = 32147;
constexpr int kDeleteShapesText = 32134;

// Keeps the order of the object list and drops entries for which RefOf finds no record to name.
ShapeList RangeShapesOf(const ModelSpace::ObjectList& objects) {
    ShapeList list;
    for (const ModelSpace::ObjectListEntry& entry : objects) {
        const ShapeRef ref = RefOf(entry);
        if (ref.record != nullptr) list.push_back(ref);
    }
    return list;
}

// --- Filtering conditions ---

class RangeFilterCondition : public RangeCondition {
  public:
    explicit RangeFilterCondition(int kindMask = kAllKinds) : m_mask(kindMask) {}
    ShapeList Apply(CModelDocImpl& doc, const ShapeList* input) override {
        // Null and empty input differ. Null means the range has no parent and starts from the
        // shapes of the model; an empty list came from a parent that holds nothing, and it must
        // stay empty. The list is copied because the filter erases in place.
        ShapeList list = input != nullptr ? *input : CollectShapes(doc, m_mask);
        std::erase_if(list, [&](const ShapeRef& ref) { return !Passes(doc, ref); });
        return list;
    }

  protected:
    virtual bool Passes(CModelDocImpl& doc, const ShapeRef& ref) = 0;
    // Limits what is collected when there is no input. An input list is not reduced by it unless
    // the subclass tests the mask in Passes, as RangeKindCondition does.
    int m_mask;
};

class RangeKindCondition final : public RangeFilterCondition {
  public:
    using RangeFilterCondition::RangeFilterCondition;
    bool Passes(CModelDocImpl&, const ShapeRef& ref) override {
        // Looks at the kind alone, so a deleted shape that a snapshot still lists passes. A move
        // result of two vertices, one deleted since, therefore still counts 2 in its Vertices
        // range.
        return (m_mask & (1 << ref.kind)) != 0;
    }
};

class RangeFlaggedCondition final : public RangeFilterCondition {
  public:
    RangeFlaggedCondition(std::int32_t value, std::int32_t mask)
        : m_value(static_cast<std::uint32_t>(value)), m_bits(static_cast<std::uint32_t>(mask)) {}
    bool Passes(CModelDocImpl&, const ShapeRef& ref) override {
        // The user data of a shape that is no longer there counts as 0.
        return (ShapeUserData(ref) & m_bits) == (m_value & m_bits);
    }

  private:
    std::uint32_t m_value;
    std::uint32_t m_bits;
};

class RangeInRectangleCondition final : public RangeFilterCondition {
  public:
    explicit RangeInRectangleCondition(FloatRect rect) : m_rect(rect) {}
    bool Passes(CModelDocImpl& doc, const ShapeRef& ref) override {
        // The reference may come from a snapshot and have no record any more, so it must be tested
        // before the model reads the node, edge or area.
        if (!IsCurrent(ref)) return false;
        const double factor = LengthUnitFactor(*doc.GetLengthUnit());
        // The rectangle is in the display unit of the model while the tolerance is kept in metres,
        // so it is divided by the unit factor. With a factor of 0.001 a tolerance of 0.000001
        // becomes 0.001. The circle condition passes its margin in metres instead.
        const double tolerance = doc.GetTolerance() / factor;
        // One side longer than zero is enough, so a rectangle flattened to a line still finds
        // edges and blocks. Shrunk to a single point, it finds vertices only.
        const bool hasSide = std::max(m_rect.x1 - m_rect.x0, m_rect.y1 - m_rect.y0) > 0.0f;
        switch (ref.kind) {
            case kShapeVertex:
                return doc.NodeInRect(ref.Node(), m_rect, tolerance);
            case kShapeEdge:
                return hasSide && doc.EdgeInRect(ref.Edge(), m_rect, tolerance);
            case kShapeBlock:
                return hasSide && doc.AreaInRect(ref.Area(), m_rect, tolerance);
            default:
                return false;
        }
    }

  private:
    FloatRect m_rect;
};

class RangeInCircleCondition final : public RangeFilterCondition {
  public:
    RangeInCircleCondition(double x, double y, double radius)
        : m_x(x), m_y(y), m_radius(std::fabs(radius)) {}
    bool Passes(CModelDocImpl& doc, const ShapeRef& ref) override {
        if (!IsCurrent(ref)) return false;
        const double margin = doc.GetTolerance();  // metres, as the model's tests take it
        switch (ref.kind) {
            case kShapeVertex:
                return doc.NodeHit(ref.Node(), m_x, m_y, m_radius, margin);
            case kShapeEdge:
                // A zero radius asks for vertices at the point; edges and blocks are left out, as
                // with a rectangle that has no side.
                return m_radius > 0.0 && doc.EdgeHit(ref.Edge(), m_x, m_y, m_radius, margin);
            case kShapeBlock:
                return m_radius > 0.0 && doc.AreaHit(ref.Area(), m_x, m_y, m_radius, margin);
            default:
                return false;
        }
    }

  private:
    double m_x;
    double m_y;
    double m_radius;
};

class RangeLabeledCondition final : public RangeFilterCondition {
  public:
    RangeLabeledCondition(std::int32_t vertex, std::int32_t edge, std::int32_t block)
        : m_index{-1, vertex, edge, block} {}
    bool Passes(CModelDocImpl&, const ShapeRef& ref) override {
        if (ref.kind < kShapeVertex || ref.kind > kShapeBlock) return false;
        const std::int32_t wanted = m_index[ref.kind];
        // A wanted index of -1 matches nothing. Without that test it would equal the index of
        // shapes that carry no label, and a missing label name would return all of those.
        return wanted != -1 && ShapeLabelIndex(ref) == wanted;
    }

  private:
    std::int32_t m_index[4];
};

class RangeAttributeCondition final : public RangeFilterCondition {
  public:
    explicit RangeAttributeCondition(CoAttribute* attribute) : m_attribute(attribute) {}
    bool Passes(CModelDocImpl&, const ShapeRef& ref) override {
        // Assignment is asked at evaluation, so a shape given the attribute after the range was
        // made is found too. The ComPtr keeps the attribute object alive as long as the condition.
        return m_attribute && IsCurrent(ref) && m_attribute->IsAssigned(ShapeEntity(ref));
    }

  private:
    ComPtr<CoAttribute> m_attribute;
};

class RangeSelectedCondition final : public RangeFilterCondition {
  public:
    bool Passes(CModelDocImpl& doc, const ShapeRef& ref) override {
        // The context is fetched for the shape being tested and not when the range is made, so the
        // range follows the selection the user sees at the time of evaluation.
        return IsShapeSelected(ref, SelectionContextOf(doc));
    }
};

// --- Conditions that replace their input ---

class RangeNearestCondition final : public RangeCondition {
  public:
    RangeNearestCondition(double x, double y) : m_x(x), m_y(y) {}
    ShapeList Apply(CModelDocImpl& doc, const ShapeList* input) override {
        // The model is collected only when there is no input; otherwise `all` stays empty and
        // `list` refers to the parent's list without copying it. Both must be named variables,
        // since `list` is a reference that lives through the loop.
        const ShapeList all = input != nullptr ? ShapeList{} : CollectShapes(doc, kAllKinds);
        const ShapeList& list = input != nullptr ? *input : all;
        // One best distance per kind, indexed by the kind number. Slot 0 starts at 0.0, which
        // makes the loop skip a reference without a kind.
        double best[4] = {0.0, ModelOnlySpace::kNoMeasure, ModelOnlySpace::kNoMeasure,
                          ModelOnlySpace::kNoMeasure};
        ShapeRef chosen[4];
        for (const ShapeRef& ref : list) {
            // A distance of 0 cannot be beaten, so the remaining shapes of that kind are not
            // measured.
            if (!IsCurrent(ref) || best[ref.kind] == 0.0) continue;
            double d = ModelOnlySpace::kNoMeasure;
            switch (ref.kind) {
                case kShapeVertex:
                    d = doc.NodeDistance(ref.Node(), m_x, m_y);
                    break;
                case kShapeEdge:
                    d = doc.EdgeDistance(
                        ref.Edge(), FloatPoint{static_cast<float>(m_x), static_cast<float>(m_y)});
                    break;
                case kShapeBlock:
                    d = doc.AreaDistance(ref.Area(), m_x, m_y);
                    break;
                default:
                    break;
            }
            // The strict comparison keeps the first of several shapes at equal distance, so the
            // order of the input decides a tie.
            if (d < best[ref.kind]) {
                best[ref.kind] = d;
                chosen[ref.kind] = ref;
            }
        }
        ShapeList result;
        // The result holds at most one shape per kind, in the order of the kind numbers. A point
        // near two vertices and one edge gives the nearer vertex and then the edge. A kind whose
        // distances never fell below kNoMeasure is left out.
        for (int kind = kShapeVertex; kind <= kShapeBlock; ++kind) {
            if (chosen[kind].record != nullptr && best[kind] < ModelOnlySpace::kNoMeasure)
                result.push_back(chosen[kind]);
        }
        return result;
    }

  private:
    double m_x;
    double m_y;
};

class RangeSideCondition final : public RangeCondition {
  public:
    explicit RangeSideCondition(int side) : m_side(side) {}
    ShapeList Apply(CModelDocImpl&, const ShapeList* input) override {
        ShapeList result;
        // Without a parent there are no edges to take a side of, so the answer is empty and the
        // model is not collected.
        if (input == nullptr) return result;
        std::set<maArea*> listed;
        for (const ShapeRef& ref : *input) {
            if (ref.kind != kShapeEdge || !IsCurrent(ref)) continue;
            // Tip 0 is the left side and tip 1 the right, the same numbering CoEdge::Side uses. An
            // edge at the outside of the model has no area there and adds nothing.
            maArea* area = ref.Edge()->tips[m_side].area;
            if (area == nullptr) continue;
            maArea* block = area->Owner();
            // insert reports whether the block is new to the set, so a block met through four of
            // its edges is listed once, at the place of the first. The owner is compared and not
            // the area, because several areas can belong to one block.
            if (!IsUserBlock(*block) || !listed.insert(block).second) continue;
            result.push_back(RefOf(block));
        }
        return result;
    }

  private:
    int m_side;
};

class RangeBoundaryCondition final : public RangeCondition {
  public:
    RangeBoundaryCondition(std::int32_t kind, std::int32_t blockId)
        : m_kind(kind == 1 || kind == 2 ? kind : 0), m_blockId(blockId) {}
    ShapeList Apply(CModelDocImpl& doc, const ShapeList* input) override {
        ShapeList blocks;
        // With a parent the blocks come from its list and m_blockId is not read. The id serves the
        // range made by a single Block, which has no parent.
        if (input != nullptr) {
            for (const ShapeRef& ref : *input) {
                if (ref.kind == kShapeBlock && IsCurrent(ref)) blocks.push_back(ref);
            }
        } else {
            // A block that has gone leaves nothing to bound.
            const ShapeRef block = FindShapeById(doc, m_blockId);
            if (block.kind != kShapeBlock) return {};
            blocks.push_back(block);
        }
        const ModelSpace::EditContext& context = AutomationEditContext();
        // The model collects edges from a selection, so the blocks are selected in the shared
        // automation context for a moment. It is cleared before, so that leftovers do not count as
        // blocks, and again after. Evaluating such a range while an edit has its own shapes
        // selected would lose that selection.
        doc.ClearSelection(context);
        SelectShapes(doc, blocks, context);
        ModelSpace::ObjectList objects;
        const bool inner = m_kind != 0;
        // Kind 0 calls with (false, true), kind 1 with (true, false) and kind 2 with (true, true).
        // Vertices are collected for kinds 1 and 2 only.
        doc.CollectEdgesBySides(inner, m_kind != 1, objects, context);
        if (inner) doc.CollectInnerVertices(objects, context);
        ShapeList result = RangeShapesOf(objects);
        doc.ClearSelection(context);
        return result;
    }

  private:
    std::int32_t m_kind;
    std::int32_t m_blockId;
};

class RangeEdgesCondition final : public RangeCondition {
  public:
    explicit RangeEdgesCondition(std::int32_t vertexId) : m_vertexId(vertexId) {}
    ShapeList Apply(CModelDocImpl& doc, const ShapeList* input) override {
        // Found by id at each evaluation. If the vertex is gone, or the id now answers to another
        // kind, the range is empty.
        const ShapeRef vertex = FindShapeById(doc, m_vertexId);
        if (vertex.kind != kShapeVertex) return {};
        maNode* node = vertex.Node();
        // The user's edges whose ends are the vertex: on a meshed model the
        // piece at the vertex may be the last of a chain, not the edge the
        // client names, so the ends are compared rather than the ring read.
        ShapeList result;
        // A parent's list restricts the edges that are tried; without one the edges of the whole
        // model are tried.
        const ShapeList all = input != nullptr ? *input : CollectShapes(doc, 1 << kShapeEdge);
        for (const ShapeRef& ref : all) {
            if (ref.kind == kShapeEdge && IsCurrent(ref) &&
                (UserEdgeEnd(*ref.Edge(), 1) == node || UserEdgeEnd(*ref.Edge(), 0) == node))
                result.push_back(ref);
        }
        return result;
    }

  private:
    std::int32_t m_vertexId;
};

class RangeLineCondition final : public RangeCondition {
  public:
    RangeLineCondition(FloatPoint start, FloatPoint end, double angle)
        : m_start(start), m_end(end), m_angle(angle) {}
    ShapeList Apply(CModelDocImpl& doc, const ShapeList*) override {
        ModelSpace::ObjectList objects;
        // The input is ignored: the edges are searched along the stored line or arc at each
        // evaluation. If that path is later split by a new vertex, the range can therefore give
        // several edges where it gave one.
        doc.CollectEdgesAlong(m_start, m_end, m_angle, objects);
        return RangeShapesOf(objects);
    }

  private:
    FloatPoint m_start;
    FloatPoint m_end;
    double m_angle;
};

class RangeSnapshotCondition final : public RangeCondition {
  public:
    explicit RangeSnapshotCondition(const ShapeList& list) {
        // Pointers are not kept, since records move and go. Kind and id are enough to find the
        // shape again.
        for (const ShapeRef& ref : list) m_items.emplace_back(ref.kind, ref.id);
    }
    ShapeList Apply(CModelDocImpl& doc, const ShapeList*) override {
        ShapeList result;
        result.reserve(m_items.size());
        for (const auto& [kind, id] : m_items) {
            ShapeRef ref = FindShapeById(doc, id);
            // A shape deleted since stays in the list, standing for nothing.
            if (ref.kind != kind) ref = ShapeRef{kind, nullptr, id};
            result.push_back(ref);
        }
        return result;
    }

  private:
    std::vector<std::pair<std::int32_t, std::int32_t>> m_items;
};

// --- The enumerator: a snapshot of kinds and ids ---

class ShapeRangeEnumeration : public IEnumVARIANT {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IEnumVARIANT>(this, iid); }

    static HRESULT Create(CModelDocImpl* doc, ShapeList items, std::size_t position,
                          IEnumVARIANT** out) {
        ComObject<ShapeRangeEnumeration>* object = nullptr;
        if (const HRESULT hr = ComObject<ShapeRangeEnumeration>::CreateInstance(&object);
            FAILED(hr))
            return hr;
        ComPtr<ShapeRangeEnumeration> held(object);
        held->m_model = doc;
        // Records may be moved or deleted between two calls of Next, and a kept pointer would then
        // be stale.
        for (ShapeRef& ref : items) ref.record = nullptr;  // only kinds and ids are kept
        held->m_items = std::move(items);
        held->m_position = position;
        return held->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(out));
    }

    HRESULT Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* fetched) override {
        if (rgVar == nullptr) return E_POINTER;
        if (fetched != nullptr) *fetched = 0;
        // Done before anything can fail, so the caller can clear the whole array whatever the
        // answer is.
        for (std::uint32_t i = 0; i < celt; ++i) VariantInit(&rgVar[i]);
        return Guarded(IID_IEnumVARIANT, [&]() -> HRESULT {
            std::uint32_t filled = 0;
            auto* doc = static_cast<CModelDocImpl*>(m_model.Get());
            while (filled < celt && m_position < m_items.size()) {
                const ShapeRef& item = m_items[m_position++];
                // When the model has gone, or the shape was deleted, the entry still yields an
                // object of the recorded kind, but an unbound one. The loop of the client keeps
                // its length.
                ShapeRef ref = doc != nullptr ? FindShapeById(*doc, item.id) : ShapeRef{};
                if (ref.kind != item.kind) ref = ShapeRef{item.kind, nullptr, item.id};
                Corvane::Shape* shape = nullptr;
                // An entry for which no object can be made is passed over. The slot is not used
                // up, so the filled part of the array has no gaps.
                if (NewShapeObject(doc, ref, &shape) != S_OK) continue;
                rgVar[filled].vt = VT_DISPATCH;
                rgVar[filled].pdispVal = shape;
                ++filled;
            }
            if (fetched != nullptr) *fetched = filled;
            // Fewer than asked means the end was reached. With 5 entries and a request for 3, the
            // first call fills 3 and answers S_OK, the second fills 2 and answers S_FALSE. A
            // request for 0 answers S_OK.
            return filled < celt ? S_FALSE : S_OK;
        });
    }
    HRESULT Skip(std::uint32_t celt) override {
        // Compared with what is left instead of adding first, so a huge count cannot wrap the
        // position around; it stops at the end.
        const std::size_t left = m_items.size() - m_position;
        if (celt > left) {
            m_position = m_items.size();
            return S_FALSE;
        }
        m_position += celt;
        return S_OK;
    }
    HRESULT Reset() override {
        m_position = 0;
        return m_items.empty() ? S_FALSE : S_OK;
    }
    HRESULT Clone(IEnumVARIANT** ppEnum) override {
        if (ppEnum == nullptr) return E_POINTER;
        *ppEnum = nullptr;
        // The copy has the same entries and starts at the same position, and from then on the two
        // advance separately.
        return Create(static_cast<CModelDocImpl*>(m_model.Get()), m_items, m_position, ppEnum);
    }

  private:
    ObservingPointer<ModelSpace::CModelDoc> m_model;
    ShapeList m_items;
    std::size_t m_position = 0;
};

// The shapes selected in the automation selection now (what a move or copy
// left selected), in the order of the model.
ShapeList AutomationSelected(CModelDocImpl& doc) {
    // Move and copy call this before their AutomationEdit goes out of scope, so the reading does
    // not depend on what closing the edit does to the selection.
    ShapeList list = CollectShapes(doc, kAllKinds);
    std::erase_if(
        list, [](const ShapeRef& ref) { return !IsShapeSelected(ref, AutomationEditContext()); });
    return list;
}

// Stale references are dropped here because the callers go on to read the area's owner, label and
// flags without another test.
ShapeList BlocksOf(const ShapeList& list) {
    ShapeList blocks;
    for (const ShapeRef& ref : list) {
        if (ref.kind == kShapeBlock && IsCurrent(ref)) blocks.push_back(ref);
    }
    return blocks;
}

// A path from a client as this system names it, absolute against the
// current folder.
std::string RangeClientPath(const std::string& name) {
    const std::string native = ToNativePath(name);
    // An empty name is returned as it is, so it is not turned into a path by the current folder.
    if (native.empty()) return native;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(native, ec);
    // If the path cannot be made absolute, the native name is used unchanged and opening it
    // decides. Otherwise steps such as "a/../b" are shortened to "b" by text alone, without
    // looking at the disk.
    return ec ? native : absolute.lexically_normal().string();
}

// Runs a model step that reports failures as exceptions; answers the
// failure for `iid` (its code and text), or S_OK.
template <class Body>
HRESULT RangeReportFailures(const IID& iid, Body&& body) {
    // Only the two exception types of the model and COM layers are turned into error information
    // here. Other exceptions pass on to the Guarded call around it.
    try {
        body();
        return S_OK;
    } catch (const CComException& e) {
        return ReportError(iid, e.Error(), e.GetText());
    } catch (const ComError& e) {
        return ReportError(iid, e.Error(), e.what());
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Condition factories

std::unique_ptr<RangeCondition> MakeKindCondition(int kindMask) {
    return std::make_unique<RangeKindCondition>(kindMask);
}
std::unique_ptr<RangeCondition> MakeFlaggedCondition(std::int32_t value, std::int32_t mask) {
    return std::make_unique<RangeFlaggedCondition>(value, mask);
}
std::unique_ptr<RangeCondition> MakeInRectangleCondition(double x0, double y0, double x1,
                                                         double y1) {
    // Any two opposite corners will do: (4, 1) and (2, 3) become x 2 to 4 and y 1 to 3. Values are
    // narrowed to float, the precision FloatRect holds.
    FloatRect rect{static_cast<float>(std::min(x0, x1)), static_cast<float>(std::min(y0, y1)),
                   static_cast<float>(std::max(x0, x1)), static_cast<float>(std::max(y0, y1))};
    return std::make_unique<RangeInRectangleCondition>(rect);
}
std::unique_ptr<RangeCondition> MakeInCircleCondition(double x, double y, double radius) {
    return std::make_unique<RangeInCircleCondition>(x, y, radius);
}
std::unique_ptr<RangeCondition> MakeLabeledCondition(CModelDocImpl& doc,
                                                     const std::string& vertexLabel,
                                                     const std::string& edgeLabel,
                                                     const std::string& blockLabel) {
    // Looked up once: labels made later are not seen by this range.
    return std::make_unique<RangeLabeledCondition>(
        doc.FindLabel(vertexLabel), doc.FindLabel(edgeLabel), doc.FindLabel(blockLabel));
}
std::unique_ptr<RangeCondition> MakeAttributeCondition(CoAttribute* attribute) {
    return std::make_unique<RangeAttributeCondition>(attribute);
}
std::unique_ptr<RangeCondition> MakeSelectedCondition() {
    return std::make_unique<RangeSelectedCondition>();
}
std::unique_ptr<RangeCondition> MakeNearestCondition(double x, double y) {
    return std::make_unique<RangeNearestCondition>(x, y);
}
std::unique_ptr<RangeCondition> MakeSideCondition(int side) {
    return std::make_unique<RangeSideCondition>(side);
}
std::unique_ptr<RangeCondition> MakeBoundaryCondition(std::int32_t kind, std::int32_t blockId) {
    return std::make_unique<RangeBoundaryCondition>(kind, blockId);
}
std::unique_ptr<RangeCondition> MakeEdgesCondition(std::int32_t vertexId) {
    return std::make_unique<RangeEdgesCondition>(vertexId);
}
std::unique_ptr<RangeCondition> MakeLineCondition(FloatPoint start, FloatPoint end, double angle) {
    return std::make_unique<RangeLineCondition>(start, end, angle);
}
std::unique_ptr<RangeCondition> MakeSnapshotCondition(const ShapeList& list) {
    return std::make_unique<RangeSnapshotCondition>(list);
}

// ---------------------------------------------------------------------------
// Editing on a list

HRESULT ModelObjectOf(CModelDocImpl* doc, Corvane::IModel** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    // Each way of having no automation object, including one that lacks the interface, ends in
    // S_FALSE with a null result, so a client sees one kind of answer.
    if (doc == nullptr) return S_FALSE;
    IUnknown* object = doc->GetAutomationObject();
    if (object == nullptr) return S_FALSE;
    return SUCCEEDED(object->QueryInterface(Corvane::IModel::kIid, reinterpret_cast<void**>(value)))
               ? S_OK
               : S_FALSE;
}

HRESULT EditSelectToggle(CModelDocImpl& doc, const ShapeList& list) {
    // This is the selection the user sees, not the automation context the other edits select in.
    // Toggling therefore works on what is already selected there, and a shape listed twice ends as
    // it began.
    const ModelSpace::EditContext shown = SelectionContextOf(doc);
    // Recorded with the automation context, selected where the user sees it.
    doc.BeginOperation(std::make_unique<ModelSpace::SelectOperation>(
                           kSelectShapesText, CModelDocImpl::SelectionFlag(shown)),
                       AutomationEditContext());
    try {
        for (const ShapeRef& ref : list) ToggleShape(doc, ref, shown);
    } catch (...) {
        // The operation has to be closed on the failing path as well, or it would stay open and
        // the next edit would fall into it.
        doc.EndOperation();
        throw;
    }
    doc.EndOperation();
    return S_OK;
}

HRESULT EditDelete(CModelDocImpl& doc, const ShapeList& list) {
    // The pattern of the edits below: open the edit, select the list in its context, then call a
    // model function that works on the selection. The operation object is what the edit records; a
    // null one is passed where the model is only read.
    AutomationEdit edit(doc,
                        std::make_unique<ModelSpace::DeleteSelectionOperation>(kDeleteShapesText));
    SelectShapes(doc, list, edit.Context());
    doc.DeleteSelection(edit.Context());
    return S_OK;
}

namespace {

// Checks the arguments of a move or copy and reads the point.
HRESULT RangeTransformArguments(Corvane::Point* point, double value, const IID& iid,
                                FloatPoint* p) {
    double x = 0.0, y = 0.0;
    // The point is written only after both arguments have passed. The coordinates are narrowed to
    // float, which is what the model's transforms take.
    if (const HRESULT hr = ReadPointArgument(point, iid, &x, &y); FAILED(hr)) return hr;
    if (const HRESULT hr = CheckFiniteArgument(value, iid, "value of the transform"); FAILED(hr))
        return hr;
    *p = FloatPoint{static_cast<float>(x), static_cast<float>(y)};
    return S_OK;
}

}  // namespace

HRESULT EditMove(CModelDocImpl& doc, const ShapeList& list, std::int32_t kind,
                 Corvane::Point* point, double value, const IID& iid,
                 Corvane::ShapeRange** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    // Checked again although CoShapeRange::Move has done so, because a single shape calls this
    // function directly.
    if (kind < 0 || kind > 2) return ReportErrorId(iid, kIdsBadMoveKind);
    FloatPoint p;
    if (const HRESULT hr = RangeTransformArguments(point, value, iid, &p); FAILED(hr)) return hr;
    // The result is made before the edit starts. If making it fails, nothing has been moved yet.
    ComPtr<CoShapeRange> range = CoShapeRange::Make(&doc, nullptr, nullptr);
    bool moved = false;
    {
        AutomationEdit edit(doc, std::make_unique<ModelSpace::MoveOperation>());
        SelectShapes(doc, list, edit.Context());
        // The snapshot is taken from what is selected after the move and inside the block. It is a
        // list of kinds and ids, so later changes of the selection do not alter the range the
        // client holds.
        moved = doc.MoveByParameters(kind, p, value, edit.Context());
        range->SetCondition(MakeSnapshotCondition(AutomationSelected(doc)));
    }
    // Reported after the block, when the edit is closed. The model's own reason replaces the
    // general text if it left one. *result is still null, and the prepared range is released.
    if (!moved) {
        std::string text = "The shapes cannot be moved there: the model would cross itself.";
        if (!ModelSpace::LastMoveRefusal().empty()) text = ModelSpace::LastMoveRefusal();
        return ReportFreeText(iid, text);
    }
    return range->QueryInterface(Corvane::ShapeRange::kIid, reinterpret_cast<void**>(result));
}

HRESULT EditCopy(CModelDocImpl& doc, const ShapeList& list, std::int32_t kind,
                 Corvane::Point* point, double value, std::int32_t count, const IID& iid,
                 Corvane::ShapeRange** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    // Kind 2, which Move accepts, is refused here, and kind 3 is accepted here but not by Move.
    // The two checks must not be merged.
    if (kind != 0 && kind != 1 && kind != 3) return ReportErrorId(iid, kIdsBadCopyKind);
    if (count <= 0) return ReportErrorId(iid, kIdsBadCopyCount);
    // The upper limit is tested here alone, so a range and a single shape both get it from this
    // line. It bounds the work and memory one call can ask for.
    if (count > kMaxCopyCount)
        return ReportError(iid, E_INVALIDARG, "One Copy makes at most 10000 copies.");
    FloatPoint p;
    if (const HRESULT hr = RangeTransformArguments(point, value, iid, &p); FAILED(hr)) return hr;
    ComPtr<CoShapeRange> range = CoShapeRange::Make(&doc, nullptr, nullptr);
    {
        AutomationEdit edit(doc, std::make_unique<ModelSpace::CopyOperation>());
        SelectShapes(doc, list, edit.Context());
        // What the range will hold is whatever the copy left selected, read below in the same way
        // as in EditMove.
        doc.CopyByParameters(kind, p, value, count, edit.Context());
        range->SetCondition(MakeSnapshotCondition(AutomationSelected(doc)));
    }
    return range->QueryInterface(Corvane::ShapeRange::kIid, reinterpret_cast<void**>(result));
}

HRESULT EditGetSpacing(CModelDocImpl& doc, const ShapeList& list, double* value) {
    if (value == nullptr) return E_POINTER;
    // A null operation, since only the selection of the automation context is touched and the
    // model's data is just read.
    AutomationEdit edit(doc, nullptr);
    SelectShapes(doc, list, edit.Context());
    *value = doc.GetSelectionSpacing(edit.Context());
    return S_OK;
}

HRESULT EditSetSpacing(CModelDocImpl& doc, const ShapeList& list, double value) {
    AutomationEdit edit(doc, std::make_unique<ModelSpace::SetPropertiesOperation>());
    SelectShapes(doc, list, edit.Context());
    doc.SetSelectionSpacing(value, edit.Context());
    return S_OK;
}

HRESULT EditSetLabel(CModelDocImpl& doc, const ShapeList& list, const std::string& name) {
    AutomationEdit edit(doc, std::make_unique<ModelSpace::SetPropertiesOperation>());
    SelectShapes(doc, list, edit.Context());
    // The list can mix kinds, and each call sets the label on the selected shapes of its own kind.
    // All three run within one operation, so they are recorded together.
    doc.SetNodeLabel(name.c_str(), edit.Context());
    doc.SetEdgeLabel(name.c_str(), edit.Context());
    doc.SetAreaLabel(name.c_str(), edit.Context());
    return S_OK;
}

HRESULT EditExtent(CModelDocImpl& doc, const ShapeList& list, Corvane::Rectangle** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    // Starts as the empty box so that a list without shapes can be told from one whose extent is a
    // single point.
    FloatRect box = FloatRect::Empty();
    {
        AutomationEdit edit(doc, nullptr);
        SelectShapes(doc, list, edit.Context());
        doc.GetSelectionExtent(&box, edit.Context());
    }
    if (box.IsEmpty()) return NewUndefinedRectangleObject(value);
    // The vertical pair is passed in reverse, y1 before y0. A box with x 0 to 4 and y 0 to 3 goes
    // out as 0, 3, 4, 0.
    return NewRectangleObject(box.x0, box.y1, box.x1, box.y0, value);
}

namespace {

// Runs a mesh build step inside an automation edit; a mesher failure is
// kept and reported once the operation has completed.
template <class Body>
HRESULT RangeMeshEdit(CModelDocImpl& doc, const IID& iid, Body&& body) {
    std::string failure;
    bool failed = false;
    {
        AutomationEdit edit(doc, std::make_unique<ModelSpace::BuildMeshOperation>());
        // The exception is caught inside the block so that the edit ends in the normal way and not
        // by unwinding. Only CComException is held back; others still leave through the edit.
        try {
            body(edit.Context());
        } catch (const CComException& e) {
            failed = true;
            failure = e.GetText();
        }
    }
    if (failed) return ReportFreeText(iid, failure);
    return S_OK;
}

}  // namespace

HRESULT EditMeshCommand(CModelDocImpl& doc, const ShapeList& blocks, std::int32_t code,
                        const IID& iid) {
    // An empty list selects nothing, which suits the commands of CoShapes::BuildMesh: their code
    // says which blocks are meant.
    return RangeMeshEdit(doc, iid, [&](const ModelSpace::EditContext& context) {
        SelectShapes(doc, blocks, context);
        doc.MeshCommand(code, context);
    });
}

HRESULT EditRemoveMeshes(CModelDocImpl& doc, const ShapeList& blocks) {
    AutomationEdit edit(doc, std::make_unique<ModelSpace::RemoveMeshOperation>());
    SelectShapes(doc, blocks, edit.Context());
    // The driver is run only if something ended up selected. A list with no blocks left is
    // therefore a success that changes nothing.
    if (doc.AnySelected(edit.Context(), 1))
        MeshSpace::MeshDriver(doc, edit.Context())
            .RemoveMeshes(MeshSpace::MeshCommandId::kRemoveSelected);
    return S_OK;
}

// ---------------------------------------------------------------------------
// CoShapeRange

ComPtr<CoShapeRange> CoShapeRange::Make(CModelDocImpl* doc, CoShapeRange* parent,
                                        std::unique_ptr<RangeCondition> condition) {
    ComPtr<CoShapeRange> range = ComObject<CoShapeRange>::Create();
    range->m_model = doc;
    // The child holds its parent, so a chain such as Shapes.Blocks.Left works after the client has
    // released the ranges in between. The parent knows nothing of the child, which keeps the chain
    // free of cycles.
    range->m_parent = ComPtr<CoShapeRange>(parent);
    range->m_condition = std::move(condition);
    return range;
}

HRESULT CoShapeRange::New(CModelDocImpl* doc, CoShapeRange* parent,
                          std::unique_ptr<RangeCondition> condition, Corvane::ShapeRange** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The lambda moves the condition out of the parameter, which is fine as it runs once. Guarded
    // is there because Make can throw and a COM member must not.
    return Guarded(Corvane::ShapeRange::kIid, [&]() -> HRESULT {
        ComPtr<CoShapeRange> range = Make(doc, parent, std::move(condition));
        return range->QueryInterface(Corvane::ShapeRange::kIid, reinterpret_cast<void**>(out));
    });
}

CModelDocImpl* CoShapeRange::Model() const { return static_cast<CModelDocImpl*>(m_model.Get()); }

void CoShapeRange::SetCondition(std::unique_ptr<RangeCondition> condition) {
    m_condition = std::move(condition);
}

ShapeList CoShapeRange::EvaluateIn(CModelDocImpl& doc) {
    // A range without a condition holds nothing. EditMove, EditCopy and AddEdge create theirs this
    // way and set the condition once the edit has run.
    if (!m_condition) return {};
    // The recursion runs up to the range without a parent and applies the conditions on the way
    // back. For Blocks.Flagged the model is collected first, then reduced to blocks, then tested
    // for flags. Nothing is cached, so a long chain costs its full work at each call.
    if (m_parent) {
        const ShapeList input = m_parent->EvaluateIn(doc);
        return m_condition->Apply(doc, &input);
    }
    return m_condition->Apply(doc, nullptr);
}

ShapeList CoShapeRange::Evaluate() {
    // The range observes its model and does not own it. Once the model has gone the list is empty.
    CModelDocImpl* doc = Model();
    return doc != nullptr ? EvaluateIn(*doc) : ShapeList{};
}

HRESULT CoShapeRange::SubRange(std::unique_ptr<RangeCondition> condition,
                               Corvane::ShapeRange** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    // With the model gone no new range is made: the client gets S_FALSE and a null pointer, and
    // the condition passed in is dropped.
    if (Model() == nullptr) return S_FALSE;
    return New(Model(), this, std::move(condition), value);
}

HRESULT CoShapeRange::get__NewEnum(IUnknown** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return Guarded(Corvane::ShapeRange::kIid, [&]() -> HRESULT {
        IEnumVARIANT* enumerator = nullptr;
        // The list is evaluated once, here. A loop over the enumerator costs one evaluation, while
        // a loop over Item costs one for each index.
        if (const HRESULT hr = ShapeRangeEnumeration::Create(Model(), Evaluate(), 0, &enumerator);
            FAILED(hr))
            return hr;
        *value = enumerator;
        return S_OK;
    });
}

HRESULT CoShapeRange::ItemFor(const VARIANT& index, Corvane::Shape** value, const IID& iid) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return Guarded(iid, [&]() -> HRESULT {
        Variant copy;
        // VariantCopyInd also follows a VARIANT passed by reference, as scripting clients send
        // their variables, so the tests below see a plain value.
        if (const HRESULT hr = VariantCopyInd(&copy, &index); FAILED(hr)) return hr;
        if (copy.vt == VT_EMPTY || (copy.vt == VT_BSTR && SysStringLen(copy.bstrVal) == 0))
            return ReportErrorId(iid, kIdsIndexEmpty);
        Variant number;
        // The number is tried before the text, so the string "3" is an index like the number 3,
        // while "ID3" fails this conversion and goes on as an id.
        if (SUCCEEDED(VariantChangeType(&number, &copy, 0, VT_I4))) {
            const std::int32_t n = number.lVal;
            if (n < 1) return ReportErrorId(iid, kIdsIndexOutOfRange);
            const ShapeList list = Evaluate();
            // Indexes run from 1 to the size of the list, and n - 1 is the position. In a list of
            // 4, index 4 gives the last shape and 5 is out of range. The cast is reached only with
            // n of at least 1, so it cannot wrap.
            if (static_cast<std::size_t>(n) > list.size())
                return ReportErrorId(iid, kIdsIndexOutOfRange);
            // A deleted shape in a snapshot keeps its index, and asking for it gives an unbound
            // object, not an error.
            return NewShapeObject(Model(), list[static_cast<std::size_t>(n) - 1], value);
        }
        Variant text;
        if (FAILED(VariantChangeType(&text, &copy, 0, VT_BSTR)))
            return ReportErrorId(iid, kIdsIndexEmpty);
        const std::string name = Utf8FromBstr(text.bstrVal);
        // The shortest id text is "ID" and one digit, in either case of letters. The size is
        // tested first so that the two characters can be read. Other text answers S_FALSE, not an
        // error.
        if (name.size() < 3 || (name[0] != 'I' && name[0] != 'i') ||
            (name[1] != 'D' && name[1] != 'd'))
            return S_FALSE;
        int id = 0;
        // Reads the digits after "ID" and ignores what follows them, so "id12" and "ID12 " both
        // give 12. Ids below 1 are refused.
        if (std::sscanf(name.c_str() + 2, "%d", &id) != 1 || id < 1) return S_FALSE;
        for (const ShapeRef& ref : Evaluate()) {
            // The id must belong to the range and not merely to the model. Unlike access by index,
            // a shape that is gone is not found.
            if (ref.id == id && IsCurrent(ref)) return NewShapeObject(Model(), ref, value);
        }
        return S_FALSE;
    });
}

HRESULT CoShapeRange::get_Item(VARIANT index, Corvane::Shape** value) {
    return ItemFor(index, value, Corvane::ShapeRange::kIid);
}

HRESULT CoShapeRange::get_Count(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = 0;
    // Evaluates the range in full. Deleted shapes that a snapshot still lists are included, so the
    // count matches the valid indexes of Item.
    return Guarded(Corvane::ShapeRange::kIid, [&]() -> HRESULT {
        *value = static_cast<std::int32_t>(Evaluate().size());
        return S_OK;
    });
}

HRESULT CoShapeRange::get_Application(Corvane::IApplication** value) {
    return GetApplicationObject(value);
}

HRESULT CoShapeRange::InRectangle(Corvane::Point* corner1, Corvane::Point* corner2,
                                  Corvane::ShapeRange** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (const HRESULT hr = ReadPointArgument(corner1, Corvane::ShapeRange::kIid, &x0, &y0);
        FAILED(hr))
        return hr;
    if (const HRESULT hr = ReadPointArgument(corner2, Corvane::ShapeRange::kIid, &x1, &y1);
        FAILED(hr))
        return hr;
    return SubRange(MakeInRectangleCondition(x0, y0, x1, y1), value);
}

HRESULT CoShapeRange::InCircle(Corvane::Point* center, double radius, Corvane::ShapeRange** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    double x = 0, y = 0;
    if (const HRESULT hr = ReadPointArgument(center, Corvane::ShapeRange::kIid, &x, &y); FAILED(hr))
        return hr;
    if (const HRESULT hr = CheckFiniteArgument(radius, Corvane::ShapeRange::kIid, "radius");
        FAILED(hr))
        return hr;
    return SubRange(MakeInCircleCondition(x, y, radius), value);
}

HRESULT CoShapeRange::Nearest(Corvane::Point* point, Corvane::ShapeRange** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    double x = 0, y = 0;
    if (const HRESULT hr = ReadPointArgument(point, Corvane::ShapeRange::kIid, &x, &y); FAILED(hr))
        return hr;
    return SubRange(MakeNearestCondition(x, y), value);
}

HRESULT CoShapeRange::get_Vertices(Corvane::ShapeRange** value) {
    return SubRange(MakeKindCondition(1 << kShapeVertex), value);
}
HRESULT CoShapeRange::get_Edges(Corvane::ShapeRange** value) {
    return SubRange(MakeKindCondition(1 << kShapeEdge), value);
}
HRESULT CoShapeRange::get_Blocks(Corvane::ShapeRange** value) {
    return SubRange(MakeKindCondition(1 << kShapeBlock), value);
}
HRESULT CoShapeRange::Boundary(std::int32_t kind, Corvane::ShapeRange** value) {
    // The 0 is a filler: the new range has this one as its parent, and with a parent the condition
    // takes its blocks from the input.
    return SubRange(MakeBoundaryCondition(kind, 0), value);
}

HRESULT CoShapeRange::Labeled(BSTR vertexLabel, BSTR edgeLabel, BSTR blockLabel,
                              Corvane::ShapeRange** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    // SubRange tests the model too, but the arguments are built before it runs, and the label
    // lookup already dereferences the model.
    if (Model() == nullptr) return S_FALSE;
    return SubRange(MakeLabeledCondition(*Model(), Utf8FromBstr(vertexLabel),
                                         Utf8FromBstr(edgeLabel), Utf8FromBstr(blockLabel)),
                    value);
}

HRESULT CoShapeRange::Flagged(std::int32_t value, std::int32_t mask, Corvane::ShapeRange** result) {
    return SubRange(MakeFlaggedCondition(value, mask), result);
}

HRESULT CoShapeRange::get_Left(Corvane::ShapeRange** value) {
    return SubRange(MakeSideCondition(0), value);
}
HRESULT CoShapeRange::get_Right(Corvane::ShapeRange** value) {
    return SubRange(MakeSideCondition(1), value);
}

HRESULT CoShapeRange::Attributed(Corvane::Attribute* attribute, Corvane::ShapeRange** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    CoAttribute* own = OwnAttributeObject(attribute);
    if (own == nullptr)
        return ReportError(Corvane::ShapeRange::kIid, E_INVALIDARG,
                           "The value is not an attribute of this program.");
    return SubRange(MakeAttributeCondition(own), value);
}

HRESULT CoShapeRange::get_Meshed(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = kNotMeshed;
    if (Model() == nullptr) return S_FALSE;
    return Guarded(Corvane::ShapeRange::kIid, [&]() -> HRESULT {
        bool meshed = false, unmeshed = false, labelledUnmeshed = false;
        // Label and mesh flag are read from the owner, so a block divided into several areas is
        // judged by the one record that carries them.
        for (const ShapeRef& ref : BlocksOf(Evaluate())) {
            const maArea* block = ref.Area()->Owner();
            if (block->HasFlag(ModelOnlySpace::FlagMesh)) {
                meshed = true;
            } else {
                unmeshed = true;
                if (block->label != -1) labelledUnmeshed = true;
            }
        }
        // No meshed block, which includes a range without blocks, gives kNotMeshed. With meshed
        // and unmeshed blocks mixed, the unmeshed ones decide: if none of them has a label the
        // answer is kLabeledMeshed, and one labelled block without a mesh makes it
        // kPartiallyMeshed.
        if (!meshed)
            *value = kNotMeshed;
        else if (!unmeshed)
            *value = kAllMeshed;
        else
            *value = labelledUnmeshed ? kPartiallyMeshed : kLabeledMeshed;
        return S_OK;
    });
}

HRESULT CoShapeRange::Select() {
    if (Model() == nullptr) return S_FALSE;
    return Guarded(Corvane::ShapeRange::kIid,
                   [&]() -> HRESULT { return EditSelectToggle(*Model(), Evaluate()); });
}

HRESULT CoShapeRange::Delete() {
    if (Model() == nullptr) return S_FALSE;
    return Guarded(Corvane::ShapeRange::kIid,
                   [&]() -> HRESULT { return EditDelete(*Model(), Evaluate()); });
}

HRESULT CoShapeRange::BuildMeshFor(bool labeledOnly, bool keepExisting, const IID& iid) {
    CModelDocImpl* doc = Model();
    if (doc == nullptr) return S_FALSE;
    return Guarded(iid, [&]() -> HRESULT {
        // Evaluated before RangeMeshEdit opens the edit, since evaluating can clear the selection
        // the edit works with.
        const ShapeList blocks = BlocksOf(Evaluate());
        const auto labelled = [](const ShapeRef& ref) { return ref.Area()->Owner()->label != -1; };
        const auto meshed = [](const ShapeRef& ref) {
            return ref.Area()->Owner()->HasFlag(ModelOnlySpace::FlagMesh);
        };
        return RangeMeshEdit(*doc, iid, [&](const ModelSpace::EditContext& context) {
            // Building anew takes two passes. The first selects the wanted blocks and removes
            // their meshes, and the selection is then cleared so that the second pass starts from
            // nothing and chooses again.
            if (!keepExisting) {
                for (const ShapeRef& ref : blocks) {
                    if (labelled(ref) || !labeledOnly) SelectShape(*doc, ref, context);
                }
                if (doc->AnySelected(context, 1))
                    MeshSpace::MeshDriver(*doc, context)
                        .RemoveMeshes(MeshSpace::MeshCommandId::kRemoveSelected);
                doc->ClearSelection(context);
            }
            for (const ShapeRef& ref : blocks) {
                // Removing meshes can change the records the list points at. This test must stay
                // ahead of the next two, because labelled() and meshed() read the area.
                if (!IsCurrent(ref)) continue;
                if (labeledOnly && !labelled(ref)) continue;
                // With keepExisting a meshed block is left out, so its mesh is not touched. Given
                // a labelled meshed, a labelled bare and an unlabelled bare block, both options
                // together select just the second.
                if (keepExisting && meshed(ref)) continue;
                SelectShape(*doc, ref, context);
            }
            doc->MeshCommand(MeshSpace::MeshCommandId::kRebuildSelected, context);
        });
    });
}

HRESULT CoShapeRange::BuildMesh(VARIANT_BOOL labeledOnly, VARIANT_BOOL keepExisting) {
    return BuildMeshFor(labeledOnly != 0, keepExisting != 0, Corvane::ShapeRange::kIid);
}

HRESULT CoShapeRange::RemoveMesh(VARIANT_BOOL unlabeledOnly) {
    CModelDocImpl* doc = Model();
    if (doc == nullptr) return S_FALSE;
    return Guarded(Corvane::ShapeRange::kIid, [&]() -> HRESULT {
        ShapeList blocks = BlocksOf(Evaluate());
        // Blocks with a label are taken out of the list, so their meshes remain. Any value other
        // than 0 turns this on.
        if (unlabeledOnly != 0)
            std::erase_if(blocks,
                          [](const ShapeRef& ref) { return ref.Area()->Owner()->label != -1; });
        return EditRemoveMeshes(*doc, blocks);
    });
}

HRESULT CoShapeRange::Move(std::int32_t kind, Corvane::Point* point, double value,
                           Corvane::ShapeRange** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    // Tested before the model and the list, so a wrong kind is reported even when the model has
    // gone, and no range is evaluated for a call that cannot succeed.
    if (kind < 0 || kind > 2) return ReportErrorId(Corvane::ShapeRange::kIid, kIdsBadMoveKind);
    if (Model() == nullptr) return S_FALSE;
    return Guarded(Corvane::ShapeRange::kIid, [&]() -> HRESULT {
        return EditMove(*Model(), Evaluate(), kind, point, value, Corvane::ShapeRange::kIid,
                        result);
    });
}

HRESULT CoShapeRange::Copy(std::int32_t kind, Corvane::Point* point, double value,
                           std::int32_t count, Corvane::ShapeRange** result) {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (kind != 0 && kind != 1 && kind != 3)
        return ReportErrorId(Corvane::ShapeRange::kIid, kIdsBadCopyKind);
    // Only the lower limit is tested early; the upper one is left to EditCopy.
    if (count <= 0) return ReportErrorId(Corvane::ShapeRange::kIid, kIdsBadCopyCount);
    if (Model() == nullptr) return S_FALSE;
    return Guarded(Corvane::ShapeRange::kIid, [&]() -> HRESULT {
        return EditCopy(*Model(), Evaluate(), kind, point, value, count, Corvane::ShapeRange::kIid,
                        result);
    });
}

HRESULT CoShapeRange::get_Spacing(double* value) {
    if (value == nullptr) return E_POINTER;
    *value = 0.0;
    if (Model() == nullptr) return S_FALSE;
    return Guarded(Corvane::ShapeRange::kIid,
                   [&]() -> HRESULT { return EditGetSpacing(*Model(), Evaluate(), value); });
}

HRESULT CoShapeRange::put_Spacing(double value) {
    // A negative value is ignored here with S_FALSE, whereas the same put on a single shape
    // reports an error. NaN is not less than zero and goes on to the finite check.
    if (Model() == nullptr || value < 0.0) return S_FALSE;
    if (const HRESULT hr = CheckFiniteArgument(value, Corvane::ShapeRange::kIid, "spacing");
        FAILED(hr))
        return hr;
    return Guarded(Corvane::ShapeRange::kIid,
                   [&]() -> HRESULT { return EditSetSpacing(*Model(), Evaluate(), value); });
}

HRESULT CoShapeRange::put_Label(BSTR value) {
    if (Model() == nullptr || value == nullptr) return S_FALSE;
    return Guarded(Corvane::ShapeRange::kIid, [&]() -> HRESULT {
        return EditSetLabel(*Model(), Evaluate(), Utf8FromBstr(value));
    });
}

HRESULT CoShapeRange::get_Model(Corvane::IModel** value) { return ModelObjectOf(Model(), value); }

HRESULT CoShapeRange::get_Extent(Corvane::Rectangle** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (Model() == nullptr) return S_FALSE;
    return Guarded(Corvane::ShapeRange::kIid,
                   [&]() -> HRESULT { return EditExtent(*Model(), Evaluate(), value); });
}

HRESULT CoShapeRange::ExportFor(Corvane::ExportSettings* settings, const IID& iid) {
    CModelDocImpl* doc = Model();
    if (settings == nullptr || doc == nullptr) return S_FALSE;
    return Guarded(iid, [&]() -> HRESULT {
        ModelExportRequest read;
        // Compared with S_OK and not tested with FAILED, so an S_FALSE from reading the settings
        // also ends the export, before anything is written.
        if (const HRESULT hr = ReadModelExportSettings(settings, &read, true); hr != S_OK)
            return hr;
        ModelSpace::ExportRequest request;
        if (read.format == 1)
            request.kind = ModelSpace::kExportMeshText;
        else if (read.format == 2)
            request.kind = ModelSpace::kExportDxf;
        else
            return ReportErrorId(iid, kIdsBadExportFormat);
        request.path = RangeClientPath(read.fileName);
        // The all-shapes range writes the whole model, as the editor's
        // export does; any other range the shapes it holds.
        request.wholeModel = m_wholeModel;
        // For the whole model the list is not needed, so the evaluation is saved. Otherwise it has
        // to happen before the edit opens on the next line.
        const ShapeList list = request.wholeModel ? ShapeList{} : Evaluate();
        AutomationEdit edit(*doc, nullptr);
        SelectShapes(*doc, list, edit.Context());
        // Failures of the writer come back under the interface the client called: Shapes and
        // ShapeRange share this code but pass different ids.
        return RangeReportFailures(iid, [&] { doc->Export(request, edit.Context()); });
    });
}

HRESULT CoShapeRange::Export(Corvane::ExportSettings* settings) {
    return ExportFor(settings, Corvane::ShapeRange::kIid);
}

// ---------------------------------------------------------------------------
// CoShapes

ComPtr<CoShapes> CoShapes::Make(CModelDocImpl* doc) {
    ComPtr<CoShapes> shapes = ComObject<CoShapes>::Create();
    // The root from which the ranges of the collection descend. The mark is set on this one range
    // alone, so a range derived from it exports by selection even if its condition happens to let
    // all shapes through.
    shapes->m_all = CoShapeRange::Make(doc, nullptr, MakeKindCondition(kAllKinds));
    shapes->m_all->MarkWholeModel();
    return shapes;
}

HRESULT CoShapes::get__NewEnum(IUnknown** value) { return m_all->get__NewEnum(value); }
HRESULT CoShapes::get_Item(VARIANT index, Corvane::Shape** value) {
    return m_all->ItemFor(index, value, Corvane::ShapeRange::kIid);
}
HRESULT CoShapes::get_Count(std::int32_t* value) { return m_all->get_Count(value); }
HRESULT CoShapes::get_Application(Corvane::IApplication** value) {
    return GetApplicationObject(value);
}
HRESULT CoShapes::InRectangle(Corvane::Point* a, Corvane::Point* b, Corvane::ShapeRange** value) {
    return m_all->InRectangle(a, b, value);
}
HRESULT CoShapes::InCircle(Corvane::Point* center, double radius, Corvane::ShapeRange** value) {
    return m_all->InCircle(center, radius, value);
}
HRESULT CoShapes::Nearest(Corvane::Point* point, Corvane::ShapeRange** value) {
    return m_all->Nearest(point, value);
}
HRESULT CoShapes::get_Vertices(Corvane::ShapeRange** value) { return m_all->get_Vertices(value); }
HRESULT CoShapes::get_Edges(Corvane::ShapeRange** value) { return m_all->get_Edges(value); }
HRESULT CoShapes::get_Blocks(Corvane::ShapeRange** value) { return m_all->get_Blocks(value); }
HRESULT CoShapes::Boundary(std::int32_t kind, Corvane::ShapeRange** value) {
    return m_all->Boundary(kind, value);
}
HRESULT CoShapes::get_Meshed(std::int32_t* value) { return m_all->get_Meshed(value); }
HRESULT CoShapes::Labeled(BSTR v, BSTR e, BSTR b, Corvane::ShapeRange** value) {
    return m_all->Labeled(v, e, b, value);
}
HRESULT CoShapes::Flagged(std::int32_t value, std::int32_t mask, Corvane::ShapeRange** result) {
    return m_all->Flagged(value, mask, result);
}
HRESULT CoShapes::Attributed(Corvane::Attribute* attribute, Corvane::ShapeRange** value) {
    return m_all->Attributed(attribute, value);
}

HRESULT CoShapes::get_ItemByID(std::int32_t id, Corvane::Shape** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    CModelDocImpl* doc = GetModel();
    if (doc == nullptr) return S_FALSE;
    return Guarded(Corvane::Shapes::kIid, [&]() -> HRESULT {
        // Goes straight to the id lookup without evaluating a range. An unknown id is an ordinary
        // answer, S_FALSE with a null pointer, and no unbound object is made.
        const ShapeRef ref = FindShapeById(*doc, id);
        if (ref.record == nullptr) return S_FALSE;
        return NewShapeObject(doc, ref, value);
    });
}

HRESULT CoShapes::Select(VARIANT_BOOL select) {
    CModelDocImpl* doc = GetModel();
    if (doc == nullptr) return S_FALSE;
    return Guarded(Corvane::Shapes::kIid, [&]() -> HRESULT {
        // The selection the user sees is set or cleared as a whole here, while Select on a range
        // toggles shape by shape. The operation is recorded in the automation context and closed
        // on both paths, as in EditSelectToggle.
        const ModelSpace::EditContext shown = SelectionContextOf(*doc);
        doc->BeginOperation(std::make_unique<ModelSpace::SelectOperation>(
                                select != 0 ? kSelectAllText : kDeselectAllText,
                                CModelDocImpl::SelectionFlag(shown)),
                            AutomationEditContext());
        try {
            if (select != 0)
                doc->SelectAll(shown);
            else
                doc->ClearSelection(shown);
        } catch (...) {
            doc->EndOperation();
            throw;
        }
        doc->EndOperation();
        return S_OK;
    });
}

HRESULT CoShapes::Delete() {
    CModelDocImpl* doc = GetModel();
    if (doc == nullptr) return S_FALSE;
    return Guarded(Corvane::Shapes::kIid, [&]() -> HRESULT {
        AutomationEdit edit(
            *doc, std::make_unique<ModelSpace::DeleteSelectionOperation>(kDeleteShapesText));
        // Selects in the edit's own context, so what is deleted does not depend on what the user
        // has selected.
        doc->SelectAll(edit.Context());
        doc->DeleteSelection(edit.Context());
        return S_OK;
    });
}

HRESULT CoShapes::BuildMesh(VARIANT_BOOL labeledOnly, VARIANT_BOOL keepExisting) {
    CModelDocImpl* doc = GetModel();
    if (doc == nullptr) return S_FALSE;
    // Any value other than 0 counts as true.
    const bool labelled = labeledOnly != 0;
    // The two options choose one of four commands: neither gives kBuildAll, labeledOnly alone
    // kBuildAllLabelled, keepExisting alone kBuildUnmeshed, and both together
    // kBuildUnmeshedLabelled.
    std::int32_t code = MeshSpace::MeshCommandId::kBuildAll;
    if (keepExisting != 0)
        code = labelled ? MeshSpace::MeshCommandId::kBuildUnmeshedLabelled
                        : MeshSpace::MeshCommandId::kBuildUnmeshed;
    else if (labelled)
        code = MeshSpace::MeshCommandId::kBuildAllLabelled;
    return Guarded(Corvane::Shapes::kIid, [&]() -> HRESULT {
        return EditMeshCommand(*doc, ShapeList{}, code, Corvane::Shapes::kIid);
    });
}

HRESULT CoShapes::RemoveMesh(VARIANT_BOOL unlabeledOnly) {
    CModelDocImpl* doc = GetModel();
    if (doc == nullptr) return S_FALSE;
    return Guarded(Corvane::Shapes::kIid, [&]() -> HRESULT {
        AutomationEdit edit(*doc, std::make_unique<ModelSpace::RemoveMeshOperation>());
        // The command code says which meshes go, so no blocks are selected first and the
        // AnySelected test of EditRemoveMeshes has no place here.
        MeshSpace::MeshDriver(*doc, edit.Context())
            .RemoveMeshes(unlabeledOnly != 0 ? MeshSpace::MeshCommandId::kRemoveUnlabelled
                                             : MeshSpace::MeshCommandId::kRemoveAll);
        return S_OK;
    });
}

// Expects `value` to be non-null and already cleared, and the coordinates to be checked, as both
// callers do. With no model it returns without writing to *value.
HRESULT CoShapes::AddVertexAt(double x, double y, Corvane::Vertex** value) {
    CModelDocImpl* doc = GetModel();
    if (doc == nullptr) return S_FALSE;
    return Guarded(Corvane::Shapes::kIid, [&]() -> HRESULT {
        maNode* node = nullptr;
        {
            AutomationEdit edit(*doc, std::make_unique<ModelSpace::AddNodeOperation>());
            // The inner block ends the edit before the Vertex object is made, so the object is
            // bound to the node as the finished edit leaves it.
            node = doc->AddNode(FloatPoint{static_cast<float>(x), static_cast<float>(y)},
                                edit.Context());
        }
        // No vertex: the Vertex handed out is unbound.
        return NewVertexObject(node != nullptr ? doc : nullptr, node, value);
    });
}

HRESULT CoShapes::AddVertex(Corvane::Point* point, Corvane::Vertex** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    double x = 0, y = 0;
    if (const HRESULT hr = ReadPointArgument(point, Corvane::Shapes::kIid, &x, &y); FAILED(hr))
        return hr;
    return AddVertexAt(x, y, value);
}

HRESULT CoShapes::AddVertexXY(double x, double y, Corvane::Vertex** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (const HRESULT hr = CheckFiniteArgument(x, Corvane::Shapes::kIid, "x coordinate");
        FAILED(hr))
        return hr;
    if (const HRESULT hr = CheckFiniteArgument(y, Corvane::Shapes::kIid, "y coordinate");
        FAILED(hr))
        return hr;
    return AddVertexAt(x, y, value);
}

HRESULT CoShapes::AddEdge(Corvane::Point* start, Corvane::Point* end, double angle,
                          Corvane::ShapeRange** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (const HRESULT hr = ReadPointArgument(start, Corvane::Shapes::kIid, &x0, &y0); FAILED(hr))
        return hr;
    if (const HRESULT hr = ReadPointArgument(end, Corvane::Shapes::kIid, &x1, &y1); FAILED(hr))
        return hr;
    if (const HRESULT hr = CheckFiniteArgument(angle, Corvane::Shapes::kIid, "angle"); FAILED(hr))
        return hr;
    CModelDocImpl* doc = GetModel();
    if (doc == nullptr) return S_FALSE;
    return Guarded(Corvane::Shapes::kIid, [&]() -> HRESULT {
        // Made before the edit, so a failed allocation leaves the model unchanged. It has no
        // condition yet and stays empty if no edge is added.
        ComPtr<CoShapeRange> range = CoShapeRange::Make(doc, nullptr, nullptr);
        // Not const on purpose: AddEdge changes both points, and the condition below must search
        // between the vertices that were really used, not between the points the client gave.
        FloatPoint a{static_cast<float>(x0), static_cast<float>(y0)};
        FloatPoint b{static_cast<float>(x1), static_cast<float>(y1)};
        bool added = false;
        {
            AutomationEdit edit(*doc, std::make_unique<ModelSpace::AddEdgeOperation>());
            added = doc->AddEdge(a, b, angle, edit.Context());
        }
        // The model wrote the vertices it used back into the points.
        if (added) range->SetCondition(MakeLineCondition(a, b, angle));
        const HRESULT hr =
            range->QueryInterface(Corvane::ShapeRange::kIid, reinterpret_cast<void**>(value));
        if (FAILED(hr)) return hr;
        // Without a new edge the client still receives a usable range, an empty one, and S_FALSE
        // tells it why.
        return added ? S_OK : S_FALSE;
    });
}

HRESULT CoShapes::get_SnapToGrid(VARIANT_BOOL* value) {
    if (value == nullptr) return E_POINTER;
    const ModelSpace::EditContext& context = AutomationEditContext();
    *value = (context.owner != nullptr || context.snap != 0) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CoShapes::put_SnapToGrid(VARIANT_BOOL value) {
    // Only True turns snapping on; the flag changes even without a model.
    AutomationEditContext().snap = value == VARIANT_TRUE ? 1 : 0;
    CModelDocImpl* doc = GetModel();
    if (doc == nullptr) return S_FALSE;
    // Only after the flag is on, and only with a model, is the grid of the view taken over.
    // Turning snapping off leaves the automation's grid as it was. Since VARIANT_TRUE is -1, a
    // client passing 1 turns snapping off.
    if (value == VARIANT_TRUE) CopyViewGridToAutomation(*doc);
    return S_OK;
}

HRESULT CoShapes::get_Model(Corvane::IModel** value) { return ModelObjectOf(GetModel(), value); }

HRESULT CoShapes::get_Extent(Corvane::Rectangle** value) { return m_all->get_Extent(value); }

HRESULT CoShapes::Export(Corvane::ExportSettings* settings) {
    return m_all->ExportFor(settings, Corvane::Shapes::kIid);
}

HRESULT CoShapes::ImportDXF(Corvane::ExportSettings* settings) {
    CModelDocImpl* doc = GetModel();
    if (settings == nullptr || doc == nullptr) return S_FALSE;
    return Guarded(Corvane::Shapes::kIid, [&]() -> HRESULT {
        ModelExportRequest read;
        // As in ExportFor, anything but S_OK stops here, so settings that give no usable request
        // leave the model as it is.
        if (const HRESULT hr = ReadModelExportSettings(settings, &read, false); hr != S_OK)
            return hr;
        ModelSpace::DxfImportRequest request;
        request.path = RangeClientPath(read.fileName);
        request.proceed = true;
        // The import gets the automation context directly, without an AutomationEdit around it,
        // unlike the edits above.
        return RangeReportFailures(Corvane::Shapes::kIid,
                                   [&] { doc->ImportDxf(request, AutomationEditContext()); });
    });
}

}  // namespace Automation
