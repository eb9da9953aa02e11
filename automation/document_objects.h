#pragma once
// The document objects: the automation objects that stand for open
// documents (problem, model, data and any other document of the program).
//
// A document makes its object the first time a client asks for it
// (CFloatDoc::GetAutomationObject, through CreateDocumentObject, which the
// program installs as the documents' hook), keeps it and holds one
// reference; every client receives new references to that one object.
// When the document goes, it detaches the object (IDocumentAttachment),
// which lives on while clients hold it: from then on its IDocument members
// fail with error 10032 (0x80042730) and Type answers 10, and the members
// of its own interface answer as for a closed document. Closing through
// the object's own Close also disconnects it from every client: all its
// members then answer RPC_E_DISCONNECTED.
//
// Objects made by the creatable classes Problem, Model and DataDoc start
// detached. They can be aggregated (ComAggObject).
//
// IDocument: Name (the title), Path (the folder with a trailing
// separator), FullName, Saved, Windows (the frames that show the
// document), Type (the document kind), Activate, Close, NewWindow, Print,
// PrintDirect, Save and SaveAs. Close never asks: with a save flag other
// than 0 a modified document is first saved as a copy to the given file
// (its own file when the name is empty) and a document that cannot be
// saved (no file to save to, or the save failed) stays open and the call
// answers STG_E_CANTSAVE, so that a client's mistake never loses an edit.
// Save of a document that was never saved answers STG_E_CANTSAVE. Every
// STG_E_CANTSAVE carries a sentence naming the file and the reason (the
// save's own message: the folder refused the new file, another file took
// its place meanwhile...).

#include <cstdint>
#include <functional>
#include <memory>

#include "automation/automation_errors.h"
#include "corvane/corvane.h"
#include "base/float_doc.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

class CDocument;
class CFloatDoc;
namespace ModelSpace {
class CModelDocImpl;
}

namespace Automation {

class WindowsScope;

// The document kind of the data documents of a problem kind: 0 -> 2,
// 1 and 7 -> 3, 2 and 3 -> 4, 4 -> 6, 5 -> 7, 6 -> 8, 8 -> 9, any other 10.
std::int32_t DataDocumentKindOf(std::int32_t problemKind);

// What the document objects ask of the program's windows. Each hook may be
// empty; the comment says what happens then.
struct DocumentWindowHooks {
    // The Window object of the first document frame that shows `doc`,
    // searched from the active frame, activated when `activate` is set.
    // Empty: the document has no frame (Print answers S_FALSE).
    std::function<ComPtr<Corvane::Window>(CDocument& doc, bool activate)> findFrame;
    // The frames that show `doc`, in the order of its views. Empty: the
    // Windows collection of a document counts nothing.
    std::function<std::shared_ptr<WindowsScope>(CDocument& doc)> documentWindows;
    // One more frame on `doc`, made visible; its Window object or null.
    // Empty: NewWindow answers S_FALSE.
    std::function<ComPtr<Corvane::Window>(CDocument& doc)> newWindow;
    // Shows a document a client opens that is open already, as the program
    // shows a document opened again. Empty: nothing is shown.
    std::function<void(CDocument& doc)> showOpenedAgain;
};
DocumentWindowHooks& GetDocumentWindowHooks();

// The object of `doc` as the documents' hook makes it: a problem object
// for a problem, a data document object for a data document, a plain
// document object for a circuit, a plain document object for any other
// document that has no object of its own. One reference for the document.
IUnknown* CreateDocumentObject(CFloatDoc& doc);
// The object of a model document (the model's own hook).
IUnknown* CreateModelObject(CFloatDoc& model);

// The document's main object (IProblem for a problem, IDocument for a
// plain document), made on first request, as one new reference in *out.
// S_FALSE with null when the document makes none.
HRESULT GetMainObject(CFloatDoc& doc, IDispatch** out);
// The same asked for interface I.
template <class I>
HRESULT GetDocumentObject(CFloatDoc& doc, I** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    IUnknown* object = doc.GetAutomationObject();
    if (object == nullptr) return S_FALSE;
    return SUCCEEDED(object->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(out))) ? S_OK
                                                                                        : S_FALSE;
}

// ---------------------------------------------------------------------------

// The members every document object shares (IDocument members 2-15) over
// the document it is attached to.
class CIDocumentImpl {
  public:
    void Attach(CFloatDoc* doc, std::int32_t kind);
    // No document and kind 10.
    void Detach();
    CFloatDoc* GetDocument() const { return m_pDocument; }
    std::int32_t GetKind() const { return m_nKind; }

