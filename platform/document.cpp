/*
 * Loads, saves and closes a document and passes failures on as framework messages. A save command
 * runs DoFileSave, DoSave and OnSaveDocument in turn, and the document takes a new path only after
 * the write succeeded. The close command asks through SaveModified first, then OnCloseDocument
 * destroys the frames, empties the document and may delete it. Detaching the last view leads to
 * OnCloseDocument too when m_bAutoDelete is set. The hooks and the record of save questions are
 * shared by the whole program, while the count of held reports belongs to each thread.
 */
#include "platform/document.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/archive.h"
#include "platform/doc_template.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/frame.h"
#include "platform/temporary_file.h"
#include "platform/view.h"

namespace fs = std::filesystem;

// The static is built on the first call, so the hooks also work from start-up code that runs
// before main.
DocumentFrameworkHooks& DocumentHooks() {
    static DocumentFrameworkHooks hooks;
    return hooks;
}

namespace {
// A count, not a flag, so that holds nest: when the inner of two ends, 1 remains and messages are
// still dropped.
thread_local int g_reportsHeld = 0;
}  // namespace

ScopedFrameworkReportsHeld::ScopedFrameworkReportsHeld() { ++g_reportsHeld; }

ScopedFrameworkReportsHeld::~ScopedFrameworkReportsHeld() { --g_reportsHeld; }

void ReportFrameworkMessage(unsigned id, const std::string& detail) {
    if (g_reportsHeld > 0) return;
    if (const auto& report = DocumentHooks().reportMessage) {
        report(id, detail);
    } else {
        std::cerr << "message " << id << ": " << detail << '\n';
    }
}

namespace {

// The open save-question rounds and the documents answered No in them.
int g_saveRounds = 0;
// Addresses here are only compared. ~CDocument takes its own out, or a later document at the same
// address would inherit the No.
std::vector<const CDocument*> g_keptUnsaved;

// True when `path` is absolute and lexically normal already: a root, then
// names that are neither "." nor "..", one separator between them and none
// at the end. Such a path is its own normal form, and most paths compared
// are (a document's path is kept normal): the general route through
// std::filesystem splits it into a heap string per name.
bool IsNormalAbsolute(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    if (path.size() == 1) return true;
    if (path.back() == '/') return false;
    std::size_t start = 1;
    // For "/a/b" (size 4) the names are "a" from 1 to 2 and "b" from 3 to 4; start then becomes 5
    // and the loop ends. In "/a//b" the second name is empty, so the answer is false.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") return false;
        start = end + 1;
    }
    return true;
}

// Works on the text alone, so links are not resolved and the file need not exist: "/a/./b/../c"
// gives "/a/c". If no absolute path can be formed, the path is normalized as given.
std::string NormalPath(const std::string& path) {
    if (path.empty() || IsNormalAbsolute(path)) return path;
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec) p = fs::path(path);
    return p.lexically_normal().string();
}

}  // namespace

bool SameDocumentPath(const std::string& a, const std::string& b) {
    // An empty path matches nothing, so two documents never saved do not count as the same file.
    if (a.empty() || b.empty()) return false;
    if (IsNormalAbsolute(a) && IsNormalAbsolute(b)) return EqualIgnoringAsciiCase(a, b);
    return EqualIgnoringAsciiCase(NormalPath(a), NormalPath(b));
}

// Folds only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, must match
// exactly. Texts of different length are unequal.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto fold = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char p, char q) { return fold(p) == fold(q); });
}

