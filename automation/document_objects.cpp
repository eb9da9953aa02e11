/*
 * Creates the automation object for a document and carries out the client calls such an object
 * passes on to it. InstallDocumentObjects puts the factories into the hooks of the document
 * classes, and GetMainObject asks a document for its object and queries that for IDispatch. The
 * calls work on the pointer stored by Attach and reach windows through one shared set of
 * DocumentWindowHooks, which may be unset. Save, SaveAs and Close meet in SaveForClient, which
 * turns a failure into COM error information. CreateDocument runs the other way: it starts from an
 * existing object and makes a document for it.
 */
#include "automation/document_objects.h"

#include <filesystem>
#include <string>

#include "automation/automation_errors.h"
#include "automation/circuit_objects.h"
#include "automation/collections.h"
#include "automation/labels/labels.h"
#include "automation/problem_object.h"
#include "automation/results/result_object.h"
#include "base/float_doc.h"
#include "circuit/circuit_doc.h"
#include "data/data_doc.h"
#include "model/model_doc.h"
#include "platform/com/hresult.h"
#include "platform/message_box.h"
#include "platform/native_path.h"
#include "post/show_doc.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"

namespace Automation {

namespace {

// Ids passed to ReportErrorId by CreateDocument: the first when the object already has a data
// document of a known kind, the second when the requested kind is not one of the data document
// kinds.
constexpr std::uint32_t kIdsDataDocumentSettled = 10033;
constexpr std::uint32_t kIdsNotDataDocumentKind = 10034;

// Writes through out before testing the result, so out must not be null; after E_OUTOFMEMORY it
// holds null.
HRESULT NewBstr(const std::string& text, BSTR* out) {
    *out = BstrFromUtf8(text);
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// A path from a client as this system names it, absolute against the
// current folder.
std::string ClientPath(BSTR text) {
    // An empty result stays empty instead of becoming the current folder, because Close and SaveAs
    // test for it to detect a missing file name.
    const std::string native = ToNativePath(Utf8FromBstr(text));
    if (native.empty()) return native;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(native, ec);
    // Normalising is purely textual: with the current folder /work, "a/../b" becomes "/work/b"
    // without looking at the disk. If no absolute path can be formed, the native name is used as
    // it is.
    return ec ? native : absolute.lexically_normal().string();
}

// Saves `doc` to `file` for a client (nobody is asked anything) and
// answers S_OK, or STG_E_CANTSAVE with the sentence the save gave as the
// error's description: the file and the reason.
HRESULT SaveForClient(CFloatDoc& doc, const std::string& file, bool replace) {
    ProblemSpace::ScopedUnattended quiet(true);
    std::string said;
    bool saved = false;
    {
        // Keeps the first text reported during the save and ignores later ones. The inner block
        // ends the capture before ReportError runs below.
        const ScopedThreadUnattended capture([&said](const std::string& text) {
            if (said.empty()) said = text;
        });
        saved = doc.DoSave(file, replace);
    }
    if (saved) return S_OK;
    if (said.empty()) said = "The document could not be saved to " + file + ".";
    return ReportError(Corvane::IDocument::kIid, STG_E_CANTSAVE, said);
}

// The refusal of a save that has no file to go to.
HRESULT NoFileToSaveTo(const CFloatDoc& doc) {
    return ReportError(Corvane::IDocument::kIid, STG_E_CANTSAVE,
                       doc.GetTitle() +
                           " has never been saved, so it has no file to save to: give it one "
                           "with SaveAs.");
}

template <class T>
IUnknown* MakeObject(CFloatDoc& doc, std::int32_t kind) {
    // Yields null when the object cannot be created. The result is cast through
    // IDocumentAttachment to pick one definite IUnknown among the bases of the object;
    // CreateDocument hands over its own object by the same cast.
    ComObject<T>* object = nullptr;
    if (FAILED(ComObject<T>::CreateInstance(&object))) return nullptr;
    object->AttachDocument(&doc, kind);  // the document's one reference
    return static_cast<IDocumentAttachment*>(object);
}

}  // namespace

// Several problem kinds share a document kind: 1 and 7 both give 3, 2 and 3 both give 4. An
// unlisted value gives kDocOther (10), which CreateDocument reads as "no data kind settled yet".
// The other results must stay in step with the list of kinds that CreateDocument accepts.
std::int32_t DataDocumentKindOf(std::int32_t problemKind) {
    switch (problemKind) {
        case 0:
            return 2;
        case 1:
        case 7:
            return 3;
        case 2:
        case 3:
            return 4;
        case 4:
            return 6;
        case 5:
            return 7;
        case 6:
            return 8;
        case 8:
            return 9;
        default:
            return Corvane::kDocOther;
    }
}

// The static is built on first use and returned by reference, so whoever fills the hooks and the
// methods below that read them share one instance. Readers test each hook before calling it.
DocumentWindowHooks& GetDocumentWindowHooks() {
    static DocumentWindowHooks hooks;
    return hooks;
}

// Tries the specific document classes in turn and falls back to the plain document object, so an
// unrecognised class still gets one. For a data document the kind is computed from its problem
// kind at this moment and stored in the object.
IUnknown* CreateDocumentObject(CFloatDoc& doc) {
    if (dynamic_cast<CProblemDoc*>(&doc) != nullptr)
        return MakeObject<CProblemThunk>(doc, Corvane::kDocProblems);
    if (auto* data = dynamic_cast<CDataDoc*>(&doc))
        return MakeObject<CDataDocThunk>(doc, DataDocumentKindOf(data->GetProblemKind()));
    if (dynamic_cast<ModelSpace::CModelDoc*>(&doc) != nullptr) return CreateModelObject(doc);
    if (dynamic_cast<CCircuitDoc*>(&doc) != nullptr)
        return MakeObject<CCircuitDocThunk>(doc, Corvane::kDocCircuits);
    if (dynamic_cast<ShowSpace::ShowDoc*>(&doc) != nullptr)
        return MakeObject<CShowDocThunk>(doc, Corvane::kDocOther);
    return MakeObject<CDocumentThunk>(doc, Corvane::kDocOther);
}

IUnknown* CreateModelObject(CFloatDoc& model) {
    return MakeObject<CModelThunk>(model, Corvane::kDocModels);
}

// The out value is cleared first, so both S_FALSE cases, no object and no IDispatch, leave it
// null. On S_OK the caller owns the reference that QueryInterface added.
HRESULT GetMainObject(CFloatDoc& doc, IDispatch** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    IUnknown* object = doc.GetAutomationObject();
    if (object == nullptr) return S_FALSE;
    // Every document object answers IDispatch with its main interface.
    return SUCCEEDED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out)))
               ? S_OK
               : S_FALSE;
}

