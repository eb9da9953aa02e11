#pragma once
// The model document: one geometric model with its record pools, attribute
// model, undo history, coordinate settings and selection counters.
//
// Views, automation objects, the problem document and the mesher reach the
// model through the interface CModelDoc; CModelDocImpl is the document.
// Every change of a model runs between BeginOperation and EndOperation (see
// model/undo.h); undo and redo work without any view.
//
// The model is headless: where it would call on views, the status bar, the
// wait cursor or the mesher, it calls the program-wide ModelHooks, which do
// nothing until the program installs them.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/float_doc.h"
#include "base/geometry.h"
#include "base/length_units.h"
#include "base/model_coordinates.h"
#include "base/observer.h"
#include "model/attributable_entity.h"
#include "model/model_pools.h"
#include "model/undo.h"

namespace ModelSpace {

class AttributableModel;
class CModelDoc;
class CModelDocImpl;
class CModelView;
class CopyOperator;
struct CopyTransform;  // model/transforms.h
struct TransformStep;  // model/transforms.h
class MoveLog;         // model/move_selection.h
class KernelGrid;      // model/kernel_grid.h
class CAttribute;
struct DxfImportRequest;  // model/dxf_import.h
struct ExportRequest;     // model/dxf_export.h

// Metres per length unit (base/length_units.h), also under this namespace.
using ::LengthUnitFactor;

// The record passed with every editing, selection and undo call. A model
// view's context has itself as owner and interactive and grouping bytes 1;
// the document's default context has no owner and both bytes 0, so its
// operations are merged into one batch entry of the history.
struct EditContext {
    uint8_t interactive = 0;
    CModelView* owner = nullptr;
    uint8_t grouping = 0;
    SnapGrid grid;
    uint8_t snap = 0;
};

// The event of the label observers: a label name (at most 16 characters),
// the label kind of the select-by-label operation and a flag (1 from the
// model).
struct TypedLabel {
    char name[17] = {};
    int32_t kind = 0;
    int32_t flag = 1;
};

// What the document asks of the rest of the program. Every hook may be
// empty; the comment says what happens then.
struct ModelHooks {
    // The text of a resource id. Empty: the built-in English text.
    std::function<std::string(int id)> loadString;
    // Shows or ends the wait cursor. Empty: nothing.
    std::function<void(bool on)> waitCursor;
    // Shows a status-bar message; an empty text clears it. Empty: nothing.
    std::function<void(std::string_view text)> showStatusMessage;
    // Updates every view of the document with a hint (0 after undo and
    // redo, 3 after pending updates). Empty: nothing.
    std::function<void(CModelDocImpl& doc, int hint, void* object)> updateViews;
    // Meshes a restored meshed area again from its boundary, then smooths
    // it. Empty: the area keeps an empty mesh.
    std::function<void(ModelOnlySpace::maArea* area, int startCount)> meshAreaFromBoundary;
    std::function<void(ModelOnlySpace::maArea* area)> smoothAreaMesh;
    // The number of mesh nodes of the model after an undo or redo of areas.
    // Empty: the count restored with the document settings stays.
    std::function<int32_t(CModelDocImpl& doc)> countMeshNodes;

    // --- Document life, views, problems and automation ---
    // The edit context of the document's first model view; false when the
    // document has none (the default context is used). Empty: no view.
    std::function<bool(CModelDocImpl& doc, EditContext& context)> viewEditContext;
    // Zooms the active view, when it shows this document, to the rectangle
    // (model coordinates) and redraws it. Empty: nothing.
    std::function<void(CModelDocImpl& doc, const FloatRect& rect)> zoomActiveView;
    // Fits the whole drawing into the view. Empty: nothing.
    std::function<void(CModelView* view)> zoomToFit;
    // Tells the problems that use the model its path (empty when the model
    // closes). Empty: nothing.
    std::function<void(CModelDocImpl& doc, const std::string& path)> notifyProblemsOfModel;
    // Makes the model's automation object holding one reference for the
    // document. Empty: the model gets none.
    std::function<IUnknown*(CModelDocImpl& doc)> createAutomationObject;
    // Rebuilds the meshes that the running refinement pass (doc.innerNodes)
    // changed. Empty: nothing.
    std::function<void(CModelDocImpl& doc)> rebuildRefinedMeshes;
    // The undo settings dialog on the current depth (range 0..100): true
    // and the new depth on OK. Empty: cancelled.
    std::function<bool(int& depth)> undoSettingsDialog;
    // Shows message `id` with its text and the buttons (kMessageOk or
    // kMessageOkCancel); answers IDOK or IDCANCEL. Empty: the unattended
    // answer IDOK, the text going to standard error.
    std::function<int(int id, const std::string& text, int buttons)> messageBox;
    // The program-wide silent-open switch: a missing model file then opens
    // as a new model without asking. Empty: off.
    std::function<bool()> silentOpen;

    // --- Editing kernel ---
    // The pick distance (metres) of a model view, the tolerance of clicks
    // in it. Empty: 0.005 times the smaller side of the document's extent
    // rectangle, the distance a view starts with.
    std::function<double(const CModelDocImpl& doc, const CModelView* view)> viewPickDistance;
};

ModelHooks& GetModelHooks();

// The text of a resource id through ModelHooks::loadString, or the built-in
// English text of the ids the model uses ("" for an unknown id).
std::string ModelResourceText(int id);

// Text and state of the undo or redo menu item.
struct UndoCommandState {
    int textId = 0;             // 32100..32103
    std::string operationName;  // the name formatted into 32102 or 32103
    bool enabled = false;
};

// --- Document commands and queries ---

// The iterator interface of the program's collections: HasCurrent while an
// element remains, Next answers it and moves past it, Reset goes back to
// the first.
struct ICVIteratorConstants {};
template <class T>
class ICVIteratorT : public ICVIteratorConstants {
  public:
    virtual ~ICVIteratorT() = default;
    virtual bool HasCurrent() const = 0;
    virtual T* Next() = 0;
    virtual void Reset() = 0;
};

// Kind codes of object lists and picks.
enum ObjectKind : int32_t {
    kObjectBlock = 0,
    kObjectEdge = 1,
    kObjectVertex = 2,
    kObjectNothing = 3,
};

// One entry of an object list: the kind code and the record (maArea,
// maEdge or maNode by kind).
// The record comes first: a pool takes bit 0 of a slot's first byte as its
// free mark, which an aligned pointer never sets.
struct ObjectListEntry {
    void* object = nullptr;
    int32_t kind = kObjectNothing;
};
using ObjectList = MemPoolT<ObjectListEntry>;

// What the document offers some commands to before routing them itself
// (the problem document that shows the model).
class CommandTarget {
  public:
    // True when the target handled the command (or its update).
    virtual bool OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo) = 0;

