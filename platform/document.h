#pragma once
// CDocument: the framework's document, headless.
//
// A document holds the data of one file, its title and path, a modified
// flag and the views that show it. It is created by its template
// (platform/doc_template.h), which lists it while it is open, and it deletes
// itself when it closes with m_bAutoDelete set (the framework's lifetime
// rule: a document outlives every single owner, so it owns itself). A
// document that removes its last view with m_bAutoDelete set closes, as
// when the last window of a document closes.
//
// Loading and saving go through Serialize over a CArchive. Saving is
// atomic: the archive is written to a temporary file beside the target,
// which then replaces it by a rename, so a failed save never destroys the
// file that was there.
//
// Failures are reported through DocumentHooks().reportMessage with the
// framework's message ids below, never thrown out of the On* operations.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_ids.h"

class CArchive;
class CDocument;
class CDocTemplate;
class CFrameWnd;
class CView;

// Message ids of the document framework (the framework's numbers).
inline constexpr unsigned AFX_IDP_INVALID_FILENAME = 0xF100;
inline constexpr unsigned AFX_IDP_FAILED_TO_OPEN_DOC = 0xF101;
inline constexpr unsigned AFX_IDP_FAILED_TO_SAVE_DOC = 0xF102;
inline constexpr unsigned AFX_IDP_ASK_TO_SAVE = 0xF103;
inline constexpr unsigned AFX_IDP_FAILED_TO_CREATE_DOC = 0xF104;  // 61700

// What the document layer asks of the application and its windows. Each
// hook may be empty; the comment says what happens then. Tests install
// their own and restore the old ones.
struct DocumentFrameworkHooks {
    // Shows a framework message: its id and a detail text (path and cause).
    // Empty: the message goes to standard error.
    std::function<void(unsigned messageId, const std::string& detail)> reportMessage;
    // Adds a path to the application's recent-file list. Empty: nothing.
    std::function<void(const std::string& path)> addToRecentFileList;
    // Asks whether a modified document is saved before it closes; answers
    // IDYES, IDNO or IDCANCEL. Empty (unattended): IDNO, the document is
    // not saved.
    std::function<int(const CDocument& doc)> askToSave;
    // Asks for the path to save an untitled document under; an empty answer
    // cancels. Empty hook: the save is cancelled.
    std::function<std::string(const CDocument& doc)> askSavePath;
    // Whether a document a template lists now is opened for a client (a
    // call of another process), not for the user: the document is marked
    // so (IsOpenedForClient). Empty: never.
    std::function<bool()> openingForClient;
};

// The program-wide hooks of the document layer.
DocumentFrameworkHooks& DocumentHooks();

// The framework's file commands that every document answers.
inline constexpr unsigned ID_FILE_CLOSE = 57602;
inline constexpr unsigned ID_FILE_SAVE = 57603;
inline constexpr unsigned ID_FILE_SAVE_AS = 57604;

// The state of a command that a document's handler fills for a menu item
// or a tool-bar button (OnDocumentCommand with a state to fill).
struct DocumentCommandUI {
    bool enabled = true;
    // -1 leaves the check mark as it is; 0 clears it, 1 sets it.
    int check = -1;
    // The item's current text on entry; the new text when textChanged.
    std::string text;
    bool textChanged = false;
};

// Reports a framework message through DocumentHooks().reportMessage,
// unless a ScopedFrameworkReportsHeld lives on the calling thread.
void ReportFrameworkMessage(unsigned messageId, const std::string& detail);

// While one lives, the framework's messages on this thread are not shown:
// the caller says what failed in its own words (a quiet solve names the
// data file it could not read, and why, on its own line; the framework's
// message would say it a second time).
class ScopedFrameworkReportsHeld {
  public:
    ScopedFrameworkReportsHeld();
    ~ScopedFrameworkReportsHeld();
    ScopedFrameworkReportsHeld(const ScopedFrameworkReportsHeld&) = delete;
    ScopedFrameworkReportsHeld& operator=(const ScopedFrameworkReportsHeld&) = delete;
};

// Compares two document paths as the program matches open documents: both
// made absolute and lexically normal, then compared without regard to the
// case of ASCII letters (the files were named on systems that ignore case).
bool SameDocumentPath(const std::string& a, const std::string& b);

// Whether two texts are equal when the case of ASCII letters is ignored
// (file extensions and paths as the documents compare them).
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// One round of save questions over many documents, such as closing the
// program: while a round is open, a document whose question was answered
// No keeps that answer and is not asked again (a problem asks about its
// data documents, and then the data template would ask about them too).
// Rounds nest; GUI thread only.
class SaveQuestionRound {
  public:
    SaveQuestionRound();
    ~SaveQuestionRound();
    SaveQuestionRound(const SaveQuestionRound&) = delete;
    SaveQuestionRound& operator=(const SaveQuestionRound&) = delete;
};

