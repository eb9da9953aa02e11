#pragma once
// The document bases of the program.
//
// CFloatDoc is the base of every document of the program (problem, model,
// data, circuit, results). It adds to the framework's document a serial
// number, four view parameters, a hidden mode for documents opened without
// views (the solver opens data documents so), a careful close sequence
// that never deletes the object twice, a type code and a lazily created
// automation object reached through IThunkable.
//
// CChidDocTemplate is the template of the program's document windows;
// CDockingTemplate the template whose frames are docking frames inside the
// main frame. CFrameList collects the frames showing one document and
// destroys them.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/com/unknown.h"
#include "platform/doc_template.h"
#include "platform/document.h"

class CFloatDoc;

// What a document tells its automation object (the object answers this
// private interface through QueryInterface): the document goes, or gives
// the object up, and the object refers to it no more.
struct IDocumentAttachment : IUnknown {
    static constexpr IID kIid{
        0x6A31D2E4, 0x5B0C, 0x4E6F, {0x9C, 0x41, 0x2D, 0x7E, 0x18, 0xB3, 0x90, 0x5A}};
    virtual void DetachDocument() = 0;

  protected:
    ~IDocumentAttachment() = default;
};

// The interface through which automation code reaches a document's
// automation object.
class IThunkable {
  public:
    // The document's automation object, made first when there is none (null
    // when the document makes none). The pointer is borrowed: a caller that
    // keeps it adds its own reference.
    virtual IUnknown* GetAutomationObject() = 0;
    // Detaches the object from the document and lets go of the one
    // reference the document holds; nothing when it holds none. The object
    // lives on while clients hold references.
    virtual void ReleaseAutomationObject() = 0;
    // The object went while still attached (its last reference was
    // released): the document forgets it without releasing it, and closes
    // itself without questions when none of its views is visible, unless
    // it holds unsaved changes (those are never discarded silently: the
    // document stays open for the user).
    virtual void AutomationObjectGone() = 0;
    // Whether the document has a first view whose window is visible.
    virtual bool HasVisibleView() const = 0;

  protected:
    ~IThunkable() = default;
};

// What the document bases ask of the rest of the program. Each hook may be
// empty; the comment says what happens then.
struct FloatDocHooks {
    // Makes the generic automation object of a document (holding one
    // reference for the caller). Empty: documents get no automation object
    // unless their class makes its own.
    std::function<IUnknown*(CFloatDoc& doc)> createDocumentAutomationObject;
    // Set while the main frame exists: hides the main frame's control bar
    // with that identifier (never called with 0). Empty: nothing.
    std::function<void(unsigned barId)> hideControlBar;
    // Lets the docking window that is a docking frame's parent take the
    // frame into its stack. Empty: nothing.
    std::function<void(CFrameWnd* frame)> addFrameToDockingWindow;
};

FloatDocHooks& GetFloatDocHooks();

class CFloatDoc : public CDocument, public IThunkable {
  public:
    // Type codes the documents set (the circuit and results documents set
    // none and keep kTypeUnset).
    static constexpr std::int32_t kTypeUnset = -1;
    static constexpr std::int32_t kTypeProblem = 0;
    static constexpr std::int32_t kTypeModel = 1;

    // `hidden`: a document without views that the framework never closes.
    explicit CFloatDoc(bool hidden = false);
    // Unless already closed, closes without deleting (the object is being
    // destroyed already); then releases the automation object. A derived
    // document that must run its own close does so in its own destructor.
    ~CFloatDoc() override;

    // The number taken from a program-wide counter when the document was
    // constructed: 0 for the first document, one more for each next one.
    std::int32_t GetSerialNumber() const { return m_nSerial; }
    // The counter's next value.
    static std::int32_t NextSerialNumber();

    bool IsHidden() const { return m_bHidden; }
    bool IsClosed() const { return m_bClosed; }

    // View parameter i (0 to 3); defaults 0, 0, 1, 1. An index out of range
    // answers 0.
    float GetViewParameter(int index) const;

    // A hidden document does nothing. Otherwise: auto-delete held off, the
    // main frame hides the document's control bar, the template lets the
    // document go, the framework closes frames and views, then the closed
    // flag is set and the document deleted when auto-delete was on.
    void OnCloseDocument() override;