// A model can arrive through either hook; both ways end in CreateModelObject, so it gets the same
// class of object and the same kind.
void InstallDocumentObjects() {
    GetFloatDocHooks().createDocumentAutomationObject = &CreateDocumentObject;
    ModelSpace::GetModelHooks().createAutomationObject = [](ModelSpace::CModelDocImpl& model) {
        return CreateModelObject(model);
    };
}

// ---------------------------------------------------------------------------
// CIDocumentImpl.

void CIDocumentImpl::Attach(CFloatDoc* doc, std::int32_t kind) {
    // A plain pointer is stored and no reference is taken; Detach clears it and puts the kind back
    // to kDocOther.
    m_pDocument = doc;
    m_nKind = kind;
}

void CIDocumentImpl::Detach() {
    m_pDocument = nullptr;
    m_nKind = Corvane::kDocOther;
}

HRESULT CIDocumentImpl::get_Name(BSTR* value) { return NewBstr(m_pDocument->GetTitle(), value); }

HRESULT CIDocumentImpl::get_Path(BSTR* value) {
    const std::string& path = m_pDocument->GetPathName();
    if (path.empty()) return NewBstr({}, value);
    std::string folder = std::filesystem::path(path).parent_path().string();
    // The folder is returned with a closing slash: /home/a/m gives /home/a/, while /m gives /
    // without a second one. Testing for empty first keeps back() from being called on an empty
    // string.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return NewBstr(folder, value);
}