  protected:
    ~CommandTarget() = default;
};

// Buttons of ModelHooks::messageBox.
constexpr int kMessageOk = 0;
constexpr int kMessageOkCancel = 1;
// A question with Yes and No; the hook answers IDYES or IDNO (empty hook:
// IDYES, the unattended answer).
constexpr int kMessageYesNo = 4;

// Command codes of OnCmdMsg: run the command, or fill its update state
// (`extra` then points to an UndoCommandState for the undo commands).
constexpr int kCommandExecute = 0;
constexpr int kCommandUpdate = -1;

// The parameters of a move or copy by parameters: a kind (2: scale about
// the point, otherwise rotation about it), the point (stored twice) and the
// angle in degrees, scale, sine and cosine. A new record is all zero except
// the scale 1.
struct TransformParameters {
    int32_t kind = 0;
    float x = 0.0f;
    float y = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    double angle = 0.0;
    double scale = 1.0;
    double sine = 0.0;
    double cosine = 0.0;

    // Kind 2: `value` is the scale (angle 0, sine 0, cosine 1). Any other
    // kind: `value` is an angle in radians (scale 1; sine and cosine exact
    // at right angles).
    void Set(int32_t transformKind, double px, double py, double value);
};

// Record operations of the document (metres).
// The distance from the vertex to (x, y); the largest float for a mesher
// vertex.
double NodeDistanceOrMax(const ModelOnlySpace::maNode& vertex, double x, double y);
// distance < |tolerance| + margin.
bool NodeWithinDistance(const ModelOnlySpace::maNode& vertex, double x, double y, double tolerance,
                        double margin);
// Whether the vertex lies in the rectangle widened by the tolerance (rounded
// to a float), bounds included.
bool NodeInInflatedRect(const ModelOnlySpace::maNode& vertex, const FloatRect& rect,
                        double tolerance);
// The distance from p to the edge's user-level copy; the largest float for
// a mesher edge or an edge that starts at a mesher vertex.
double EdgeDistanceOrMax(const ModelOnlySpace::maEdge& edge, FloatPoint p);
// Whether the direction (dx, dy) points against the edge (start to end).
bool EdgeOpposesDirection(const ModelOnlySpace::maEdge& edge, double dx, double dy);

// The interface through which views, automation, problems and the mesher
// reach a model. Only the operations implemented so far are declared, in
// their slot order.
class CModelDoc : public CFloatDoc {
  public:
    CModelDoc() : CFloatDoc(false) {}

    virtual EditContext GetEditContext() = 0;
    virtual FloatRect GetExtentRect() const = 0;
    virtual double GetTolerance() const = 0;
    virtual ModelCoordinates* GetCoordinates() = 0;
    virtual int32_t* GetLengthUnit() = 0;
    // Record values and geometric tests in the document's length unit
    // (points, rectangles and first tolerances in, distances out); a margin
    // argument is passed unchanged.
    virtual FloatPoint NodeToDisplay(const ModelOnlySpace::maNode* vertex) const = 0;
    virtual FloatPoint EdgeCentreToDisplay(const ModelOnlySpace::maEdge* edge) const = 0;
    virtual float EdgeRadiusToDisplay(const ModelOnlySpace::maEdge* edge) const = 0;
    virtual double AreaDistance(const ModelOnlySpace::maArea* area, double x, double y) const = 0;
    virtual double EdgeDistance(const ModelOnlySpace::maEdge* edge, FloatPoint p) const = 0;
    virtual double NodeDistance(const ModelOnlySpace::maNode* vertex, double x, double y) const = 0;
    virtual bool AreaHit(const ModelOnlySpace::maArea* area, double x, double y, double tolerance,
                         double margin) const = 0;
    virtual bool EdgeHit(const ModelOnlySpace::maEdge* edge, double x, double y, double tolerance,
                         double margin) const = 0;
    virtual bool NodeHit(const ModelOnlySpace::maNode* vertex, double x, double y, double tolerance,
                         double margin) const = 0;
    virtual bool AreaInRect(const ModelOnlySpace::maArea* area, const FloatRect& rect,
                            double tolerance) const = 0;
    virtual bool EdgeInRect(const ModelOnlySpace::maEdge* edge, const FloatRect& rect,
                            double tolerance) const = 0;
    virtual bool NodeInRect(const ModelOnlySpace::maNode* vertex, const FloatRect& rect,
                            double tolerance) const = 0;
    virtual bool AnySelected(const EditContext& context, int kindMask) const = 0;
    virtual void CollectNodeEdges(const ModelOnlySpace::maNode* vertex, ObjectList& list) = 0;
    virtual ModelOnlySpace::maNode* GetNode(int32_t index) = 0;
    virtual ModelOnlySpace::maEdge* GetEdge(int32_t index) = 0;
    virtual ModelOnlySpace::maArea* GetArea(int32_t index) = 0;
    virtual AttributableEntity* FindEntity(int32_t id) = 0;
    virtual CAttribute* GetAttribute(std::u16string_view groupName, int32_t id) = 0;
    virtual bool IsUpdateDeferred() const = 0;
    virtual void ApplyPendingUpdates(bool clearSwitch) = 0;
    // Spacing and labels (model/spacing.cpp).
    virtual int32_t FindLabel(std::string_view name) const = 0;
    virtual const char* AreaLabelName(const ModelOnlySpace::maArea* area) const = 0;
    virtual const char* EdgeLabelName(const ModelOnlySpace::maEdge* edge) const = 0;
    virtual const char* NodeLabelName(const ModelOnlySpace::maNode* vertex) const = 0;
    virtual bool AnyLabelled(int kindMask) const = 0;
    virtual double GetSelectionSpacing(const EditContext& context) = 0;
    virtual void SetSelectionSpacing(double value, const EditContext& context) = 0;
    virtual void SetNodeLabel(const char* name, const EditContext& context) = 0;
    virtual void SetEdgeLabel(const char* name, const EditContext& context) = 0;
    virtual void SetAreaLabel(const char* name, const EditContext& context) = 0;
    // Selection operations (model/selection.cpp).
    virtual void SelectAll(const EditContext& context) = 0;
    virtual void ClearSelection(const EditContext& context) = 0;
    virtual void SelectByLabel(std::string_view name, int32_t kind) = 0;
    virtual void ToggleBlock(ModelOnlySpace::maArea* block, const EditContext& context) = 0;
    virtual void ToggleEdge(ModelOnlySpace::maEdge* edge, const EditContext& context) = 0;
    virtual void ToggleVertex(ModelOnlySpace::maNode* vertex, const EditContext& context) = 0;
    virtual void SetCoordinates(int32_t first, int32_t unit, bool polar) = 0;
    virtual void SetLengthUnit(const int32_t* unit) = 0;
    // DXF import and export, mesh text export (model/dxf_import.cpp,
    // model/dxf_export.cpp).
    virtual void Export(ExportRequest& request, const EditContext& context) = 0;
    virtual void ImportDxf(DxfImportRequest& request, const EditContext& context) = 0;
    virtual void BeginOperation(std::unique_ptr<UndoableOperation> operation,
                                const EditContext& context) = 0;
    virtual void EndOperation() = 0;
    virtual CMaNodePool& GetNodePool() = 0;
    virtual CMaEdgeTipPool& GetEdgePool() = 0;
    virtual CMaAreaPool& GetAreaPool() = 0;
    // The names of the labels that carry usage bit 8 + `usageBit` (0 areas,
    // 1 edges, 2 vertices).
    virtual std::unique_ptr<ICVIteratorT<const char>> CreateLabelIterator(int usageBit) = 0;
    virtual CDocument* AsDocument() = 0;
    virtual AttributableEntity* GetEntity() = 0;
    virtual ObserverList<RelocationData<ModelOnlySpace::maNode>>& GetNodeObservers() = 0;
    virtual ObserverList<RelocationData<ModelOnlySpace::maEdge>>& GetEdgeObservers() = 0;
    virtual ObserverList<RelocationData<ModelOnlySpace::maArea>>& GetAreaObservers() = 0;
    virtual Observer<const TypedLabel&>* GetLabelObserver() = 0;
    virtual void AddLabelObserver(Observer<const TypedLabel&>* observer) = 0;
    virtual void RemoveLabelObserver(Observer<const TypedLabel&>* observer) = 0;
    virtual void SetEntityObserver(EntityObserver* observer) = 0;
    virtual void DetachEntityObserver(EntityObserver* observer) = 0;
    virtual void SetCommandTarget(CommandTarget* target) = 0;
    virtual CommandTarget* ReleaseCommandTarget(CommandTarget* target) = 0;
};