CDocument::~CDocument() {
    std::erase(g_keptUnsaved, this);
    // The list is emptied before a view is deleted, so a call back into RemoveView finds nothing
    // to detach. OnChangedViewList is not run here, as it could start a close of a document
    // already being destroyed.
    const std::vector<CView*> views = std::move(m_viewList);
    m_viewList.clear();
    for (CView* view : views) {
        view->m_pDocument = nullptr;
        if (view->IsStandIn()) delete view;
    }
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(const std::string& title) { m_strTitle = title; }

void CDocument::SetPathName(const std::string& path, bool addToMRU) {
    m_strPathName = NormalPath(path);
    SetTitle(fs::path(m_strPathName).filename().string());
    std::error_code ec;
    // With the error code passed in, a file that cannot be examined counts as absent instead of
    // throwing.
    if (addToMRU && !m_strPathName.empty() && fs::is_regular_file(m_strPathName, ec)) {
        if (const auto& add = DocumentHooks().addToRecentFileList) add(m_strPathName);
    }
}

void CDocument::AddView(CView* view) {
    // Ignoring a view already attached here keeps it from being listed twice.
    if (!view || view->m_pDocument == this) return;
    if (view->m_pDocument) view->m_pDocument->RemoveView(view);
    m_viewList.push_back(view);
    view->m_pDocument = this;
    OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
    auto it = std::find(m_viewList.begin(), m_viewList.end(), view);
    if (it == m_viewList.end()) return;
    m_viewList.erase(it);
    view->m_pDocument = nullptr;
    if (view->IsStandIn()) delete view;
    // Must stay last: it may close and delete this document, after which no member can be used.
    OnChangedViewList();
}

bool CDocument::HasView(const CView* view) const {
    return std::find(m_viewList.begin(), m_viewList.end(), view) != m_viewList.end();
}

void CDocument::UpdateAllViews(CView* sender, std::intptr_t hint, void* object) {
    // Updates may change the list, so the loop runs over a copy; a view added meanwhile waits for
    // the next update.
    const std::vector<CView*> snapshot = m_viewList;
    for (CView* view : snapshot) {
        // Membership is checked by address only: a view removed (and maybe
        // destroyed) by an earlier update is never touched.
        if (view != sender && HasView(view)) view->OnUpdate(sender, hint, object);
    }
}

void CDocument::OnChangedViewList() {
    if (m_viewList.empty() && m_bAutoDelete) OnCloseDocument();
}

void CDocument::Serialize(CArchive&) {}

bool CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path) {
    CFile file;
    CFileException openError;
    // The file is opened before anything is cleared, so a failure to open leaves the current
    // contents in place. Failures after DeleteContents lose them.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &openError)) {
        ReportSaveLoadException(path, &openError, false, AFX_IDP_FAILED_TO_OPEN_DOC);
        return false;
    }
    DeleteContents();
    SetModifiedFlag(true);  // dirty while the contents are only partly read
    try {
        if (file.GetLength() != 0) {
            CArchive ar(&file, CArchive::load);
            ar.m_pDocument = this;
            Serialize(ar);
            ar.Close();
        }
        file.Close();
    } catch (const std::exception& e) {
        file.Abort();
        DeleteContents();
        ReportSaveLoadException(path, &e, false, AFX_IDP_FAILED_TO_OPEN_DOC);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnSaveDocument(const std::string& path) {
    if (path.empty()) {
        ReportSaveLoadException(path, nullptr, true, AFX_IDP_INVALID_FILENAME);
        return false;
    }
    // The save replaces whatever the name stands for: a link placed there
    // is replaced by the file, never followed to a file it leads to.
    const std::string target = NormalPath(path);
    try {
        ReplacingFile file;
        CFileException error;
        if (!file.Create(target, CFile::shareExclusive, &error)) throw error;
        // Declared after the file, so if Serialize throws, the archive is destroyed while its file
        // still exists.
        CArchive ar(&file, CArchive::store);
        ar.m_pDocument = this;
        Serialize(ar);
        ar.Close();
        file.Flush();
        // Commit comes last because it puts the new file in place; an exception in an earlier step
        // skips it and also leaves the modified flag as it was.
        file.Commit();
    } catch (const std::exception& e) {
        ReportSaveLoadException(path, &e, true, AFX_IDP_FAILED_TO_SAVE_DOC);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void CDocument::OnCloseDocument() {
    // Destroying the frames removes the views; the document must not close
    // (and delete itself) from inside that, so auto-delete waits.
    const bool autoDelete = m_bAutoDelete;
    m_bAutoDelete = false;
    while (!m_viewList.empty()) {
        CView* view = m_viewList.front();
        if (CFrameWnd* frame = view->GetParentFrame()) {
            PreCloseFrame(frame);
            frame->DestroyWindow();
        }
        // A view without a frame, or one its frame did not take away, is
        // detached here so the loop always ends.
        if (!m_viewList.empty() && m_viewList.front() == view) {
            m_viewList.erase(m_viewList.begin());
            view->m_pDocument = nullptr;
            if (view->IsStandIn()) delete view;
        }
    }
    m_bAutoDelete = autoDelete;
    // Cleared here and not left to the destructor, where a virtual call would no longer reach a
    // derived class's DeleteContents.
    DeleteContents();
    if (m_bAutoDelete) delete this;
}

void CDocument::PreCloseFrame(CFrameWnd*) {}

bool CDocument::CanCloseFrame(CFrameWnd* frame) {
    // With two frames open, closing the first asks nothing and closing the second asks about
    // unsaved changes. Views without a frame do not count.
    for (CView* view : m_viewList) {
        CFrameWnd* other = view->GetParentFrame();
        if (other != nullptr && other != frame) return true;
    }
    return SaveModified();
}

SaveQuestionRound::SaveQuestionRound() { ++g_saveRounds; }

SaveQuestionRound::~SaveQuestionRound() {
    // Only the end of the outermost round forgets the answers; an inner one takes the count from 2
    // to 1 and keeps them.
    if (--g_saveRounds == 0) g_keptUnsaved.clear();
}

bool CDocument::SaveModified() {
    if (!IsModified()) return true;
    const bool inRound = g_saveRounds > 0;
    if (inRound &&
        std::find(g_keptUnsaved.begin(), g_keptUnsaved.end(), this) != g_keptUnsaved.end())
        return true;
    int answer = IDNO;
    if (const auto& ask = DocumentHooks().askToSave) {
        answer = ask(*this);
    } else {
        std::cerr << "message " << AFX_IDP_ASK_TO_SAVE << ": " << m_strTitle
                  << " not saved (no one to ask)\n";
    }
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) return DoFileSave();
    // Any answer but IDCANCEL and IDYES lands here as a No. The document stays modified, so
    // outside this round it is asked about again.
    if (inRound) g_keptUnsaved.push_back(this);
    return true;
}

bool CDocument::OnDocumentCommand(unsigned id, DocumentCommandUI* ui) {
    switch (id) {
        case ID_FILE_CLOSE:
            // The document may have deleted itself in OnCloseDocument, so nothing but a constant
            // is returned afterwards. True means the command was handled, even if the user
            // cancelled.
            if (ui == nullptr && SaveModified()) OnCloseDocument();
            return true;
        case ID_FILE_SAVE:
            if (ui == nullptr) DoFileSave();
            return true;
        case ID_FILE_SAVE_AS:
            if (ui == nullptr) DoSave(std::string());
            return true;
        default:
            return false;
    }
}

bool CDocument::DoFileSave() { return DoSave(m_strPathName, true); }

bool CDocument::DoSave(const std::string& path, bool replace) {
    // DoFileSave passes m_strPathName itself by reference, so the copy keeps the name steady while
    // SetPathName assigns that member.
    std::string name = path;
    if (name.empty()) {
        if (const auto& ask = DocumentHooks().askSavePath) name = ask(*this);
        if (name.empty()) return false;
    }
    if (!OnSaveDocument(name)) return false;
    // Follows the write, so a failed save keeps the old path and SetPathName finds the file on
    // disk when it adds to the recent files.
    if (replace) SetPathName(name);
    return true;
}

void CDocument::ReportSaveLoadException(const std::string& path, const std::exception* e, bool,
                                        unsigned defaultId) {
    std::string detail = path;
    if (e && *e->what()) {
        // A reader's exception usually names the file itself: the path is
        // not said twice.
        const std::string what = e->what();
        // For path "/d/x", the text "/d/x: disk full" is used as it is, while "disk full" becomes
        // "/d/x: disk full". Without an exception text the path stands alone.
        if (detail.empty() || what.compare(0, detail.size(), detail) == 0)
            detail = what;
        else
            detail += ": " + what;
    }
    ReportFrameworkMessage(defaultId, detail);
}
