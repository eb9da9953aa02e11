/*
 * Closes, reopens and destroys documents that can outlive their windows. OnCloseDocument is the
 * central close, reached also through CloseSilently and CloseWithoutDelete, and m_bClosed tells
 * the destructor, Reopen and AutomationObjectGone whether the document counts as closed. Code that
 * still needs the document after a close clears m_bAutoDelete first and restores it later. Dock
 * bars and automation objects come through the shared hooks, and an unset hook just skips its
 * step.
 */
#include "base/float_doc.h"

#include <vector>

#include "platform/com/unknown.h"
#include "platform/frame.h"
#include "platform/view.h"

namespace {
std::int32_t g_nextSerialNumber = 0;  // GUI thread only
}

FloatDocHooks& GetFloatDocHooks() {
    static FloatDocHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------------------
// CFloatDoc

CFloatDoc::CFloatDoc(bool hidden) : m_nSerial(g_nextSerialNumber++), m_bHidden(hidden) {}

CFloatDoc::~CFloatDoc() {
    if (!m_bClosed) CloseWithoutDelete();
    ReleaseAutomationObject();
}

// Looks at the next number without using it up: after documents 0 and 1 it answers 2 until another
// document is made.
std::int32_t CFloatDoc::NextSerialNumber() { return g_nextSerialNumber; }

float CFloatDoc::GetViewParameter(int index) const {
    return (index >= 0 && index < 4) ? m_viewParameters[index] : 0.0f;
}

void CFloatDoc::OnCloseDocument() {
    if (m_bHidden) return;
    const bool autoDelete = m_bAutoDelete;
    // Off during the base close, so that the object is still there for the writes below. The
    // delete comes last, with m_bClosed already set, so the destructor does not close a second
    // time.
    m_bAutoDelete = false;
    if (const auto& hide = GetFloatDocHooks().hideControlBar) {
        if (const unsigned id = GetDockBarId()) hide(id);
    }
    if (CDocTemplate* docTemplate = GetDocTemplate()) docTemplate->RemoveDocument(this);
    CDocument::OnCloseDocument();
    m_bAutoDelete = autoDelete;
    m_bClosed = true;
    if (m_bAutoDelete) delete this;
}

void CFloatDoc::SetViewParameters(float p0, float p1, float p2, float p3) {
    m_viewParameters[0] = p0;
    m_viewParameters[1] = p1;
    m_viewParameters[2] = p2;
    m_viewParameters[3] = p3;
    UpdateAllViews(nullptr, 1, nullptr);
}

void CFloatDoc::CloseSilently() {
    // Set before the close, since OnCloseDocument sets it only near its end: an
    // AutomationObjectGone that arrives meanwhile then returns instead of closing again.
    m_bClosed = true;
    OnCloseDocument();
}

bool CFloatDoc::Reopen(CDocTemplate& docTemplate) {
    if (!m_bClosed || m_bHidden) return false;
    m_bClosed = false;
    // Closing took the document out of its template, so it is entered again before a frame is made
    // for it.
    docTemplate.AddDocument(this);
    CFrameWnd* frame = docTemplate.CreateNewFrame(this, nullptr);
    if (frame == nullptr) return false;
    docTemplate.InitialUpdateFrame(frame, this, true);
    return true;
}

void CFloatDoc::CloseWithoutDelete() {
    const bool autoDelete = m_bAutoDelete;
    // OnCloseDocument saves and restores this false and so skips its delete, which lets the
    // destructor call this method.
    m_bAutoDelete = false;
    m_bClosed = true;
    if (!m_bHidden) CloseSilently();
    m_bAutoDelete = autoDelete;
}

void CFloatDoc::CreateAutomationObject() {
    if (m_pAutomationObject) return;
    if (const auto& create = GetFloatDocHooks().createDocumentAutomationObject) {
        SetAutomationObject(create(*this));
    }
}

// The pointer is lent without an added reference; it is null when no hook is set or the hook makes
// nothing.
IUnknown* CFloatDoc::GetAutomationObject() {
    if (!m_pAutomationObject) CreateAutomationObject();
    return m_pAutomationObject;
}

void CFloatDoc::ReleaseAutomationObject() {
    if (IUnknown* object = m_pAutomationObject) {
        // Cleared first: the release may destroy the object, whose clean-up
        // may ask the document again.
        m_pAutomationObject = nullptr;
        void* raw = nullptr;
        if (SUCCEEDED(object->QueryInterface(IDocumentAttachment::kIid, &raw))) {
            auto* attachment = static_cast<IDocumentAttachment*>(raw);
            // Others may hold the object longer than the document lives, so it is detached before
            // the document's own reference goes. The Release after it pays back the
            // QueryInterface.
            attachment->DetachDocument();
            attachment->Release();
        }
        object->Release();
    }
}

void CFloatDoc::AutomationObjectGone() {
    m_pAutomationObject = nullptr;
    if (HasVisibleView() || m_bClosed || IsModified()) return;
    // Must stay the last statement: the close may delete this document.
    CloseSilently();
}

bool CFloatDoc::HasVisibleView() const {
    const CView* view = GetFirstView();
    const CFrameWnd* frame = view != nullptr ? view->GetParentFrame() : nullptr;
    return frame != nullptr && frame->IsFrameVisible();
}

void CFloatDoc::SetAutomationObject(IUnknown* object) {
    if (!object) return;
    // The caller's reference passes to the document. The first object stays; a later one is
    // released at once.
    if (m_pAutomationObject) {
        object->Release();
        return;
    }
    m_pAutomationObject = object;
}

bool CFloatDoc::ActivateFirstView() {
    CView* view = GetFirstView();
    if (!view) return false;
    CFrameWnd* frame = view->GetParentFrame();
    if (!frame) return false;
    frame->ActivateFrame();
    frame->SetActiveView(view);
    return true;
}

// ---------------------------------------------------------------------------
// CChidDocTemplate

CChidDocTemplate::CChidDocTemplate(unsigned resourceId, DocumentFactory documentFactory,
                                   FrameFactory frameFactory, std::string docStrings)
    : CMultiDocTemplate(resourceId, std::move(documentFactory), std::move(frameFactory),
                        std::move(docStrings)) {}

void CChidDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible) {
    if (frame) frame->SetMadeVisible(makeVisible);
    CMultiDocTemplate::InitialUpdateFrame(frame, doc, makeVisible);
}