class CModelDocImpl : public CModelDoc, public MultiPointableObject<CModelDoc> {
  public:
    // The model's ε is the farther corner's distance from the origin times
    // this factor (5 × 2^-22).
    static constexpr double kToleranceFactor = 1.1920929e-6;
    // The main frame's control bar that belongs to models.
    static constexpr unsigned kDockBarId = 59396;

    // Observes the typed-label events of other documents and selects by
    // them in its own document.
    class TypedLabelObserver : public Observer<const TypedLabel&> {
      public:
        explicit TypedLabelObserver(CModelDocImpl* doc) : document(doc) {}
        void Notify(const TypedLabel& label) override;

      private:
        CModelDocImpl* document;
    };

    class InnerNodesConsumer;

    // An empty model: no records, empty history with the depth from the
    // profile, metre, extent (0, 0, 1, 1) and its ε.
    CModelDocImpl();
    ~CModelDocImpl() override;

    // A new model: one area record (the unbounded region), creation time
    // now, the document's entity registered, not modified.
    bool OnNewDocument() override;
    unsigned GetDockBarId() override { return kDockBarId; }
    // Stores the extent rectangle (left, bottom, right, top) and recomputes ε.
    void SetViewParameters(float left, float bottom, float right, float top) override;
    void SetViewParameters(const FloatRect& extent);

    // --- CModelDoc ---
    EditContext GetEditContext() override;
    FloatRect GetExtentRect() const override;
    double GetTolerance() const override;
    ModelCoordinates* GetCoordinates() override { return &coordinates; }
    int32_t* GetLengthUnit() override { return &coordinates.lengthUnit; }
    // Whether the context's selection (view selection with an owner, shape
    // selection without) holds records of the kinds in the mask (4
    // vertices, 2 edges, 1 areas).
    bool AnySelected(const EditContext& context, int kindMask) const override;
    // The record at a running index; null for mesher records, for non-block
    // areas and for an index beyond the carved slots.
    ModelOnlySpace::maNode* GetNode(int32_t index) override;
    ModelOnlySpace::maEdge* GetEdge(int32_t index) override;
    ModelOnlySpace::maArea* GetArea(int32_t index) override;
    // True while a batch is open and the program-wide deferred-update switch
    // is on.
    bool IsUpdateDeferred() const override;
    // Label use, mesh spacing (recorded into the newest entry, reopened for
    // it when no operation is open), then the views; with `clearSwitch`
    // the deferred-update switch goes off.
    void ApplyPendingUpdates(bool clearSwitch) override;
    void SetCoordinates(int32_t first, int32_t unit, bool polar) override;
    void SetLengthUnit(const int32_t* unit) override;
    void ChangeLengthUnit(int32_t unit);
    // Opens an undoable operation; the document owns it from now on (and
    // deletes it at once when undo is off). Operations in a context with
    // grouping byte 0 join the open batch entry.
    void BeginOperation(std::unique_ptr<UndoableOperation> operation,
                        const EditContext& context) override;
    // Closes the open operation: its end-of-recording work is recorded into
    // the same entry; then the work marks and the status message are
    // cleared.
    void EndOperation() override;
    CMaNodePool& GetNodePool() override { return nodes; }
    CMaEdgeTipPool& GetEdgePool() override { return edges; }
    CMaAreaPool& GetAreaPool() override { return areas; }
    CLabelPool& GetLabelPool() { return labels; }
    CDocument* AsDocument() override { return this; }
    AttributableEntity* GetEntity() override { return &entity; }
    AttributableModel* GetAttributes() const { return attributes.get(); }

