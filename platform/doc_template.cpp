#include "platform/doc_template.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/document.h"
#include "platform/frame.h"
#include "platform/view.h"

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    if (end.empty() || end.size() > text.size()) return false;
    return EqualIgnoringAsciiCase(std::string_view(text).substr(text.size() - end.size()), end);
}

// The place of a document whose frame waits: which template makes the
// frame, whether the open asked for it shown, and when it was opened.
class PendingFrameView final : public CView {
  public:
    PendingFrameView(CDocTemplate& docTemplate, bool makeVisible)
        : m_template(docTemplate), m_makeVisible(makeVisible), m_order(++s_opened) {
        Waiting().push_back(this);
    }
    ~PendingFrameView() override { std::erase(Waiting(), this); }

    void OnUpdate(CView*, std::intptr_t hint, void* object) override {
        CDocument* doc = GetDocument();
        const CDocTemplate::UpdateNoter& noter = m_template.GetUpdateNoter();
        if (doc == nullptr || !noter) return;
        if (m_notes.size() >= CDocTemplate::kMaxNotedUpdates && !m_frameRefused) {
            // Not noted without end: the frame is made now, which deletes
            // this stand-in, and its views take this update themselves.
            if (CDocTemplate::MakePendingFrame(*doc) != nullptr) {
                doc->UpdateAllViews(nullptr, hint, object);
                return;
            }
            m_frameRefused = true;
        }
        if (CDocTemplate::UpdateNote note = noter(hint, object)) m_notes.push_back(std::move(note));
    }
    // False when the frame had to be made instead (the notes are full).
    bool Note(CDocTemplate::UpdateNote note) {
        CDocument* doc = GetDocument();
        if (doc == nullptr || !note) return false;
        if (m_notes.size() >= CDocTemplate::kMaxNotedUpdates && !m_frameRefused) {
            if (CDocTemplate::MakePendingFrame(*doc) != nullptr) return false;
            m_frameRefused = true;
        }
        m_notes.push_back(std::move(note));
        return true;
    }
    void Hold(std::shared_ptr<void> held) { m_held = std::move(held); }
    std::shared_ptr<void> TakeHold() { return std::move(m_held); }
    // The first update belongs to the frame's views, when they are made.
    void OnInitialUpdate() override {}
    bool IsStandIn() const override { return true; }

    // The notes taken so far, handed over once.
    std::vector<CDocTemplate::UpdateNote> TakeNotes() { return std::move(m_notes); }
    CDocTemplate& Template() const { return m_template; }
    bool MakeVisible() const { return m_makeVisible; }
    std::uint64_t Order() const { return m_order; }

    static std::vector<PendingFrameView*>& Waiting() {
        static std::vector<PendingFrameView*> waiting;
        return waiting;
    }

  private:
    CDocTemplate& m_template;
    bool m_makeVisible;
    bool m_frameRefused = false;
    std::uint64_t m_order;
    std::vector<CDocTemplate::UpdateNote> m_notes;
    // Let go with the stand-in.
    std::shared_ptr<void> m_held;
    static inline std::uint64_t s_opened = 0;
};

PendingFrameView* PendingViewOf(const CDocument& doc) {
    for (CView* view : doc.GetViews())
        if (auto* pending = dynamic_cast<PendingFrameView*>(view)) return pending;
    return nullptr;
}

}  // namespace

CDocTemplate::CDocTemplate(unsigned resourceId, DocumentFactory documentFactory,
                           FrameFactory frameFactory, std::string docStrings)
    : m_nIDResource(resourceId),
      m_documentFactory(std::move(documentFactory)),
      m_frameFactory(std::move(frameFactory)),
      m_strDocStrings(std::move(docStrings)) {}

CDocTemplate::~CDocTemplate() {
    for (CDocument* doc : m_docList) doc->m_pDocTemplate = nullptr;
}