CDocument* CChidDocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
    return OpenDocumentFileWith(path, makeVisible, makeVisible);
}

// ---------------------------------------------------------------------------
// CDockingTemplate

CDockingTemplate::CDockingTemplate(unsigned resourceId, DocumentFactory documentFactory,
                                   FrameFactory frameFactory, std::string docStrings)
    : CMultiDocTemplate(resourceId, std::move(documentFactory), std::move(frameFactory),
                        std::move(docStrings)) {}

void CDockingTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible) {
    if (frame) {
        if (const auto& add = GetFloatDocHooks().addFrameToDockingWindow) add(frame);
    }
    CMultiDocTemplate::InitialUpdateFrame(frame, doc, makeVisible);
}

// ---------------------------------------------------------------------------
// CFrameList

CFrameList::CFrameList(CDocument* doc) : m_pDocument(doc) {
    if (!doc) return;
    for (CView* view : doc->GetViews()) {
        if (CFrameWnd* frame = view->GetParentFrame()) m_frames.emplace(frame, frame);
    }
}

bool CFrameList::Contains(const CFrameWnd* frame) const { return m_frames.count(frame) != 0; }

bool CFrameList::DestroyAll() {
    CDocument* doc = m_pDocument;
    m_pDocument = nullptr;  // the document may be gone when this returns
    if (!doc) return true;
    const bool autoDelete = doc->m_bAutoDelete;
    // Keeps the document alive while its frames go, as the loops below still use it.
    doc->m_bAutoDelete = false;
    for (auto& [key, frame] : m_frames) {
        doc->PreCloseFrame(frame);
        frame->DestroyWindow();
    }
    m_frames.clear();
    // A document whose frame was still waiting loses its stand-in too.
    const std::vector<CView*> views = doc->GetViews();
    // Walks a copy, because RemoveView changes the document's own list.
    for (CView* view : views)
        if (view->IsStandIn()) doc->RemoveView(view);
    doc->m_bAutoDelete = autoDelete;
    // Called after the flag is restored, so the document may delete itself here; nothing may touch
    // it afterwards.
    if (doc->GetViews().empty()) doc->OnChangedViewList();
    return true;
}
