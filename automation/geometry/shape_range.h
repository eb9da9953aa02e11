#pragma once
// ShapeRange and Shapes: live queries over the shapes of one model, and the
// editing members that act on what they hold.
//
// A range is a chain: each range has one condition and may have a parent;
// evaluating a range evaluates its parent chain against the model as it is
// now and lets each condition filter or replace the list it is given
// (CoShapeRange::Evaluate). A range whose model has gone, or that has no
// condition (the range AddEdge returns when the model refuses the edge), is
// empty. Ranges hold no copy of the model between calls; an enumerator
// (_NewEnum) keeps its own snapshot of kinds and entity ids, so a Count or
// Item during a For Each cannot take the list from under it, and a shape
// deleted meanwhile comes out unbound.
//
// Editing members run as one automation edit (automation/geometry/
// edit_context.h): operation recorded with the automation context, the
// automation selection emptied, the range's shapes selected there, the
// model operation, the selection emptied, the operation completed. A mesher
// failure is reported (DISP_E_EXCEPTION with the mesher's text) after the
// operation is completed, so the partial work stays undoable.
//
// Order of items: vertices, then edges, then blocks, each kind in the
// model's storage order; filters keep their input's order.
//
// Refusals besides those of the object model: a Point of Nothing gives
// E_POINTER; non-finite coordinates, radii, angles and move values, and a
// Copy count above 10,000, give E_INVALIDARG.

#include <cstdint>
#include <memory>
#include <string>

#include "corvane/corvane.h"
#include "automation/geometry/shape_ref.h"
#include "base/observer.h"
#include "model/model_doc.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

class CoAttribute;

// Errors of the geometry objects.
inline constexpr std::uint32_t kIdsNegativeSpacing = 10014;
inline constexpr std::uint32_t kIdsBadCopyKind = 10015;
inline constexpr std::uint32_t kIdsBadMoveKind = 10016;
inline constexpr std::uint32_t kIdsBadCopyCount = 10017;
// The largest number of copies one Copy makes.
inline constexpr std::int32_t kMaxCopyCount = 10000;

// The mesh state of a set of blocks (Meshed).
enum MeshState : std::int32_t {
    kNotMeshed = 0,
    kAllMeshed = 1,
    kLabeledMeshed = 2,
    kPartiallyMeshed = 3,
};

// One condition of a range: applied to the parent's list (null for a range
// without parent), it answers the range's list.
class RangeCondition {
  public:
    virtual ~RangeCondition() = default;
    virtual ShapeList Apply(ModelSpace::CModelDocImpl& doc, const ShapeList* input) = 0;
};

// The conditions (kind masks: bit 1 vertices, bit 2 edges, bit 3 blocks).
std::unique_ptr<RangeCondition> MakeKindCondition(int kindMask);
std::unique_ptr<RangeCondition> MakeFlaggedCondition(std::int32_t value, std::int32_t mask);
std::unique_ptr<RangeCondition> MakeInRectangleCondition(double x0, double y0, double x1,
                                                         double y1);
std::unique_ptr<RangeCondition> MakeInCircleCondition(double x, double y, double radius);
std::unique_ptr<RangeCondition> MakeLabeledCondition(ModelSpace::CModelDocImpl& doc,
                                                     const std::string& vertexLabel,
                                                     const std::string& edgeLabel,
                                                     const std::string& blockLabel);
std::unique_ptr<RangeCondition> MakeAttributeCondition(CoAttribute* attribute);
std::unique_ptr<RangeCondition> MakeSelectedCondition();
std::unique_ptr<RangeCondition> MakeNearestCondition(double x, double y);
std::unique_ptr<RangeCondition> MakeSideCondition(int side);
// Kind 0 outer, 1 inner, 2 both; a block of 0 id: the input's blocks.
std::unique_ptr<RangeCondition> MakeBoundaryCondition(std::int32_t kind, std::int32_t blockId);
std::unique_ptr<RangeCondition> MakeEdgesCondition(std::int32_t vertexId);
std::unique_ptr<RangeCondition> MakeLineCondition(FloatPoint start, FloatPoint end, double angle);
// A fixed list (the shapes a move or copy left selected).
std::unique_ptr<RangeCondition> MakeSnapshotCondition(const ShapeList& list);