    // --- Document commands and queries ---
    class ConstLabelIterator;

    // Empties the vertex, edge and area pools (their observers hear of every
    // record), tells the problems, clears every observing pointer to the
    // model, detaches the attribute model from the pools, lets the
    // automation object go, then closes as every document does.
    void OnCloseDocument() override;
    // Document life: back to the state of a constructed document, so that
    // a used document can load another file (the framework calls it before
    // loading, after a failed load and when closing). Recording stops; the
    // vertex, edge and area pools are emptied with their observers told of
    // every record, and the label pool emptied; attribute groups and ids go
    // (next id 1); the history is emptied (its depth stays); a running
    // refinement consumer and a drag copy in progress go; settings,
    // counters, creation time, extent and the document's entity id return
    // to their initial values. Observers of the document itself, the
    // command target and the automation object stay.
    void DeleteContents() override;
    // Makes the model's automation object (ModelHooks) the first time.
    void CreateAutomationObject() override;
    // Commands 33100..33103, 32700..32709 and 57612 go to the command target
    // first; the document itself handles undo (57643), redo (57644) and the
    // undo settings (57645). True when the command was handled.
    bool OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo);
    // The same commands routed from a model window's menus and keys: the
    // command target's with the menu's state, undo and redo with their
    // menu texts ("Undo Add edge"), then the base's Close, Save, Save As.
    bool OnDocumentCommand(unsigned id, DocumentCommandUI* ui) override;
    // The undo settings dialog; on OK the history takes the new depth.
    void OnUndoSettings();
    // Loads the model file (Serialize) into the emptied document; on
    // success the document takes the path and the problems are told. A
    // missing file asks message 1008 (OK, Cancel) unless the document is
    // embedded or opens silently; OK (or no question) empties the document
    // and makes a new model under that path, Cancel fails and changes
    // nothing.
    bool OnOpenDocument(const std::string& path) override;
    // Refuses (message 4016) a path that another open model of the template
    // already has, unless it is the document's own path in any letter case;
    // otherwise saves and, under a new path, tells the problems.
    bool OnSaveDocument(const std::string& path) override;
    // The model file (model/model_file.h).
    void Serialize(CArchive& ar) override;

    FloatPoint NodeToDisplay(const ModelOnlySpace::maNode* vertex) const override;
    FloatPoint EdgeCentreToDisplay(const ModelOnlySpace::maEdge* edge) const override;
    float EdgeRadiusToDisplay(const ModelOnlySpace::maEdge* edge) const override;
    double AreaDistance(const ModelOnlySpace::maArea* area, double x, double y) const override;
    double EdgeDistance(const ModelOnlySpace::maEdge* edge, FloatPoint p) const override;
    double NodeDistance(const ModelOnlySpace::maNode* vertex, double x, double y) const override;
    bool AreaHit(const ModelOnlySpace::maArea* area, double x, double y, double tolerance,
                 double margin) const override;
    bool EdgeHit(const ModelOnlySpace::maEdge* edge, double x, double y, double tolerance,
                 double margin) const override;
    bool NodeHit(const ModelOnlySpace::maNode* vertex, double x, double y, double tolerance,
                 double margin) const override;
    bool AreaInRect(const ModelOnlySpace::maArea* area, const FloatRect& rect,
                    double tolerance) const override;
    bool EdgeInRect(const ModelOnlySpace::maEdge* edge, const FloatRect& rect,
                    double tolerance) const override;
    bool NodeInRect(const ModelOnlySpace::maNode* vertex, const FloatRect& rect,
                    double tolerance) const override;
    // Appends (kind 1, edge) for every edge of the vertex's ring that is no
    // mesher edge, in ring order; nothing for an isolated vertex.
    void CollectNodeEdges(const ModelOnlySpace::maNode* vertex, ObjectList& list) override;
    AttributableEntity* FindEntity(int32_t id) override;
    // The attribute of the entity with that id in the named group; null
    // when the group or the entity does not exist.
    CAttribute* GetAttribute(std::u16string_view groupName, int32_t id) override;
    // A new iterator over the label pool; the caller owns it.
    std::unique_ptr<ICVIteratorT<const char>> CreateLabelIterator(int usageBit) override;
    ObserverList<RelocationData<ModelOnlySpace::maNode>>& GetNodeObservers() override {
        return nodes.observers;
    }
    ObserverList<RelocationData<ModelOnlySpace::maEdge>>& GetEdgeObservers() override {
        return edges.observers;
    }
    ObserverList<RelocationData<ModelOnlySpace::maArea>>& GetAreaObservers() override {
        return areas.observers;
    }
    Observer<const TypedLabel&>* GetLabelObserver() override { return &labelObserver; }
    // At the head of the list.
    void AddLabelObserver(Observer<const TypedLabel&>* observer) override;
    // Deferred while the list notifies.
    void RemoveLabelObserver(Observer<const TypedLabel&>* observer) override;
    // Announces a label chosen by the user: the label's name, the kind and
    // flag 1 to every label observer in list order. Nothing for index -1 or
    // an index that names no live label.
    void NotifyLabelObservers(int32_t labelIndex, int32_t kind);
    // Gives the vertex, edge and area pools this entity observer.
    void SetEntityObserver(EntityObserver* observer) override;
    // Clears each pool's entity observer that is this one.
    void DetachEntityObserver(EntityObserver* observer) override;
    void SetCommandTarget(CommandTarget* target) override { commandTarget = target; }
    // The current target; cleared when it is `target`.
    CommandTarget* ReleaseCommandTarget(CommandTarget* target) override;
    // Reopens recording into the newest entry and makes the consumer of a
    // refinement pass (also stored in `innerNodes`).
    void CreateInnerNodesConsumer(InnerNodesConsumer** out);
    // Adds the consumer's nodes to the mesh-node count, rebuilds the
    // changed meshes, closes the operation, saves the model, deletes the
    // consumer (clearing *out when it still points to it).
    void FinishInnerNodes(InnerNodesConsumer** out);
    // Zooms the active view of this document to the area's bounding
    // rectangle enlarged 1.2 times about its centre.
    void ShowAreaWhileMeshing(const ModelOnlySpace::maArea* area);
    // Fits the drawing into the context's owner view, when there is one.
    void FitAfterImport(const EditContext& context);

    // --- Selection (model/selection.cpp) ---
    // Set or clear the context's selection flag (FlagSelected with an owner,
    // FlagShapeSelected without) of one object, saving it for undo and
    // keeping the counters; answer the resulting state. Mesher vertices and
    // edges are never selected; a block is selected through its top-level
    // record, and only when that has a contour; an edge cut by mesher
    // vertices is selected with all its pieces and counts once.
    bool SetVertexSelected(ModelOnlySpace::maNode* vertex, bool state, const EditContext& context);
    bool SetEdgeSelected(ModelOnlySpace::maEdge* edge, bool state, const EditContext& context);
    bool SetBlockSelected(ModelOnlySpace::maArea* block, bool state, const EditContext& context);
    void ToggleBlock(ModelOnlySpace::maArea* block, const EditContext& context) override;
    void ToggleEdge(ModelOnlySpace::maEdge* edge, const EditContext& context) override;
    void ToggleVertex(ModelOnlySpace::maNode* vertex, const EditContext& context) override;
    // State 1 selects, 0 deselects, -1 toggles. Selecting an object that the
    // views do not show selected yet announces its label first (owner only).
    void SelectObject(int32_t kind, void* object, int state, const EditContext& context);
    // Every live vertex, live edge and block.
    void SelectAll(const EditContext& context) override;
    // Blocks, then edges, then vertices, each only while selected ones remain.
    void ClearSelection(const EditContext& context) override;
    // One undoable selection (32141) in the document's edit context: clears
    // its selection, then selects every object of the kind (0 blocks, 1
    // edges, 2 vertices) labelled with the first label of that name (case
    // counts) that the kind uses.
    void SelectByLabel(std::string_view name, int32_t kind) override;
    // The selection flag and counters of a context.
    static uint16_t SelectionFlag(const EditContext& context);
    std::array<int32_t, 3>& SelectionCounters(const EditContext& context);

    // --- Spacing, labels and length units (model/spacing.cpp) ---
    // Label indexes are running indexes of the label pool; -1 is no label.
    // The index of the first label in pool order whose name equals `name`
    // exactly (case counts); -1 for an empty name or none.
    int32_t FindLabel(std::string_view name) const override;
    // The record's label name; null for a null record, no label or an index
    // that names no live label.
    const char* AreaLabelName(const ModelOnlySpace::maArea* area) const override;
    const char* EdgeLabelName(const ModelOnlySpace::maEdge* edge) const override;
    const char* NodeLabelName(const ModelOnlySpace::maNode* vertex) const override;
    // Whether some vertex (mask 4), edge (2) or area record (1) has a label;
    // auxiliary records count too.
    bool AnyLabelled(int kindMask) const override;
    // The spacing of the vertices in the context's selection, in display
    // units: -3 none selected, -2 some with and some without user spacing,
    // 0 none with user spacing, otherwise the common user spacing (-1 when
    // the spacings differ). The selection is left as it is.
    double GetSelectionSpacing(const EditContext& context) override;
    // For the vertices of the context's selection (ModelSelection::
    // ForEachSelected): v > 0 (display units) sets a user spacing, 0 removes
    // it, v < 0 makes the present value a user spacing. Changed vertices
    // rebuild the meshed areas around them; then the free spacings are
    // recomputed (SpacingCalc::Run). Runs inside the caller's operation.
    void SetSelectionSpacing(double value, const EditContext& context) override;
    // Labels the selected vertices, edges or areas with the trimmed name cut
    // to 16 characters (an empty result removes their labels), creating the
    // label when missing; keeps the usage bits and sends the label events.
    // Nothing for a null name or when nothing of the kind is selected.
    void SetNodeLabel(const char* name, const EditContext& context) override;
    void SetEdgeLabel(const char* name, const EditContext& context) override;
    void SetAreaLabel(const char* name, const EditContext& context) override;
    // A new label (saved for undo) named by the first 16 characters of
    // `name`; answers its index.
    int32_t NewLabel(std::string_view name);
    // -1 for an empty name; else the label of the name cut to 16
    // characters, created when missing.
    int32_t FindOrAddLabel(std::string_view name);
    // Recomputes the usage bits of every label (areas, edges, vertices);
    // each label whose bits change is saved for undo.
    void UpdateLabelUse();
    void UpdateAreaLabelUse();
    void UpdateEdgeLabelUse();
    void UpdateNodeLabelUse();
    // Sends the label-use event (name, kind, flag 2) for one label to the
    // label observers; nothing for -1. Kind -1 with index -1 is not an
    // event of one label: use NotifyAllLabelsUse.
    void NotifyLabelUse(int32_t labelIndex, int32_t kind);
    // The label-use event for every label: empty name, kind -1, flag 2.
    void NotifyAllLabelsUse();
    // The live label at a running index, or null.
    ModelOnlySpace::maLabel* LabelAt(int32_t labelIndex) const;

    // --- Model file (model/model_file_reader.cpp, model/model_file_writer.cpp) ---
    // Before a save: pending deferred updates run, the label usage bits are
    // recomputed, labels that nothing uses are deleted and the four pools
    // squeezed, so that running indexes are file positions. The changes are recorded into the
    // newest history entry (reopened for them), so undo and redo keep working.
    void PrepareForSave();
    // After a save: clears the modified flag within the newest entry.
    void AfterSave();
    // Allocates that many vertices, edges, areas and labels, in this order,
    // into empty pools, so that record i of a file section fills the record
    // with running index i.
    void PreallocateRecords(int32_t nodeCount, int32_t edgeCount, int32_t areaCount,
                            int32_t labelCount);
    // Gives an attribute id to the document and to every user-level vertex,
    // edge and block that has none yet.
    void RegisterMissingAttributeIds();

    // --- Linking and unlinking edges (model/linking.cpp) ---
    // The direction in which a tip leaves its vertex (model/linking.h).
    struct TipDirection;
    // Puts both tips of a new edge into the rings of its vertices and makes
    // the area records follow: joining two contours merges their records,
    // closing a loop splits the area in two. Mode 0 for edits (meshed blocks
    // in the way lose their mesh first, the new block becomes top-level and
    // takes the children that lie in it); nonzero for the mesher (the new
    // record becomes a piece of the block that was cut).
    void LinkEdge(ModelOnlySpace::maEdge* edge, int mode);
    // Takes an edge (its whole user-level edge) out of the model: merges the
    // areas on its two sides, or splits a contour that it bridges, and
    // deletes the edge record.
    void RemoveEdge(ModelOnlySpace::maEdge* edge);
    // Splits an edge that carries its own mesh-node list at a vertex at one
    // of its entries; the new second part runs from the vertex to the old
    // end.
    void SplitMeshedEdge(ModelOnlySpace::maEdge* edge, ModelOnlySpace::maNode* vertex);
    // The steps of LinkEdge and RemoveEdge.
    void LinkTip(ModelOnlySpace::maTip* tip, int mode);
    ModelOnlySpace::maTip* FindRingPosition(ModelOnlySpace::maTip* tip, int mode) const;
    void AttachFirstTip(ModelOnlySpace::maTip* tip);
    // -1, 0 or +1 as direction b lies counterclockwise, along or clockwise
    // of direction a; near-tangent arcs are ordered by curvature (eps: the
    // model's tolerance).
    static int CompareDirections(const TipDirection& a, const TipDirection& b, double eps);
    void MergeAreas(ModelOnlySpace::maEdge* edge, ModelOnlySpace::maArea* survivor,
                    ModelOnlySpace::maArea* removed);
    void SplitOffContour(ModelOnlySpace::maArea* area, ModelOnlySpace::maEdge* edge);
    static void SwapContours(ModelOnlySpace::maArea* a, ModelOnlySpace::maArea* b);

    // --- Mesh removal before an edit (model/mesh_removal.cpp) ---
    // Gives the listed meshed blocks (top-level records) their plain
    // topology back: auxiliary vertices and edges, pieces, mesh nodes and
    // fixed-node marks go, split user edges are whole again, lone vertices
    // and holes get their records back; the progress shows in the status
    // bar. Sets the modified flag.
    void RemoveMeshes(const std::vector<ModelOnlySpace::maArea*>& list);
    // Remove the meshes of the blocks around a vertex (an isolated vertex:
    // its host block), on both sides of an edge, of one area's block, or of
    // every area with FlagMarkA and without FlagMarkB.
    void RebuildAreasAround(ModelOnlySpace::maNode* vertex);
    void RebuildAreasAtEdge(ModelOnlySpace::maEdge* edge);
    void RebuildAreasOf(ModelOnlySpace::maArea* area);
    void RebuildAllAreas();
    // 0 for a loop with the same record on both sides of every edge, +1 for
    // a counterclockwise loop, -1 otherwise.
    static int LoopOrientation(ModelOnlySpace::maTip* start);
    // What LoopOrientation decides from: whether both sides of every edge
    // of the loop are one record, and twice the loop's signed area (arcs
    // exact).
    struct LoopMeasure {
        bool sameRecord = true;
        double twiceArea = 0.0;
    };
    static LoopMeasure MeasureLoop(ModelOnlySpace::maTip* start);
    // Walks the loop from `start`: every tip's side gets its retraced mark,
    // and with `setArea` the tip gets `record` as its area; `record` takes
    // the loop's last tip that is no mesher piece as its contour.
    static void AssignLoop(ModelOnlySpace::maTip* start, ModelOnlySpace::maArea* record,
                           bool setArea);
    // Area commands: 32818 removes the meshes of every meshed block, 32819
    // of those without label, 32820 of the selected blocks; then every view
    // is updated for each block and the work marks are cleared. Other codes
    // do nothing; `argument` is not used.
    void RunAreaCommand(int code, int argument);

    // --- Mesh building (mesh/mesh_driver.cpp, in the mesher's library) ---
    // Defined by the mesher: a program that calls them links calvora_mesh
    // and calls MeshSpace::InstallMesher at start-up.
    // Build commands 32812..32816 (the caller records the operation):
    // 32812/32813 clear the context's selection, remove every mesh and mesh
    // every block / the labelled blocks; 32814/32815 clear the selection and
    // mesh the blocks without mesh / the labelled ones; 32816 re-meshes the
    // blocks selected in the context (nothing when none is). Other codes do
    // nothing. Answers BuildMesh's result (false for nothing done).
    bool MeshCommand(int32_t code, const EditContext& context);
    // Meshes the blocks without mesh (see mesh/mesh_driver.h): true when all
    // were meshed; a failure or cancel is shown (interactive context) or
    // thrown as CComException (any other context).
    bool BuildMesh(bool labelledOnly, const EditContext& context);
    // Remove-mesh commands: one RemoveMeshOperation; 32817 removes the
    // selected blocks' meshes when a block is selected in the context, else
    // those of the unlabelled blocks when one is meshed, else all; 32818..
    // 32820 are the modes themselves.
    void RemoveMeshCommand(int32_t id, const EditContext& context);

    // --- Editing kernel (model/editing_kernel.cpp) ---
    // New geometry enters the model only through FindOrAddNode and
    // InsertEdge, which keep the planar map: a new vertex on an edge splits
    // it, a new edge is cut at the vertices it carries and at every crossing
    // (the edges crossed are cut there too), and a piece that coincides with
    // an existing edge is not added twice. Meshed blocks in the way lose
    // their mesh first. Changes are recorded into the caller's operation.
    // Searches skip mesher records; the first record in pool order wins.
    //
    // The pick tolerance t of a context: the owner view's pick distance;
    // without owner, twice the smaller grid step when snapping, else ε.
    double PickTolerance(const EditContext& context) const;
    // The nearest live vertex to (x, y) within `radius` (0: anywhere).
    ModelOnlySpace::maNode* NearestNode(double x, double y, double radius) const;
    // The first live vertex closer than 2t to (x, y).
    ModelOnlySpace::maNode* NodeWithin(double x, double y, double t) const;
    // A vertex for a click: the nearest within the grid diagonal when it is
    // no farther from the cursor than the snapped point, else the nearest
    // within 2t of the snapped point; null when none.
    ModelOnlySpace::maNode* NodeNearCursor(FloatPoint cursor, FloatPoint snapped,
                                           const EditContext& context) const;
    // Display point in, vertex reused or made out.
    ModelOnlySpace::maNode* AddNode(FloatPoint display, const EditContext& context);
    // Display points in and out (the vertices used); false, changing
    // nothing, when an end is new and the ends are not farther apart than t.
    bool AddEdge(FloatPoint& start, FloatPoint& end, double angle, const EditContext& context);
    // The vertex within 2t of (x, y), or a new one placed there (onto an
    // edge passing within t, which is split).
    ModelOnlySpace::maNode* FindOrAddNode(double x, double y, double t, const EditContext& context);
    ModelOnlySpace::maNode* AddNodeAt(double x, double y, double t, const EditContext& context);
    // Adds the edge from a to b with sweep `angle` (radians, 0 straight;
    // negative: from b to a with the sweep's absolute value). Nothing for
    // a == b. `extra` is not used. On an exception the vertices made by
    // the call are deleted and the exception passes on.
    void InsertEdge(ModelOnlySpace::maNode* a, ModelOnlySpace::maNode* b, double angle, double t,
                    void* extra = nullptr);
    // InsertEdge for the copy operator: every edge it adds gets work mark
    // 0x0400 when *mark is nonzero (cleared otherwise), and an existing
    // edge that a piece coincides with gets it too, with its chain.
    void InsertEdgeMarked(ModelOnlySpace::maNode* a, ModelOnlySpace::maNode* b, double angle,
                          double t, const int* mark);
    // Record-level steps (the mesher uses them too).
    ModelOnlySpace::maNode* NewNodeAt(double x, double y);
    ModelOnlySpace::maEdge* NewEdge();
    void SplitEdge(ModelOnlySpace::maEdge* e, ModelOnlySpace::maNode* v, ModelOnlySpace::maEdge* f);
    void RelinkSplitTips(ModelOnlySpace::maEdge* e, ModelOnlySpace::maEdge* f,
                         ModelOnlySpace::maNode* v);
    ModelOnlySpace::maEdge* InsertPendingEdge(ModelOnlySpace::maEdge* piece);
    // The first edge of `pool` that is live (or is `edge`) and coincides
    // with `edge` within t.
    ModelOnlySpace::maEdge* FindEqualEdge(CMaEdgePool& pool, const ModelOnlySpace::maEdge& edge,
                                          double t) const;
    // Splits the model edges on which v lies within ε (v not an end); on
    // failure v is deleted and the exception passes on.
    void SplitEdgesAt(ModelOnlySpace::maNode* v);
    // The pending-edge pool and its steps (model/editing_kernel.h).
    class PendingEdges;

    // --- Copy and move of the selection (model/copy_operator.cpp, model/move_selection.cpp) ---
    // Moves the context's selection in place under the transform's step +1,
    // carrying along what depends on it. Refused (false) when the result
    // would break the planar map: the model is then exactly as before, an
    // interactive context sees message 32845, another loses its selection.
    // Runs inside the caller's operation (MoveOperation).
    bool TransformSelection(const TransformParameters& parameters, const EditContext& context);
    // TransformSelection with the parameters of a display point (converted
    // with the document's length unit, polar off) and a value: a scale for
    // kind 2, an angle in radians otherwise.
    bool MoveByParameters(int32_t kind, FloatPoint point, double value, const EditContext& context);
    // Moves every vertex with FlagMarkA, edge with FlagMarkB, arc stretched
    // by one moved end (keeping its sweep) and meshed block moving as a
    // whole; with a log, the old values of every changed record go into it.
    void ApplyTransform(const CopyTransform& transform, const TransformStep& step, MoveLog* log);
    // Throws MoveRefusal (model/move_selection.h) when a touched block's
    // contours collide, cross or turn inside out.
    void CheckMovedAreas() const;
    // Inserts `copies` copies of the context's selection, steps 1..copies
    // of the transform; the copies become the selection. Runs inside the
    // caller's operation (CopyOperation).
    void CopySelectionBy(const TransformParameters& parameters, int32_t copies,
                         const EditContext& context);
    void CopyByParameters(int32_t kind, FloatPoint point, double value, int32_t copies,
                          const EditContext& context);
    // A drag starts: a copy operator for one copy, kept in `copier`, holding
    // the marked vertices and the edges the drag stretches.
    void BeginDragCopy(const TransformParameters& parameters, const EditContext& context);
    // The drag ends: the operator in `copier` is destroyed.
    void EndDragCopy();

    // --- Delete selection (model/delete_selection.cpp) ---
    // Deletes the context's selection as one operation (opened when the
    // context is interactive), with what cannot survive without it; a
    // selected vertex between two compatible edges is dissolved. Never
    // throws: a failure or a No to the question ends it silently.
    void DeleteSelection(const EditContext& context);
    // Deselects the vertex, deletes it, sets the modified flag.
    void DeleteVertex(ModelOnlySpace::maNode* vertex);
    // Deletes an isolated vertex with its lone-vertex record.
    void DeleteIsolatedNode(ModelOnlySpace::maNode* vertex);

    // --- Hit tests and selection (model/hit_tests.cpp) ---
    struct ModelStatistics;
    // The block record holding (x, y) (a point on a contour is in it; a
    // point inside a hole is not). Message 102 and the first area record
    // when none qualifies.
    ModelOnlySpace::maArea* AreaAt(double x, double y);
    // The live edge nearest to (x, y) within `radius` (0: anywhere).
    ModelOnlySpace::maEdge* NearestEdge(double x, double y, double radius) const;
    // Vertex within d (d < 0: 2c), else edge within c, else block with a
    // contour, else kObjectNothing.
    ObjectListEntry PickAt(double x, double y, double c, double d);
    // Whether the block, the vertex (within 2t) or the edge (within t) at
    // the point has FlagSelected.
    bool HasSelectedAt(double x, double y, double t);
    void CollectAt(FloatPoint display, ObjectList& list, const EditContext& context);
    void CollectAll(bool vertices, bool edges, bool blocks, ObjectList& list);
    void CollectInnerVertices(ObjectList& list, const EditContext& context);
    void CollectEdgesBySides(bool inner, bool boundary, ObjectList& list,
                             const EditContext& context);
    void CollectEdgesAlong(FloatPoint start, FloatPoint end, double angle, ObjectList& list);
    // Properties of a block: 1 always, 2 meshed, 4 labelled, 8 selected in
    // the views. True when some block has all of `required` and none of
    // `excluded`.
    bool AnyBlockWith(int required, int excluded) const;
    // Lowest kind 2: vertices, blocks and edges; 0: blocks and edges; 1:
    // edges. Objects lying wholly inside the rectangle take the state.
    void SelectInRect(int lowestKind, const FloatRect& rect, bool state,
                      const EditContext& context);
    ObjectListEntry FirstUnselectedInRect(const FloatRect& rect, const EditContext& context);
    // Selects every unselected object of one kind (kObjectVertex, kObjectBlock
    // or kObjectEdge) lying wholly inside the rectangle, by the tests of
    // FirstUnselectedInRect.
    void SelectKindInRect(int32_t kind, const FloatRect& rect, const EditContext& context);
    // The bounding rectangle of the selection in display units (empty when
    // nothing is selected).
    void GetSelectionExtent(FloatRect* out, const EditContext& context);
    void GetStatistics(ModelStatistics* out, const EditContext& context);
    int32_t CountMeshNodes(bool selectedOnly, const EditContext& context);

    // --- DXF import and export, mesh text export (model/dxf_import.cpp,
    // model/dxf_export.cpp, model/mesh_text_export.cpp) ---
    // Asks for the target file and kind (AskExportFile), writes it (kind 0
    // DXF, 1 mesh text, 2 nothing), then clears the work marks. Failures: a
    // message in an interactive context, CComException otherwise.
    void Export(ExportRequest& request, const EditContext& context) override;
    // Asks for the file when the path is empty and the context is
    // interactive; imports it when there is a path or `proceed` is set.
    void ImportDxf(DxfImportRequest& request, const EditContext& context) override;
    // Reads the DXF file into the model as one undoable operation.
    void RunDxfImport(const DxfImportRequest& request, const EditContext& context);
    // The export file dialog (interactive contexts) and the default path;
    // false when the user cancelled.
    bool AskExportFile(ExportRequest& request, const EditContext& context);
    // Writes the DXF file; false when it could not be written (reported).
    bool RunDxfExport(const ExportRequest& request, const EditContext& context);
    // Writes the mesh text file; false when it could not be written.
    bool RunMeshTextExport(const ExportRequest& request, const EditContext& context);

    // --- MultiPointableObject ---
    ObserverList<const CModelDoc*>& GetObserverList() override { return docObservers; }

    // --- Undo ---
    // Closes a resumed recording; with an operation, its EndRecording runs
    // instead of the entry's own.
    void EndRecordingWith(UndoableOperation* operation);
    // The operation of the newest done entry, or null.
    UndoableOperation* GetCurrentUndoOperation() const;
    // Undo (command 57643) and redo (57644); false when there was nothing
    // to do.
    bool Undo();
    bool Redo();
    UndoCommandState OnUpdateUndo() const;
    UndoCommandState OnUpdateRedo() const;
    // Renumbers the undo stamps of every slot of the four pools, of the
    // attribute groups and of the saved copies of the history.
    void RemapStamps(const StampMap& map);

    // --- Helpers ---
    // Keep only the lasting bits of every record's flag word (0xEF37,
    // 0xC337, 0xE337); nothing is saved for undo.
    void ClearNodeMarks();
    void ClearEdgeMarks();
    void ClearAreaMarks();
    // Bounding rectangle of the model's vertices and edges (`flag` nonzero:
    // with the spacing boxes of vertices with a user spacing); an empty
    // model gives (0, 0, 1, 1) in its length unit.
    void GetExtent(FloatRect* out, int flag) const;
    // Updates all views with hint 4 and the object, or hint 3 for null.
    void NotifyViews(void* object);

    // The program-wide deferred-update switch of the automation model
    // object.
    static bool& DeferredUpdateSwitch();

    // --- Data, in the document's order ---
    AttributableEntity entity{-1, 0};
    CMaNodePool nodes;
    CMaEdgeTipPool edges;
    CMaAreaPool areas;
    CLabelPool labels;
    std::unique_ptr<AttributableModel> attributes;
    ObserverList<const CModelDoc*> docObservers;
    ObserverList<const TypedLabel&> labelObservers;
    TypedLabelObserver labelObserver{this};
    std::unique_ptr<InnerNodesConsumer> innerNodes;  // the running refinement pass, or null
    CommandTarget* commandTarget = nullptr;
    bool recording = false;
    UndoHistory history;
    CopyOperator* copier = nullptr;
    int32_t meshNodeCount = 0;
    // Blocks whose mesh RemoveMeshes took away during the open operation;
    // its end tells the user on the status bar (MeshRemovedText), since
    // the next solve needs the mesh built again.
    int meshRemovedBlocks = 0;
    // A word for the status bar that the open operation's end shows after
    // it clears the bar (a cancelled mesh build), then forgets.
    std::string statusAfterOperation;
    double tolerance = 0.0;
    ModelCoordinates coordinates;
    bool topologyChanged = true;
    bool batchOpen = false;
    std::array<int32_t, 3> selectedInView{};
    std::array<int32_t, 3> selectedInShapes{};
    int64_t created = 0;
    // The editing kernel's spatial index (model/kernel_grid.h), made by the
    // first search that wants it.
    mutable std::unique_ptr<KernelGrid> kernelGrid;

  private:
    // The common end of undo and redo: views, extent, entity ids, marks.
    void FinishUndoRedo();
    void ClearMarksAndStatus();

    EditContext defaultContext;
};

// Walks the names of the labels that carry one usage bit (8 + b: b = 0
// areas, 1 edges, 2 vertices), in pool order. The pool must outlive it.
class CModelDocImpl::ConstLabelIterator : public ICVIteratorT<const char> {
  public:
    ConstLabelIterator(const CLabelPool& pool, int usageBit);
    bool HasCurrent() const override;
    // The current label's name (null at the end); then the next label that
    // carries the bit.
    const char* Next() override;
    // The first label that carries the bit.
    void Reset() override;

  private:
    void SkipToUsed();

    const CLabelPool* labelPool;
    int bit;
    MemPool::Iterator position;
};

// The consumer of the interior nodes that a refinement pass produces: the
// nodes counted so far, the inverse length-unit factor, the pick distance
// (50 times the model's tolerance) and walks over the edge and vertex
// pools.
class CModelDocImpl::InnerNodesConsumer {
  public:
    explicit InnerNodesConsumer(CModelDocImpl& doc);

    int32_t count = 0;
    double inverseFactor = 1.0;
    double pickDistance = 0.0;
    MemPool::Iterator edgeWalk;
    MemPool::Iterator nodeWalk;
};

}  // namespace ModelSpace
