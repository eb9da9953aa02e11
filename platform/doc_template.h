#pragma once
// Document templates: the framework's factories and lists of documents of
// one kind.
//
// A template makes documents of its class (a factory), frames for them
// (a frame factory, which the windowing layer supplies; without one the
// documents are opened headless, without frames or views) and keeps the
// list of its open documents. Its document strings come from the resources
// as one text of "\n"-separated fields (DocStringIndex). The template does
// not own its documents: they delete themselves when they close
// (CDocument::m_bAutoDelete) and leave the list then.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDocument;
class CFrameWnd;

class CDocTemplate {
  public:
    enum DocStringIndex {
        windowTitle = 0,     // title of the main window (single-document programs)
        docName = 1,         // root of default titles ("Model" gives "Model1")
        fileNewName = 2,     // name in the File New list
        filterName = 3,      // file dialog filter text
        filterExt = 4,       // extension(s), ".mod" or "*.mod;*.mdl"
        regFileTypeId = 5,   // registry file type id
        regFileTypeName = 6  // registry file type name
    };

    // How well a template fits a file path (MatchDocType).
    enum Confidence {
        noAttempt = 0,
        maybeAttemptForeign,
        maybeAttemptNative,
        yesAttemptForeign,
        yesAttemptNative,
        yesAlreadyOpen
    };

    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    // Makes a frame for a document (and its views, which attach to the
    // document); `other` is a frame of the same document to copy, or null.
    // The frame owns itself. Null when it cannot be made.
    using FrameFactory = std::function<CFrameWnd*(CDocument* doc, CFrameWnd* other)>;
    // Says, when a document is opened, whether its frame waits until
    // somebody needs it (`makeVisible` as the open was asked). A waiting
    // document holds a stand-in view (CView::IsStandIn) instead, so that it
    // counts as shown wherever views decide a document's life, and gets its
    // frame, with the first update the open would have given it, from
    // MakePendingFrame or MakePendingFrames.
    using FrameDeferral = std::function<bool(const CDocument& doc, bool makeVisible)>;
    // What a waiting document's views are told (CDocument::UpdateAllViews),
    // noted in a form that outlives the call: the note is run on the
    // document, in order, once its frame has had its first update, so that
    // the views end as views told all along end (a label selected, its
    // branch open). Without one, updates to a waiting document are dropped.
    using UpdateNote = std::function<void(CDocument& doc)>;
    using UpdateNoter = std::function<UpdateNote(std::intptr_t hint, void* object)>;

    CDocTemplate(unsigned resourceId, DocumentFactory documentFactory,
                 FrameFactory frameFactory = {}, std::string docStrings = {});
    // Documents still listed are detached (they outlive the template).
    virtual ~CDocTemplate();

    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    unsigned GetResourceId() const { return m_nIDResource; }

    // The field of the document strings; false (and an empty text) when the
    // field is absent or empty.
    bool GetDocString(std::string& out, DocStringIndex index) const;
    void SetDocStrings(std::string docStrings) { m_strDocStrings = std::move(docStrings); }

    void SetFrameFactory(FrameFactory factory) { m_frameFactory = std::move(factory); }
    // True when the template makes frames; false for headless use.
    bool HasFrames() const { return static_cast<bool>(m_frameFactory); }
    void SetFrameDeferral(FrameDeferral deferral, UpdateNoter noter = {}) {
        m_frameDeferral = std::move(deferral);
        m_updateNoter = std::move(noter);
    }
    const UpdateNoter& GetUpdateNoter() const { return m_updateNoter; }
    // What a waiting document holds for its frame while it waits (a place
    // in a docking window, so that the main window is laid out as with the
    // frame): made when the wait begins, let go when the frame has been
    // made and has had its first update and the noted updates, or when the
    // document closes still waiting.
    using WaitHold = std::function<std::shared_ptr<void>(CDocument& doc)>;
    void SetFrameWaitHold(WaitHold hold) { m_waitHold = std::move(hold); }
    // Notes what a waiting document's views would have been told outside
    // an update (a label selected in them): run, in order with the noted
    // updates, once the frame has had its first update. False, and nothing
    // kept, when the document waits for no frame (the caller tells its
    // views itself) or has been told too much (its frame is made now).
    static bool NoteForPendingFrame(CDocument& doc, UpdateNote note);
    // A waiting document told more updates than this gets its frame then.
    static constexpr std::size_t kMaxNotedUpdates = 256;

    // Whether `doc` waits for its frame.
    static bool HasPendingFrame(const CDocument& doc);
    // Makes the frame `doc` waits for and gives it its first update; the
    // stand-in view leaves once the frame's views have joined the document.
    // Null when the document waits for none or the frame cannot be made (it
    // then keeps waiting).
    static CFrameWnd* MakePendingFrame(CDocument& doc);
    // The same for every waiting document of every template, in the order
    // they were opened.
    static void MakePendingFrames();

    // Open documents, in the order they were added.
    virtual void AddDocument(CDocument* doc);
    virtual void RemoveDocument(CDocument* doc);
    const std::vector<CDocument*>& GetDocuments() const { return m_docList; }
    std::size_t GetDocumentCount() const { return m_docList.size(); }
    bool HasDocument(const CDocument* doc) const;

    // Makes a document with the factory and adds it to the list; null when
    // the factory fails.
    virtual CDocument* CreateNewDocument();
    // Makes a frame with the frame factory; null without one.
    virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
    // Frame's first update (the frame's InitialUpdateFrame).
    virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible = true);
    // Title of a new document: docName + the next untitled number, or
    // "Untitled".
    virtual void SetDefaultTitle(CDocument* doc);

    // Opens `path` in a new document of the template, or makes a new empty
    // document when `path` is empty; null on failure (reported).
    virtual CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true) = 0;

    // yesAlreadyOpen (and `match`) when a listed document has the path (case
    // ignored); yesAttemptNative when the path ends with the template's
    // extension; yesAttemptForeign otherwise.
    virtual Confidence MatchDocType(const std::string& path, CDocument*& match);

    // Closes every listed document (each through OnCloseDocument).
    virtual void CloseAllDocuments(bool endSession);
    // Asks every modified document whether to save it; false when one
    // cancelled.
    virtual bool SaveAllModified();

  protected:
    unsigned m_nIDResource;
    DocumentFactory m_documentFactory;
    FrameFactory m_frameFactory;
    FrameDeferral m_frameDeferral;
    UpdateNoter m_updateNoter;
    WaitHold m_waitHold;
    std::string m_strDocStrings;
    std::vector<CDocument*> m_docList;
    unsigned m_nUntitledCount = 0;
};

// The template of the multiple-document interface: any number of documents,
// each in its own frames.
class CMultiDocTemplate : public CDocTemplate {
  public:
    using CDocTemplate::CDocTemplate;

    // New document, frame (when the template makes frames), then load or
    // initialise, then the frame's first update. On failure message 61700
    // (document or frame not made) or the load's own message, and null;
    // nothing is left behind.
    CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true) override;

  protected:
    // The common sequence; `addToMRU` says whether an opened file enters the
    // recent-file list.
    CDocument* OpenDocumentFileWith(const std::string& path, bool makeVisible, bool addToMRU);

  private:
    // Undoes a failed open: destroys the frame (which closes the document
    // through its views) and deletes a document that is still there.
    void DiscardDocument(CDocument* doc, CFrameWnd* frame);
};