class CDocument {
  public:
    CDocument() = default;
    // Detaches the views (they then show no document) and leaves the
    // template's list.
    virtual ~CDocument();

    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // Title shown in frames: the file name of the path, or the template's
    // default title for a new document.
    const std::string& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const std::string& title);

    // Full path of the document's file (absolute, lexically normal), empty
    // for a document never saved. SetPathName also makes the title the file
    // name and, when `addToMRU` is set, adds the path to the recent files
    // if the file is there: a name given to a document not yet written (a
    // new problem's files) enters the list when it is saved.
    const std::string& GetPathName() const { return m_strPathName; }
    virtual void SetPathName(const std::string& path, bool addToMRU = true);
    void ClearPathName() { m_strPathName.clear(); }

    // The template that created the document and lists it; null once it
    // left the list.
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    // Opened for a client (DocumentFrameworkHooks::openingForClient), not
    // by the user: the questions and refusals that name it say so. A
    // problem of the user's clears it on the documents it binds.
    bool IsOpenedForClient() const { return m_bOpenedForClient; }
    void SetOpenedForClient(bool forClient) { m_bOpenedForClient = forClient; }

    virtual bool IsModified() { return m_bModified; }
    virtual void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    // Views. AddView attaches a view that shows no document; RemoveView
    // detaches one of this document's views and, after the last one, runs
    // OnChangedViewList.
    void AddView(CView* view);
    void RemoveView(CView* view);
    bool HasView(const CView* view) const;
    const std::vector<CView*>& GetViews() const { return m_viewList; }
    CView* GetFirstView() const { return m_viewList.empty() ? nullptr : m_viewList.front(); }
    // Calls OnUpdate of every view but `sender`, in the order they were
    // added. A view removed by an earlier view's update is not called.
    void UpdateAllViews(CView* sender, std::intptr_t hint = 0, void* object = nullptr);
    // After the view list changed: a document left without views closes
    // when m_bAutoDelete is set.
    virtual void OnChangedViewList();

    // Clears the document's data; called before loading and when closing.
    virtual void DeleteContents() {}
    // Writes (storing archive) or reads (loading archive) the data.
    virtual void Serialize(CArchive& ar);

    // A new, empty document: DeleteContents, no path, not modified.
    virtual bool OnNewDocument();
    // Loads the file through Serialize. On failure the contents are
    // deleted, the failure reported and false answered. An empty file loads
    // as an empty document.
    virtual bool OnOpenDocument(const std::string& path);
    // Saves through Serialize into a temporary file beside `path` and
    // renames it over `path` (keeping the old file's permissions; a link
    // at `path` is replaced, never followed to the file it names). On
    // failure the temporary file is removed, the old file is untouched, the
    // failure is reported and false answered. Clears the modified flag on
    // success.
    virtual bool OnSaveDocument(const std::string& path);
    // Closes the document: destroys the frames of its views (views without
    // a frame are detached), deletes the contents, and deletes the document
    // when m_bAutoDelete is set. The document must not be used afterwards
    // in that case.
    virtual void OnCloseDocument();
    // Called for each frame before the close destroys it.
    virtual void PreCloseFrame(CFrameWnd* frame);
    // Whether a frame of the document may close: yes while another frame
    // shows the document; for its last frame, SaveModified decides.
    virtual bool CanCloseFrame(CFrameWnd* frame);

    // Before a close: a modified document asks (DocumentHooks().askToSave)
    // and saves on IDYES; false when the user cancelled or the save failed.
    virtual bool SaveModified();
    // Saves under the document's path, asking for one when it has none.
    virtual bool DoFileSave();
    // Saves under `path` (asking for one when empty); with `replace` the
    // document takes the path as its own.
    virtual bool DoSave(const std::string& path, bool replace = true);

    // A command routed to the document from the active view of one of its
    // frames (after the view, before the frame). With `ui` null the command
    // runs; otherwise `ui` gets its state. True when the document handles
    // the command. The base answers Close (SaveModified, then
    // OnCloseDocument), Save (DoFileSave) and Save As (DoSave with no
    // path, which asks for one). Derived documents add theirs and call the
    // base for the rest.
    virtual bool OnDocumentCommand(unsigned id, DocumentCommandUI* ui);

    // Reports a failed load or save: the exception's text (when there is
    // one) with the path, under `defaultId`.
    virtual void ReportSaveLoadException(const std::string& path, const std::exception* e,
                                         bool saving, unsigned defaultId);

    // Deletes the document when it closes.
    bool m_bAutoDelete = true;
    // Set for documents opened without being shown (by automation).
    bool m_bEmbedded = false;

  private:
    friend class CDocTemplate;

    std::string m_strTitle;
    std::string m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_viewList;
    bool m_bModified = false;
    bool m_bOpenedForClient = false;
};
