#pragma once
// Vertex, Edge and Block: one object of a model as a client holds it.
//
// Every request that yields a shape makes a new object; two requests for one
// model object give two objects. A shape is bound to its model and its
// record and observes the record's relocations (a squeeze while saving, the
// record copies of undo and redo), so it keeps naming its vertex, edge or
// block while that exists. A shape whose record is deleted becomes unbound
// for good (also when undo brings the record back: a new request finds it),
// and so does every shape once its model has gone. An unbound shape clears
// its out value and answers S_FALSE without error information, except a
// negative Spacing put (error 10014) and Block.RemoveMesh (E_FAIL). Members
// 18-37 answer E_NOTIMPL. Errors carry the IID of the shape's own interface.
//
// UserData is a 32-bit value kept with the record for the client: it is not
// saved with the model and not undone.

#include <cstdint>

#include "corvane/corvane.h"
#include "automation/geometry/shape_ref.h"
#include "base/observer.h"
#include "model/model_doc.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

// The shape members every kind shares, on the shape's current reference
// (empty when unbound).
struct ShapeMembers {
    ModelSpace::CModelDocImpl* doc;
    ShapeRef ref;
    const IID& iid;

    bool Bound() const { return doc != nullptr && ref.record != nullptr; }
    HRESULT Application(Corvane::IApplication** value) const;
    HRESULT Type(std::int32_t* value) const;
    HRESULT GetUserData(std::int32_t* value) const;
    HRESULT PutUserData(std::int32_t value) const;
    HRESULT Select() const;
    HRESULT Delete() const;
    HRESULT Move(std::int32_t kind, Corvane::Point* point, double value,
                 Corvane::ShapeRange** result) const;
    HRESULT Copy(std::int32_t kind, Corvane::Point* point, double value, std::int32_t count,
                 Corvane::ShapeRange** result) const;
    HRESULT GetSpacing(double* value) const;
    HRESULT PutSpacing(double value) const;
    HRESULT GetLabel(BSTR* value) const;
    HRESULT PutLabel(BSTR value) const;
    HRESULT Model(Corvane::IModel** value) const;
    HRESULT GetAttribute(BSTR group, Corvane::Attribute** value) const;
    HRESULT PutAttribute(BSTR group, Corvane::Attribute* value) const;
    HRESULT Id(std::int32_t* value) const;
    HRESULT Extent(Corvane::Rectangle** value) const;
};

// The relocation list of a record kind.
template <class Record>
ObserverList<RelocationData<Record>>& RelocationListOf(ModelSpace::CModelDocImpl& doc);
template <>
inline ObserverList<RelocationData<ModelOnlySpace::maNode>>& RelocationListOf(
    ModelSpace::CModelDocImpl& doc) {
    return doc.GetNodeObservers();
}
template <>
inline ObserverList<RelocationData<ModelOnlySpace::maEdge>>& RelocationListOf(
    ModelSpace::CModelDocImpl& doc) {
    return doc.GetEdgeObservers();
}
template <>
inline ObserverList<RelocationData<ModelOnlySpace::maArea>>& RelocationListOf(
    ModelSpace::CModelDocImpl& doc) {
    return doc.GetAreaObservers();
}