    HRESULT get_Name(BSTR* value);
    HRESULT get_Path(BSTR* value);
    HRESULT get_FullName(BSTR* value);
    HRESULT get_Saved(VARIANT_BOOL* value);
    HRESULT put_Saved(VARIANT_BOOL value);
    HRESULT get_Windows(Corvane::Windows** value);
    HRESULT Activate();
    // Saves a copy when asked, then closes the document (Close above).
    HRESULT Close(VARIANT_BOOL saveChanges, BSTR fileName);
    HRESULT NewWindow(Corvane::Window** value);
    HRESULT Print(std::int32_t unused);
    HRESULT PrintDirect();
    HRESULT Save();
    HRESULT SaveAs(BSTR path);

  private:
    CFloatDoc* m_pDocument = nullptr;
    std::int32_t m_nKind = Corvane::kDocOther;
};

// The common part of every document object: IDocument's members over a
// CIDocumentImpl, the attachment to the document, disconnection and error
// information for I and IDocument. T is the object class, I its main
// interface (IDocument or an interface derived from it).
template <class T, class I>
class IDocumentThunk : public DispatchImpl<T, I>,
                       public IDocumentAttachment,
                       public SupportErrorInfoImpl<I, Corvane::IDocument> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<I, Corvane::IDocument, IDocumentAttachment, ISupportErrorInfo>(
            static_cast<T*>(this), iid);
    }

    // Attaches the object to `doc` with a document kind; the document
    // keeps the one reference this adds.
    void AttachDocument(CFloatDoc* doc, std::int32_t kind) {
        m_impl.Attach(doc, kind);
        AddRef();
    }
    // IDocumentAttachment: the document goes; the object keeps its clients.
    void DetachDocument() override { m_impl.Detach(); }
    CFloatDoc* GetAttachedDocument() const { return m_impl.GetDocument(); }
    bool IsDisconnected() const { return m_bDisconnected; }

    // IDocument.
    HRESULT get_Application(Corvane::IApplication** value) override {
        if (m_bDisconnected) return Disconnected(value);
        return GetApplicationObject(value);
    }
    HRESULT get_Name(BSTR* value) override { return Forward(value, &CIDocumentImpl::get_Name); }
    HRESULT get_Path(BSTR* value) override { return Forward(value, &CIDocumentImpl::get_Path); }
    HRESULT get_FullName(BSTR* value) override {
        return Forward(value, &CIDocumentImpl::get_FullName);
    }
    HRESULT get_Saved(VARIANT_BOOL* value) override {
        return Forward(value, &CIDocumentImpl::get_Saved);
    }
    HRESULT put_Saved(VARIANT_BOOL value) override {
        return Guard([&] { return m_impl.put_Saved(value); });
    }
    HRESULT get_Windows(Corvane::Windows** value) override {
        return Forward(value, &CIDocumentImpl::get_Windows);
    }
    HRESULT get_Type(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        if (m_bDisconnected) return Disconnected();
        *value = m_impl.GetKind();
        return S_OK;
    }
    HRESULT Activate() override {
        return Guard([&] { return m_impl.Activate(); });
    }
    HRESULT Close(VARIANT_BOOL saveChanges, BSTR fileName) override {
        // The close releases the document's reference: this call keeps the
        // object alive until it returns.
        ComPtr<T> self(static_cast<T*>(this));
        return Guard([&] {
            const HRESULT hr = m_impl.Close(saveChanges, fileName);
            if (hr == STG_E_CANTSAVE && m_impl.GetDocument() != nullptr) return hr;  // kept open
            m_impl.Detach();
            m_bDisconnected = true;
            return hr;
        });
    }
    HRESULT NewWindow(Corvane::Window** value) override {
        return Forward(value, &CIDocumentImpl::NewWindow);
    }
    HRESULT Print(std::int32_t unused) override {
        return Guard([&] { return m_impl.Print(unused); });
    }
    HRESULT PrintDirect() override {
        return Guard([&] { return m_impl.PrintDirect(); });
    }
    HRESULT Save() override {
        return Guard([&] { return m_impl.Save(); });
    }
    HRESULT SaveAs(BSTR path) override {
        return Guard([&] { return m_impl.SaveAs(path); });
    }

  protected:
    IDocumentThunk() = default;
    // A last release while the document still refers to the object (only
    // when a reference was given back twice): the document forgets it.
    ~IDocumentThunk() {
        if (CFloatDoc* doc = m_impl.GetDocument()) doc->AutomationObjectGone();
    }

    // S_OK while the object may serve its document's members; else the
    // failure they answer (the disconnection, or error 10032 with the
    // interface's IID).
    HRESULT Usable(const IID& iid = Corvane::IDocument::kIid) const {
        if (m_bDisconnected) return Disconnected();
        if (m_impl.GetDocument() == nullptr) return ReportErrorId(iid, kIdsDocumentClosed);
        return S_OK;
    }
    // For getters: E_POINTER, the result cleared, then Usable.
    template <class R>
    HRESULT Usable(R* value, const IID& iid = Corvane::IDocument::kIid) const {
        if (value == nullptr) return E_POINTER;
        *value = R{};
        return Usable(iid);
    }

  private:
    template <class R>
    HRESULT Forward(R* value, HRESULT (CIDocumentImpl::*member)(R*)) {
        if (const HRESULT hr = Usable(value); hr != S_OK) return hr;
        return Guarded(Corvane::IDocument::kIid, [&] { return (m_impl.*member)(value); });
    }
    // A member's work once the object may serve its document, with no
    // exception leaving the member.
    template <class Body>
    HRESULT Guard(Body&& body) {
        if (const HRESULT hr = Usable(); hr != S_OK) return hr;
        return Guarded(Corvane::IDocument::kIid, body);
    }
    static HRESULT Disconnected() {
        return ReportError(Corvane::IDocument::kIid, RPC_E_DISCONNECTED,
                           "The document of this object was closed through automation.");
    }
    template <class R>
    static HRESULT Disconnected(R* value) {
        if (value == nullptr) return E_POINTER;
        *value = R{};
        return Disconnected();
    }

    CIDocumentImpl m_impl;
    bool m_bDisconnected = false;
};