bool CDocTemplate::GetDocString(std::string& out, DocStringIndex index) const {
    out.clear();
    std::size_t start = 0;
    for (int i = 0; i < static_cast<int>(index); ++i) {
        start = m_strDocStrings.find('\n', start);
        if (start == std::string::npos) return false;
        ++start;
    }
    const std::size_t end = m_strDocStrings.find('\n', start);
    out = m_strDocStrings.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return !out.empty();
}

void CDocTemplate::AddDocument(CDocument* doc) {
    if (!doc || HasDocument(doc)) return;
    if (doc->m_pDocTemplate && doc->m_pDocTemplate != this) {
        doc->m_pDocTemplate->RemoveDocument(doc);
    }
    m_docList.push_back(doc);
    doc->m_pDocTemplate = this;
    if (const auto& forClient = DocumentHooks().openingForClient; forClient && forClient())
        doc->SetOpenedForClient(true);
}

void CDocTemplate::RemoveDocument(CDocument* doc) {
    auto it = std::find(m_docList.begin(), m_docList.end(), doc);
    if (it == m_docList.end()) return;
    m_docList.erase(it);
    doc->m_pDocTemplate = nullptr;
}

bool CDocTemplate::HasDocument(const CDocument* doc) const {
    return std::find(m_docList.begin(), m_docList.end(), doc) != m_docList.end();
}

CDocument* CDocTemplate::CreateNewDocument() {
    if (!m_documentFactory) return nullptr;
    std::unique_ptr<CDocument> doc = m_documentFactory();
    if (!doc) return nullptr;
    // From here on the document owns itself (it deletes itself on close).
    CDocument* raw = doc.release();
    AddDocument(raw);
    return raw;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
    return m_frameFactory ? m_frameFactory(doc, other) : nullptr;
}

bool CDocTemplate::HasPendingFrame(const CDocument& doc) { return PendingViewOf(doc) != nullptr; }

CFrameWnd* CDocTemplate::MakePendingFrame(CDocument& doc) {
    PendingFrameView* pending = PendingViewOf(doc);
    if (pending == nullptr) return nullptr;
    CDocTemplate& maker = pending->Template();
    const bool makeVisible = pending->MakeVisible();
    // The stand-in keeps the document from closing while its views change.
    CFrameWnd* frame = maker.CreateNewFrame(&doc, nullptr);
    if (frame == nullptr) return nullptr;
    std::vector<UpdateNote> notes = pending->TakeNotes();
    // Let go once the frame has had its first update and the notes.
    const std::shared_ptr<void> held = pending->TakeHold();
    doc.RemoveView(pending);
    maker.InitialUpdateFrame(frame, &doc, makeVisible);
    for (const UpdateNote& note : notes) note(doc);
    return frame;
}

bool CDocTemplate::NoteForPendingFrame(CDocument& doc, UpdateNote note) {
    PendingFrameView* pending = PendingViewOf(doc);
    return pending != nullptr && pending->Note(std::move(note));
}