class CoShapeRange : public DispatchImpl<CoShapeRange, Corvane::ShapeRange>,
                     public SupportErrorInfoImpl<Corvane::ShapeRange> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::ShapeRange, ISupportErrorInfo>(this, iid);
    }

    // A new range over `doc` (may be null: an empty range) with a parent
    // (may be null) and a condition (may be null).
    static ComPtr<CoShapeRange> Make(ModelSpace::CModelDocImpl* doc, CoShapeRange* parent,
                                     std::unique_ptr<RangeCondition> condition);
    // The same handed out as ShapeRange.
    static HRESULT New(ModelSpace::CModelDocImpl* doc, CoShapeRange* parent,
                       std::unique_ptr<RangeCondition> condition, Corvane::ShapeRange** out);

    ModelSpace::CModelDocImpl* Model() const;
    void SetCondition(std::unique_ptr<RangeCondition> condition);
    // The range's shapes now.
    ShapeList Evaluate();

    HRESULT get__NewEnum(IUnknown** value) override;
    HRESULT get_Item(VARIANT index, Corvane::Shape** value) override;
    HRESULT get_Count(std::int32_t* value) override;
    HRESULT get_Application(Corvane::IApplication** value) override;
    HRESULT InRectangle(Corvane::Point* corner1, Corvane::Point* corner2,
                        Corvane::ShapeRange** value) override;
    HRESULT InCircle(Corvane::Point* center, double radius, Corvane::ShapeRange** value) override;
    HRESULT Nearest(Corvane::Point* point, Corvane::ShapeRange** value) override;
    HRESULT get_Vertices(Corvane::ShapeRange** value) override;
    HRESULT get_Edges(Corvane::ShapeRange** value) override;
    HRESULT get_Blocks(Corvane::ShapeRange** value) override;
    HRESULT Boundary(std::int32_t kind, Corvane::ShapeRange** value) override;
    HRESULT Labeled(BSTR vertexLabel, BSTR edgeLabel, BSTR blockLabel,
                    Corvane::ShapeRange** value) override;
    HRESULT Flagged(std::int32_t value, std::int32_t mask, Corvane::ShapeRange** result) override;
    HRESULT get_Left(Corvane::ShapeRange** value) override;
    HRESULT get_Right(Corvane::ShapeRange** value) override;
    HRESULT Attributed(Corvane::Attribute* attribute, Corvane::ShapeRange** value) override;
    HRESULT get_Meshed(std::int32_t* value) override;
    HRESULT Select() override;
    HRESULT Delete() override;
    HRESULT BuildMesh(VARIANT_BOOL labeledOnly, VARIANT_BOOL keepExisting) override;
    HRESULT RemoveMesh(VARIANT_BOOL unlabeledOnly) override;
    HRESULT Move(std::int32_t kind, Corvane::Point* point, double value,
                 Corvane::ShapeRange** result) override;
    HRESULT Copy(std::int32_t kind, Corvane::Point* point, double value, std::int32_t count,
                 Corvane::ShapeRange** result) override;
    HRESULT get_Spacing(double* value) override;
    HRESULT put_Spacing(double value) override;
    HRESULT put_Label(BSTR value) override;
    HRESULT get_Model(Corvane::IModel** value) override;
    HRESULT get_Extent(Corvane::Rectangle** value) override;
    HRESULT Export(Corvane::ExportSettings* settings) override;

    // Shared with Shapes, which answers for its all-shapes range with its
    // own interface's IID.
    HRESULT ItemFor(const VARIANT& index, Corvane::Shape** value, const IID& iid);
    HRESULT ExportFor(Corvane::ExportSettings* settings, const IID& iid);
    HRESULT BuildMeshFor(bool labeledOnly, bool keepExisting, const IID& iid);
    HRESULT SubRange(std::unique_ptr<RangeCondition> condition, Corvane::ShapeRange** value);
    // The all-shapes range of a Shapes object: its export writes the whole
    // model.
    void MarkWholeModel() { m_wholeModel = true; }

  private:
    ShapeList EvaluateIn(ModelSpace::CModelDocImpl& doc);

    ObservingPointer<ModelSpace::CModelDoc> m_model;
    ComPtr<CoShapeRange> m_parent;
    std::unique_ptr<RangeCondition> m_condition;
    bool m_wholeModel = false;
};

// The editing members on a list of shapes of `doc` (ranges and shapes
// share them). `iid` names the caller's interface in errors.
HRESULT EditSelectToggle(ModelSpace::CModelDocImpl& doc, const ShapeList& list);
HRESULT EditDelete(ModelSpace::CModelDocImpl& doc, const ShapeList& list);
HRESULT EditMove(ModelSpace::CModelDocImpl& doc, const ShapeList& list, std::int32_t kind,
                 Corvane::Point* point, double value, const IID& iid, Corvane::ShapeRange** result);