    // The identifier of the main frame's control bar that belongs to the
    // document; 0 (none) here.
    virtual unsigned GetDockBarId() { return 0; }
    // Stores the four view parameters and updates all views with hint 1.
    virtual void SetViewParameters(float p0, float p1, float p2, float p3);
    // Sets the closed flag, then OnCloseDocument.
    virtual void CloseSilently();
    // Closes without letting the close delete the object: auto-delete held
    // off, closed flag set, CloseSilently unless hidden, flag restored.
    virtual void CloseWithoutDelete();
    // A closed document that something still holds (a problem its data)
    // opens again in a new window: its template takes it back. False when
    // the document is not closed or no window could be made.
    bool Reopen(CDocTemplate& docTemplate);
    virtual void SetTypeCode(std::int32_t code) { m_nTypeCode = code; }
    virtual std::int32_t GetTypeCode() { return m_nTypeCode; }
    // Makes the automation object when there is none: the generic one of
    // FloatDocHooks here; derived documents make their own kind (and store
    // it with SetAutomationObject).
    virtual void CreateAutomationObject();

    // IThunkable.
    IUnknown* GetAutomationObject() override;
    void ReleaseAutomationObject() override;
    void AutomationObjectGone() override;
    bool HasVisibleView() const override;

    // The automation object held, without making one.
    IUnknown* PeekAutomationObject() const { return m_pAutomationObject; }
    // Takes `object` (and the one reference the caller gives) as the
    // document's automation object when it has none yet: a creatable
    // object that made this document stands for it. False, with the
    // reference given back, when the document has one already.
    bool AdoptAutomationObject(IUnknown* object) {
        const bool free = m_pAutomationObject == nullptr;
        SetAutomationObject(object);
        return free;
    }

    // Activates the frame of the first view and gives that view the focus;
    // false when there is no view or it has no frame.
    bool ActivateFirstView();

  protected:
    // Stores a new automation object, taking over the one reference the
    // caller holds. Only when none is held; otherwise the object is
    // released and the old one kept.
    void SetAutomationObject(IUnknown* object);

  private:
    std::int32_t m_nSerial;
    float m_viewParameters[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    bool m_bHidden;
    bool m_bClosed = false;
    IUnknown* m_pAutomationObject = nullptr;  // one reference held
    std::int32_t m_nTypeCode = kTypeUnset;
};

// The template of the program's document windows.
class CChidDocTemplate : public CMultiDocTemplate {
  public:
    CChidDocTemplate(unsigned resourceId, DocumentFactory documentFactory,
                     FrameFactory frameFactory = {}, std::string docStrings = {});

    // Tells the frame whether it is made visible, then its first update.
    void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible = true) override;
    // As the multiple-document template, but an opened file enters the
    // recent-file list only when it is made visible.
    CDocument* OpenDocumentFile(const std::string& path, bool makeVisible = true) override;
};

// The template whose frames are docking frames inside the main frame. The
// docking frames come with the docking windows; until a frame factory is
// set the template opens its documents headless.
class CDockingTemplate : public CMultiDocTemplate {
  public:
    CDockingTemplate(unsigned resourceId, DocumentFactory documentFactory,
                     FrameFactory frameFactory = {}, std::string docStrings = {});

    // The docking window that is the frame's parent takes the frame into its
    // stack first (FloatDocHooks::addFrameToDockingWindow), then the frame's
    // first update.
    void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible = true) override;
};

// The frames showing one document, each once, recorded at construction.
class CFrameList {
  public:
    explicit CFrameList(CDocument* doc);

    std::size_t GetCount() const { return m_frames.size(); }
    bool Contains(const CFrameWnd* frame) const;

    // Lets the document prepare each frame's closing and destroys it.
    // The document is kept from closing itself while its frames go (so
    // every frame is destroyed and the document is never used after it was
    // deleted); a document left without views then closes as it would have.
    // Answers true.
    bool DestroyAll();

  private:
    CDocument* m_pDocument;
    std::map<const CFrameWnd*, CFrameWnd*> m_frames;
};