void CDocTemplate::MakePendingFrames() {
    // Making one frame may open, close or make others: each document is
    // looked up again, oldest first.
    for (;;) {
        const std::vector<PendingFrameView*>& waiting = PendingFrameView::Waiting();
        auto oldest = std::min_element(waiting.begin(), waiting.end(),
                                       [](const PendingFrameView* a, const PendingFrameView* b) {
                                           return a->Order() < b->Order();
                                       });
        if (oldest == waiting.end()) return;
        PendingFrameView* pending = *oldest;
        CDocument* doc = pending->GetDocument();
        if (doc == nullptr || MakePendingFrame(*doc) == nullptr) {
            // A frame that cannot be made now is not asked for again here.
            std::erase(PendingFrameView::Waiting(), pending);
        }
    }
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible) {
    if (frame) frame->InitialUpdateFrame(doc, makeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
    std::string name;
    if (GetDocString(name, docName)) {
        doc->SetTitle(name + std::to_string(m_nUntitledCount + 1));
    } else {
        doc->SetTitle("Untitled");
    }
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(const std::string& path, CDocument*& match) {
    match = nullptr;
    for (CDocument* doc : m_docList) {
        if (SameDocumentPath(doc->GetPathName(), path)) {
            match = doc;
            return yesAlreadyOpen;
        }
    }
    std::string extensions;
    if (GetDocString(extensions, filterExt)) {
        std::size_t start = 0;
        while (start <= extensions.size()) {
            std::size_t end = extensions.find(';', start);
            if (end == std::string::npos) end = extensions.size();
            std::string ext = extensions.substr(start, end - start);
            if (!ext.empty() && ext.front() == '*') ext.erase(0, 1);
            if (EndsWithNoCase(path, ext)) return yesAttemptNative;
            start = end + 1;
        }
    }
    return yesAttemptForeign;
}

void CDocTemplate::CloseAllDocuments(bool) {
    // A document's close may close or delete others; each is looked up
    // again before it is touched.
    const std::vector<CDocument*> snapshot = m_docList;
    for (CDocument* doc : snapshot) {
        if (HasDocument(doc)) doc->OnCloseDocument();
    }
}

bool CDocTemplate::SaveAllModified() {
    const std::vector<CDocument*> snapshot = m_docList;
    for (CDocument* doc : snapshot) {
        if (HasDocument(doc) && !doc->SaveModified()) return false;
    }
    return true;
}

CDocument* CMultiDocTemplate::OpenDocumentFile(const std::string& path, bool makeVisible) {
    return OpenDocumentFileWith(path, makeVisible, true);
}

CDocument* CMultiDocTemplate::OpenDocumentFileWith(const std::string& path, bool makeVisible,
                                                   bool addToMRU) {
    CDocument* doc = CreateNewDocument();
    if (!doc) {
        ReportFrameworkMessage(AFX_IDP_FAILED_TO_CREATE_DOC, path);
        return nullptr;
    }
    // The frame's views attach to the document while it is made; the
    // document must not close (and delete itself) if the frame fails.
    const bool autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = false;
    const bool deferred = HasFrames() && m_frameDeferral && m_frameDeferral(*doc, makeVisible);
    CFrameWnd* frame = nullptr;
    if (deferred) {
        auto* standIn = new PendingFrameView(*this, makeVisible);
        doc->AddView(standIn);
        if (m_waitHold) standIn->Hold(m_waitHold(*doc));
    } else
        frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame && HasFrames() && !deferred) {
        ReportFrameworkMessage(AFX_IDP_FAILED_TO_CREATE_DOC, path);
        DiscardDocument(doc, nullptr);
        return nullptr;
    }
    if (path.empty()) {
        SetDefaultTitle(doc);
        if (!makeVisible) doc->m_bEmbedded = true;
        if (!doc->OnNewDocument()) {
            DiscardDocument(doc, frame);
            return nullptr;
        }
        ++m_nUntitledCount;
    } else {
        if (!doc->OnOpenDocument(path)) {
            DiscardDocument(doc, frame);
            return nullptr;
        }
        doc->SetPathName(path, addToMRU);
    }
    InitialUpdateFrame(frame, doc, makeVisible);
    return doc;
}

void CMultiDocTemplate::DiscardDocument(CDocument* doc, CFrameWnd* frame) {
    if (frame) {
        // Destroying the frame removes the last view, which closes and
        // deletes an auto-deleting document.
        frame->DestroyWindow();
    }
    if (!HasDocument(doc)) return;  // gone with its frame
    // Still here: no frame, or a document that does not delete itself.
    // Detach any view left and delete it.
    const bool autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = false;
    while (CView* view = doc->GetFirstView()) doc->RemoveView(view);
    doc->m_bAutoDelete = autoDelete;
    delete doc;
}