// The common part of the three shape classes: T the class, I its interface
// (Vertex, Edge or Block), Record its model record.
template <class T, class I, class Record, std::int32_t Kind>
class CoShapeBase : public DispatchImpl<T, I>,
                    public SupportErrorInfoImpl<I, Corvane::Shape>,
                    public Observer<RelocationData<Record>> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<I, Corvane::Shape, ISupportErrorInfo>(static_cast<T*>(this), iid);
    }
    ~CoShapeBase() override { Unbind(); }

    // Binds to `record` of `doc`; null for either leaves the shape unbound.
    void Bind(ModelSpace::CModelDocImpl* doc, Record* record) {
        Unbind();
        if (doc == nullptr || record == nullptr) return;
        m_model = doc;
        m_record = record;
        m_id = record->entity.id;
        RelocationListOf<Record>(*doc).Add(this);
    }
    void Unbind() {
        if (m_record != nullptr && m_model) RelocationListOf<Record>(*Doc()).Remove(this);
        m_record = nullptr;
        m_model = nullptr;
    }
    void Notify(RelocationData<Record> event) override {
        if (event.oldAddress != m_record || m_record == nullptr) return;
        if (event.newAddress != nullptr) {
            m_record = event.newAddress;
        } else {
            Unbind();
        }
    }

    ModelSpace::CModelDocImpl* Doc() const {
        return static_cast<ModelSpace::CModelDocImpl*>(m_model.Get());
    }
    // The current reference; empty when unbound.
    ShapeRef Ref() const {
        if (!m_model || m_record == nullptr) return ShapeRef{};
        ShapeRef ref{Kind, m_record, m_id};
        return IsCurrent(ref) ? ref : ShapeRef{};
    }
    Record* Current() const { return static_cast<Record*>(Ref().record); }
    ShapeMembers Members() const {
        const ShapeRef ref = Ref();
        return ShapeMembers{ref.record != nullptr ? Doc() : nullptr, ref, IidOf<I>()};
    }

    HRESULT get_Application(Corvane::IApplication** v) override { return Members().Application(v); }
    HRESULT get_Type(std::int32_t* v) override { return Members().Type(v); }
    HRESULT get_UserData(std::int32_t* v) override { return Members().GetUserData(v); }
    HRESULT put_UserData(std::int32_t v) override { return Members().PutUserData(v); }
    HRESULT Select() override { return Members().Select(); }
    HRESULT Delete() override { return Members().Delete(); }
    HRESULT Move(std::int32_t kind, Corvane::Point* point, double value,
                 Corvane::ShapeRange** result) override {
        return Members().Move(kind, point, value, result);
    }
    HRESULT Copy(std::int32_t kind, Corvane::Point* point, double value, std::int32_t count,
                 Corvane::ShapeRange** result) override {
        return Members().Copy(kind, point, value, count, result);
    }
    HRESULT get_Spacing(double* v) override { return Members().GetSpacing(v); }
    HRESULT put_Spacing(double v) override { return Members().PutSpacing(v); }
    HRESULT get_Label(BSTR* v) override { return Members().GetLabel(v); }
    HRESULT put_Label(BSTR v) override { return Members().PutLabel(v); }
    HRESULT get_Model(Corvane::IModel** v) override { return Members().Model(v); }
    HRESULT get_Attribute(BSTR group, Corvane::Attribute** v) override {
        return Members().GetAttribute(group, v);
    }
    HRESULT put_Attribute(BSTR group, Corvane::Attribute* v) override {
        return Members().PutAttribute(group, v);
    }
    HRESULT get_ID(std::int32_t* v) override { return Members().Id(v); }
    HRESULT get_Extent(Corvane::Rectangle** v) override { return Members().Extent(v); }

  private:
    ObservingPointer<ModelSpace::CModelDoc> m_model;
    Record* m_record = nullptr;
    std::int32_t m_id = 0;
};

class CoVertex
    : public CoShapeBase<CoVertex, Corvane::Vertex, ModelOnlySpace::maNode, kShapeVertex> {
  public:
    HRESULT get_Point(Corvane::Point** value) override;
    HRESULT get_Edges(Corvane::ShapeRange** value) override;
    HRESULT get_Isolated(VARIANT_BOOL* value) override;
};

class CoEdge : public CoShapeBase<CoEdge, Corvane::Edge, ModelOnlySpace::maEdge, kShapeEdge> {
  public:
    HRESULT get_StartVertex(Corvane::Vertex** value) override;
    HRESULT get_EndVertex(Corvane::Vertex** value) override;
    HRESULT get_Center(Corvane::Point** value) override;
    HRESULT get_Radius(double* value) override;
    HRESULT get_Left(Corvane::Block** value) override;
    HRESULT get_Right(Corvane::Block** value) override;

  private:
    HRESULT Side(int tip, Corvane::Block** value);
};

class CoBlock : public CoShapeBase<CoBlock, Corvane::Block, ModelOnlySpace::maArea, kShapeBlock> {
  public:
    HRESULT Boundary(std::int32_t kind, Corvane::ShapeRange** value) override;
    HRESULT BuildMesh() override;
    HRESULT RemoveMesh() override;
};

// A new shape for `ref` (of its kind; bound when the reference is current)
// handed out through its own interface as a Shape, one reference in *out.
HRESULT NewShapeObject(ModelSpace::CModelDocImpl* doc, const ShapeRef& ref, Corvane::Shape** out);
HRESULT NewVertexObject(ModelSpace::CModelDocImpl* doc, ModelOnlySpace::maNode* node,
                        Corvane::Vertex** out);
HRESULT NewBlockObject(ModelSpace::CModelDocImpl* doc, ModelOnlySpace::maArea* area,
                       Corvane::Block** out);

}  // namespace Automation
