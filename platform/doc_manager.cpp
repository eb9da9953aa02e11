/*
 * Spreads each request over the templates in the order they were added, and holds no document list
 * of its own: searches, counts and closes read the templates' lists afresh. Opening a path first
 * lets the templates rate it, then either brings forward the document already open or hands the
 * path to the best-rated template.
 */
#include "platform/doc_manager.h"

#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/frame.h"
#include "platform/view.h"

CDocManager::CDocManager() = default;

// The close runs while the templates still exist, because members are destroyed only after this
// body; a closing document can still reach its template.
CDocManager::~CDocManager() { CloseAllDocuments(true); }

CDocTemplate* CDocManager::AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate) {
    if (!docTemplate) return nullptr;
    m_templateList.push_back(std::move(docTemplate));
    // The pointer stays valid when the vector grows, since only the owning pointers move.
    return m_templateList.back().get();
}

CDocTemplate* CDocManager::GetTemplate(std::size_t index) const {
    return index < m_templateList.size() ? m_templateList[index].get() : nullptr;
}

CDocument* CDocManager::OpenDocumentFile(const std::string& path, bool makeVisible) {
    if (path.empty()) {
        ReportFrameworkMessage(AFX_IDP_INVALID_FILENAME, path);
        return nullptr;
    }
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    CDocument* open = nullptr;
    for (const auto& t : m_templateList) {
        CDocument* match = nullptr;
        const CDocTemplate::Confidence c = t->MatchDocType(path, match);
        // Strictly greater, so the earlier template wins a tie and noAttempt is never chosen:
        // ratings 3, 4, 4 pick the second template.
        if (c > bestMatch) {
            bestMatch = c;
            best = t.get();
            open = match;
        }
        if (c == CDocTemplate::yesAlreadyOpen) break;
    }
    if (bestMatch == CDocTemplate::yesAlreadyOpen && open) {
        // Open already without a window (a client's, opened out of sight):
        // opened again, it gets its window now.
        CDocTemplate::MakePendingFrame(*open);
        if (CView* view = open->GetFirstView()) {
            if (CFrameWnd* frame = view->GetParentFrame()) frame->ActivateFrame();
        }
        return open;
    }
    if (!best) {
        ReportFrameworkMessage(AFX_IDP_FAILED_TO_OPEN_DOC, path);
        return nullptr;
    }
    return best->OpenDocumentFile(path, makeVisible);
}

CDocument* CDocManager::FindOpenDocument(const std::string& path) const {
    for (const auto& t : m_templateList) {
        for (CDocument* doc : t->GetDocuments()) {
            if (SameDocumentPath(doc->GetPathName(), path)) return doc;
        }
    }
    return nullptr;
}

std::size_t CDocManager::GetOpenDocumentCount() const {
    std::size_t count = 0;
    for (const auto& t : m_templateList) count += t->GetDocumentCount();
    return count;
}

std::vector<CDocument*> CDocManager::GetOpenDocuments() const {
    std::vector<CDocument*> docs;
    for (const auto& t : m_templateList) {
        // GetDocuments returns a reference, so both iterators belong to the same list.
        docs.insert(docs.end(), t->GetDocuments().begin(), t->GetDocuments().end());
    }
    return docs;
}

bool CDocManager::SaveAllModified() {
    const SaveQuestionRound round;
    for (const auto& t : m_templateList) {
        // Documents saved before a cancel stay saved; later templates are not asked.
        if (!t->SaveAllModified()) return false;
    }
    return true;
}

void CDocManager::CloseAllDocuments(bool endSession) {
    for (const auto& t : m_templateList) t->CloseAllDocuments(endSession);
}
