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
// wait cursor, the label and spacing passes or the mesher, it calls the
// program-wide ModelHooks, which do nothing until the program installs them.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/float_doc.h"
#include "base/geometry.h"
#include "model/attributable_entity.h"
#include "model/model_pools.h"
#include "model/observer.h"
#include "model/undo.h"

namespace ModelSpace {

class AttributableModel;
class CModelDoc;
class CModelDocImpl;
class CModelView;
class CopyOperator;

// The coordinate settings of a model: a first value kept for the
// conversions of the views, the length-unit index (0..7 into
// LengthUnitFactor) and the polar flag.
struct ModelCoordinates {
    int32_t first = 0;
    int32_t lengthUnit = 0;
    bool polar = false;
};

bool operator==(const ModelCoordinates& a, const ModelCoordinates& b);

// Metres per length unit: metre, millimetre, centimetre, kilometre, inch,
// foot, mile (1609 m), micrometre. An index outside 0..7 answers 1.
double LengthUnitFactor(int32_t unit);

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
    // Recomputes the usage bits of the labels. Empty: nothing.
    std::function<void(CModelDocImpl& doc)> updateLabelUse;
    // Recomputes the mesh spacing of the vertices. Empty: nothing.
    std::function<void(CModelDocImpl& doc, const EditContext& context)> runSpacing;
    // Meshes a restored meshed area again from its boundary, then smooths
    // it. Empty: the area keeps an empty mesh.
    std::function<void(ModelOnlySpace::maArea* area, int startCount)> meshAreaFromBoundary;
    std::function<void(ModelOnlySpace::maArea* area)> smoothAreaMesh;
    // The number of mesh nodes of the model after an undo or redo of areas.
    // Empty: the count restored with the document settings stays.
    std::function<int32_t(CModelDocImpl& doc)> countMeshNodes;
    // Selects the records that carry a label (the typed-label observer).
    // Empty: nothing.
    std::function<void(CModelDocImpl& doc, const TypedLabel& label)> selectByLabel;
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
    virtual bool AnySelected(const EditContext& context, int kindMask) const = 0;
    virtual ModelOnlySpace::maNode* GetNode(int32_t index) = 0;
    virtual ModelOnlySpace::maEdge* GetEdge(int32_t index) = 0;
    virtual ModelOnlySpace::maArea* GetArea(int32_t index) = 0;
    virtual bool IsUpdateDeferred() const = 0;
    virtual void ApplyPendingUpdates(bool clearSwitch) = 0;
    virtual void SetCoordinates(int32_t first, int32_t unit, bool polar) = 0;
    virtual void SetLengthUnit(const int32_t* unit) = 0;
    virtual void BeginOperation(std::unique_ptr<UndoableOperation> operation,
                                const EditContext& context) = 0;
    virtual void EndOperation() = 0;
    virtual CMaNodePool& GetNodePool() = 0;
    virtual CMaEdgeTipPool& GetEdgePool() = 0;
    virtual CMaAreaPool& GetAreaPool() = 0;
    virtual CDocument* AsDocument() = 0;
    virtual AttributableEntity* GetEntity() = 0;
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
    InnerNodesConsumer* innerNodes = nullptr;
    void* commandTarget = nullptr;
    bool recording = false;
    UndoHistory history;
    CopyOperator* copier = nullptr;
    int32_t meshNodeCount = 0;
    double tolerance = 0.0;
    ModelCoordinates coordinates;
    bool topologyChanged = true;
    bool batchOpen = false;
    std::array<int32_t, 3> selectedInView{};
    std::array<int32_t, 3> selectedInShapes{};
    int64_t created = 0;

  private:
    // The common end of undo and redo: views, extent, entity ids, marks.
    void FinishUndoRedo();
    void ClearMarksAndStatus();

    EditContext defaultContext;
};

}  // namespace ModelSpace