HRESULT EditCopy(ModelSpace::CModelDocImpl& doc, const ShapeList& list, std::int32_t kind,
                 Corvane::Point* point, double value, std::int32_t count, const IID& iid,
                 Corvane::ShapeRange** result);
HRESULT EditGetSpacing(ModelSpace::CModelDocImpl& doc, const ShapeList& list, double* value);
HRESULT EditSetSpacing(ModelSpace::CModelDocImpl& doc, const ShapeList& list, double value);
HRESULT EditSetLabel(ModelSpace::CModelDocImpl& doc, const ShapeList& list,
                     const std::string& name);
HRESULT EditExtent(ModelSpace::CModelDocImpl& doc, const ShapeList& list,
                   Corvane::Rectangle** value);
// Meshes the list's blocks with mesh command `code` (32812-32816); the
// mesher's failure is reported for `iid` after the operation completed.
HRESULT EditMeshCommand(ModelSpace::CModelDocImpl& doc, const ShapeList& blocks, std::int32_t code,
                        const IID& iid);
// Removes the meshes of the list's blocks.
HRESULT EditRemoveMeshes(ModelSpace::CModelDocImpl& doc, const ShapeList& blocks);
// The model's automation object as IModel; S_FALSE when it has none.
HRESULT ModelObjectOf(ModelSpace::CModelDocImpl* doc, Corvane::IModel** value);

class CoShapes : public DispatchImpl<CoShapes, Corvane::Shapes>,
                 public SupportErrorInfoImpl<Corvane::Shapes> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Shapes, ISupportErrorInfo>(this, iid);
    }

    // The Shapes object of `doc`, made once by its model object.
    static ComPtr<CoShapes> Make(ModelSpace::CModelDocImpl* doc);
    ModelSpace::CModelDocImpl* GetModel() const { return m_all ? m_all->Model() : nullptr; }

    HRESULT get__NewEnum(IUnknown** value) override;
    HRESULT get_Item(VARIANT index, Corvane::Shape** value) override;
    HRESULT get_Count(std::int32_t* value) override;
    HRESULT get_Application(Corvane::IApplication** value) override;
    HRESULT InRectangle(Corvane::Point* corner1, Corvane::Point* corner2,
                        Corvane::ShapeRange** value) override;
    HRESULT InCircle(Corvane::Point* center, double radius, Corvane::ShapeRange** value) override;
    HRESULT Nearest(Corvane::Point* point, Corvane::ShapeRange** value) override;
    HRESULT get_Vertices(Corvane::ShapeRange** value) override;
    HRESULT get_Edges(Corvane::ShapeRange** value) override;
    HRESULT get_Blocks(Corvane::ShapeRange** value) override;
    HRESULT Boundary(std::int32_t kind, Corvane::ShapeRange** value) override;
    HRESULT get_Meshed(std::int32_t* value) override;
    HRESULT Labeled(BSTR vertexLabel, BSTR edgeLabel, BSTR blockLabel,
                    Corvane::ShapeRange** value) override;
    HRESULT Flagged(std::int32_t value, std::int32_t mask, Corvane::ShapeRange** result) override;
    HRESULT Attributed(Corvane::Attribute* attribute, Corvane::ShapeRange** value) override;
    HRESULT get_ItemByID(std::int32_t id, Corvane::Shape** value) override;
    HRESULT Select(VARIANT_BOOL select) override;
    HRESULT Delete() override;
    HRESULT BuildMesh(VARIANT_BOOL labeledOnly, VARIANT_BOOL keepExisting) override;
    HRESULT RemoveMesh(VARIANT_BOOL unlabeledOnly) override;
    HRESULT AddVertex(Corvane::Point* point, Corvane::Vertex** value) override;
    HRESULT AddVertexXY(double x, double y, Corvane::Vertex** value) override;
    HRESULT AddEdge(Corvane::Point* start, Corvane::Point* end, double angle,
                    Corvane::ShapeRange** value) override;
    HRESULT get_SnapToGrid(VARIANT_BOOL* value) override;
    HRESULT put_SnapToGrid(VARIANT_BOOL value) override;
    HRESULT get_Model(Corvane::IModel** value) override;
    HRESULT get_Extent(Corvane::Rectangle** value) override;
    HRESULT Export(Corvane::ExportSettings* settings) override;
    HRESULT ImportDXF(Corvane::ExportSettings* settings) override;

  private:
    HRESULT AddVertexAt(double x, double y, Corvane::Vertex** value);

    ComPtr<CoShapeRange> m_all;
};

}  // namespace Automation