// The object of any document without one of its own (kind 10).
class CDocumentThunk : public IDocumentThunk<CDocumentThunk, Corvane::IDocument> {};

// A model (kind 1): its shapes, selection, grid, attributes, deferred
// updates, length unit, export and import (automation/geometry/
// model_object.cpp). Detached, members 37-50 answer S_FALSE (LengthUnits
// put outside 0-7 still fails with error 10008).
class CModelThunk : public IDocumentThunk<CModelThunk, Corvane::IModel> {
  public:
    HRESULT get_Shapes(Corvane::Shapes** value) override;
    HRESULT get_Selection(Corvane::ShapeRange** value) override;
    HRESULT get_Grid(Corvane::Grid** value) override;
    HRESULT get_Attribute(BSTR group, Corvane::Attribute** value) override;
    HRESULT put_Attribute(BSTR group, Corvane::Attribute* value) override;
    HRESULT get_Attributes(BSTR group, Corvane::Attributes** value) override;
    HRESULT get_DeferUpdates(VARIANT_BOOL* value) override;
    HRESULT put_DeferUpdates(VARIANT_BOOL value) override;
    HRESULT Refresh() override;
    HRESULT get_LengthUnits(std::int32_t* value) override;
    HRESULT put_LengthUnits(std::int32_t value) override;
    HRESULT Export(Corvane::ExportSettings* settings) override;
    HRESULT CreateExportSettings(Corvane::ExportSettings** value) override;
    HRESULT ImportDXF(Corvane::ExportSettings* settings) override;

  private:
    // The model document while the object is attached, else null.
    ModelSpace::CModelDocImpl* Model() const;
    // Made on first request and held until the object goes.
    ComPtr<Corvane::Shapes> m_shapes;
};

// A data document (kind 2-9 by its problem kind). Labels gives a new
// collection of one label kind (automation/labels/labels.h). CreateDocument
// serves an object made by the creatable class: it makes a new document of
// a data-document kind (2, 3, 4, 6, 7, 8, 9; else error 10034) through that
// kind's template and stands for it; an object that already stands for a
// data document of a settled kind answers error 10033.
class CDataDocThunk : public IDocumentThunk<CDataDocThunk, Corvane::IDataDoc> {
  public:
    HRESULT get_Labels(std::int32_t kind, Corvane::Labels** value) override;
    HRESULT CreateDocument(std::int32_t documentKind) override;
};

// The class object of a creatable document class: a new detached object,
// aggregated when an outer object is given (which must then ask for
// IUnknown).
template <class T>
class DocumentClassFactory : public IClassFactory {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IClassFactory>(this, iid); }

    HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr) {
            if (riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
            auto* aggregate = new (std::nothrow) ComAggObject<T>(outer);
            if (aggregate == nullptr) return E_OUTOFMEMORY;
            return aggregate->QueryInterface(riid, ppv);
        }
        ComObject<T>* object = nullptr;
        if (const HRESULT hr = ComObject<T>::CreateInstance(&object); FAILED(hr)) return hr;
        ComPtr<T> held(object);
        return held->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(bool lock) override {
        if (lock)
            ComModuleLock();
        else
            ComModuleUnlock();
        return S_OK;
    }
};

// Installs CreateDocumentObject and CreateModelObject as the documents'
// hooks (the program calls it at start; the batch solve needs none).
void InstallDocumentObjects();

}  // namespace Automation