HRESULT CIDocumentImpl::get_FullName(BSTR* value) {
    return NewBstr(m_pDocument->GetPathName(), value);
}

HRESULT CIDocumentImpl::get_Saved(VARIANT_BOOL* value) {
    *value = m_pDocument->IsModified() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT CIDocumentImpl::put_Saved(VARIANT_BOOL value) {
    m_pDocument->SetModifiedFlag(value != VARIANT_TRUE);
    return S_OK;
}

HRESULT CIDocumentImpl::get_Windows(Corvane::Windows** value) {
    const auto& hook = GetDocumentWindowHooks().documentWindows;
    // Without a hook the scope is null, which gives a collection that counts nothing rather than
    // an error. Whatever failure Create reports reaches the client as E_FAIL.
    std::shared_ptr<WindowsScope> scope = hook ? hook(*m_pDocument) : nullptr;
    return SUCCEEDED(CoWindows::Create(std::move(scope), value)) ? S_OK : E_FAIL;
}

HRESULT CIDocumentImpl::Activate() {
    // The frame that the hook returns is dropped at once, and the answer is S_OK whether or not
    // one was found.
    if (const auto& find = GetDocumentWindowHooks().findFrame) find(*m_pDocument, true);
    return S_OK;
}

HRESULT CIDocumentImpl::Close(VARIANT_BOOL saveChanges, BSTR fileName) {
    ProblemSpace::ScopedUnattended quiet(true);
    CFloatDoc* doc = m_pDocument;
    // Any value other than 0 asks to save, and only a modified document
    // has anything to save.
    if (saveChanges != 0 && doc->IsModified()) {
        // A null fileName has length 0 and so selects the document's own path. For an unmodified
        // document this block is skipped, so a given file name is not used and nothing is written.
        const std::string file =
            SysStringLen(fileName) > 0 ? ClientPath(fileName) : doc->GetPathName();
        // A document that cannot be saved stays open: its changes are the
        // user's and are not thrown away by a failed call.
        if (file.empty()) return NoFileToSaveTo(*doc);
        // Passes false for replace, where Save and SaveAs pass true.
        if (const HRESULT hr = SaveForClient(*doc, file, false); hr != S_OK) return hr;
    }
    // Comes last, after any save has succeeded; the document is not touched again afterwards. With
    // saveChanges 0 this point is reached directly, whatever the modified state.
    doc->CloseSilently();
    return S_OK;
}

HRESULT CIDocumentImpl::NewWindow(Corvane::Window** value) {
    const auto& hook = GetDocumentWindowHooks().newWindow;
    ComPtr<Corvane::Window> window = hook ? hook(*m_pDocument) : nullptr;
    // An unset hook and a hook that returns no window give the same answer. Otherwise Detach hands
    // the reference over to the caller.
    if (!window) return S_FALSE;
    *value = window.Detach();
    return S_OK;
}

HRESULT CIDocumentImpl::Print(std::int32_t unused) {
    // The refusal is tested before a frame is looked up, so its result wins over the S_FALSE given
    // when there is no frame.
    if (const HRESULT hr = RefuseWhenNobodySees(Corvane::IDocument::kIid, "Document.Print");
        hr != S_OK)
        return hr;
    const auto& find = GetDocumentWindowHooks().findFrame;
    ComPtr<Corvane::Window> frame = find ? find(*m_pDocument, false) : nullptr;
    return frame ? frame->PrintOut(unused) : S_FALSE;
}

HRESULT CIDocumentImpl::PrintDirect() {
    if (const HRESULT hr = RefuseWhenNobodySees(Corvane::IDocument::kIid, "Document.PrintDirect");
        hr != S_OK)
        return hr;
    const auto& find = GetDocumentWindowHooks().findFrame;
    ComPtr<Corvane::Window> frame = find ? find(*m_pDocument, false) : nullptr;
    return frame ? frame->PrintDirect() : S_FALSE;
}

HRESULT CIDocumentImpl::Save() {
    // A copy, so the name passed to the save stays unchanged even if saving alters the path held
    // by the document.
    const std::string path = m_pDocument->GetPathName();
    if (path.empty()) return NoFileToSaveTo(*m_pDocument);
    return SaveForClient(*m_pDocument, path, true);
}

HRESULT CIDocumentImpl::SaveAs(BSTR path) {
    const std::string file = ClientPath(path);
    if (file.empty())
        return ReportError(
            Corvane::IDocument::kIid, STG_E_CANTSAVE,
            "SaveAs needs the name of the file to save " + m_pDocument->GetTitle() + " to.");
    return SaveForClient(*m_pDocument, file, true);
}

// ---------------------------------------------------------------------------
// CDataDocThunk.

HRESULT CDataDocThunk::get_Labels(std::int32_t kind, Corvane::Labels** value) {
    if (const HRESULT hr = Usable(value, Corvane::IDataDoc::kIid); hr != S_OK) return hr;
    return Guarded(Corvane::IDataDoc::kIid, [&]() -> HRESULT {
        return CoLabels::CreateForDataDoc(dynamic_cast<CDataDoc*>(GetAttachedDocument()), kind,
                                          value);
    });
}

HRESULT CDataDocThunk::CreateDocument(std::int32_t documentKind) {
    // Meant for an object made by the creatable class, which has no
    // document yet.
    if (IsDisconnected()) return Usable(Corvane::IDataDoc::kIid);
    return Guarded(Corvane::IDataDoc::kIid, [&]() -> HRESULT {
        // An attached data document blocks the call once its problem kind maps to a real document
        // kind: problem kind 1 maps to 3, not 10, and is refused. One whose kind maps to kDocOther
        // lets the call go on.
        if (auto* data = dynamic_cast<CDataDoc*>(GetAttachedDocument());
            data != nullptr && DataDocumentKindOf(data->GetProblemKind()) != Corvane::kDocOther)
            return ReportErrorId(Corvane::IDataDoc::kIid, kIdsDataDocumentSettled);
        // These are the values DataDocumentKindOf can return apart from kDocOther; 5 is not among
        // them. The check runs before the template lookup, so a wrong kind and a missing template
        // get different errors.
        switch (documentKind) {
            case 2:
            case 3:
            case 4:
            case 6:
            case 7:
            case 8:
            case 9:
                break;
            default:
                return ReportErrorId(Corvane::IDataDoc::kIid, kIdsNotDataDocumentKind);
        }
        CDocTemplate* docTemplate = DocumentTemplateOf(documentKind);
        if (docTemplate == nullptr) return ReportErrorId(Corvane::IDataDoc::kIid, kIdsNoTemplate);
        CDocument* made = nullptr;
        {
            ProblemSpace::ScopedUnattended quiet(true);
            made = docTemplate->OpenDocumentFile(std::string(), true);
        }
        // The cast gives null both when no document was made and when it is of another class, so
        // the two cases share one answer.
        auto* data = dynamic_cast<CDataDoc*>(made);
        if (data == nullptr) return S_FALSE;
        // The new document keeps this object as its own: one reference for it.
        AttachDocument(data, documentKind);
        // The object is attached before it is offered, so it already points to its document when
        // adopted; a refusal has to undo that.
        if (!data->AdoptAutomationObject(static_cast<IDocumentAttachment*>(this))) {
            // Its object was made already (by a view): this one stays alone.
            DetachDocument();
            return S_FALSE;
        }
        return S_OK;
    });
}

}  // namespace Automation
