/*
 * Tests how a CFloatDoc lives and dies: which ways of closing delete it, in what order its frames
 * and contents go, and when its automation object is made and released. Documents and frames write
 * their events as text into one shared EventLog, so an order of steps is checked by comparing
 * lists of strings. The fixture replaces the global document hooks for each test and puts them
 * back afterwards. Further tests open documents through templates, destroy frames through a
 * CFrameList and look up the frame that shows a document.
 */
#include "base/float_doc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "base/child_frame_lookup.h"
#include "platform/com/unknown.h"
#include "tests/platform/doc_test_objects.h"

using namespace doctest_objects;

namespace {

// An automation object that counts its references; never deletes itself.
struct CountingObject : IUnknown {
    long refs = 1;  // the reference creation hands out
    int releases = 0;
    // COM asks for the out pointer to be nulled when an interface is refused, so a caller never
    // keeps a stale one.
    HRESULT QueryInterface(const IID&, void** ppv) override {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    unsigned long AddRef() override { return static_cast<unsigned long>(++refs); }
    // Releases are counted apart from refs, so a test can tell one release from two even after a
    // client has added a reference. Since nothing is deleted, the object can live on the stack and
    // be read after its last release.
    unsigned long Release() override {
        ++releases;
        return static_cast<unsigned long>(--refs);
    }
};

// Logs its own events under its name. The log is only borrowed and must outlive the document,
// because the destructor still writes to it.
class TestDoc : public CFloatDoc {
  public:
    TestDoc(EventLog* log, std::string name, bool hidden = false, unsigned barId = 0)
        : CFloatDoc(hidden), m_log(log), m_name(std::move(name)), m_barId(barId) {}
    // Runs before the base class destructor, so whatever closing CFloatDoc does during destruction
    // is logged after this entry.
    ~TestDoc() override { m_log->Add(m_name + ":deleted"); }
    void DeleteContents() override { m_log->Add(m_name + ":delete-contents"); }
    void PreCloseFrame(CFrameWnd*) override { m_log->Add(m_name + ":pre-close"); }
    // A bar id of 0 means there is no control bar to hide when the document closes.
    unsigned GetDockBarId() override { return m_barId; }

  private:
    EventLog* m_log;
    std::string m_name;
    unsigned m_barId;
};

// A document that makes its own kind of automation object.
class OwnObjectDoc : public CFloatDoc {
  public:
    explicit OwnObjectDoc(CountingObject* object) : m_object(object) {}
    int creations = 0;
    void CreateAutomationObject() override {
        // The guard keeps an object that is already there, so a repeated call neither counts a
        // second creation nor replaces the pointer.
        if (PeekAutomationObject()) return;
        ++creations;
        // Hands over the reference the object was created with. The document gives it back when
        // destroyed, so the test expects exactly one release and no AddRef here.
        SetAutomationObject(m_object);
    }

  private:
    CountingObject* m_object;
};

class FloatDocTest : public ::testing::Test {
  protected:
    // The old hooks are copied before the body resets them, so each test starts without a factory
    // or a docking hook and sees just the control bar recorder.
    FloatDocTest() : m_savedHooks(GetFloatDocHooks()) {
        GetFloatDocHooks() = FloatDocHooks{};
        GetFloatDocHooks().hideControlBar = [this](unsigned id) { hiddenBars.push_back(id); };
    }
    // The recorder captures this, so it has to be out of the global hooks before the fixture's
    // members are destroyed.
    ~FloatDocTest() override { GetFloatDocHooks() = m_savedHooks; }

    EventLog log;
    HookScope docHooks;
    std::vector<unsigned> hiddenBars;

  private:
    FloatDocHooks m_savedHooks;
};

TEST_F(FloatDocTest, SerialNumbersFollowEachOther) {
    // Asking for the next number does not use it up: the first document still gets it, and after
    // two documents it stands at next + 2.
    const std::int32_t next = CFloatDoc::NextSerialNumber();
    TestDoc a(&log, "a"), b(&log, "b");
    // These documents are on the stack, so closing them must never run delete on them. The same
    // setting serves the other stack documents in these tests.
    a.m_bAutoDelete = b.m_bAutoDelete = false;
    EXPECT_EQ(a.GetSerialNumber(), next);
    EXPECT_EQ(b.GetSerialNumber(), a.GetSerialNumber() + 1);
    EXPECT_EQ(CFloatDoc::NextSerialNumber(), next + 2);
}

TEST_F(FloatDocTest, ViewParametersAndTypeCode) {
    TestDoc doc(&log, "doc");
    doc.m_bAutoDelete = false;
    const float defaults[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(doc.GetViewParameter(i), defaults[i]);
    // An index outside 0 to 3 answers 0.0f instead of reading past the four values.
    EXPECT_EQ(doc.GetViewParameter(-1), 0.0f);
    EXPECT_EQ(doc.GetViewParameter(4), 0.0f);
    RecordingView view("v");
    doc.AddView(&view);
    doc.SetViewParameters(-1.5f, 2.0f, 3.0f, 4.5f);
    EXPECT_EQ(doc.GetViewParameter(0), -1.5f);
    EXPECT_EQ(doc.GetViewParameter(3), 4.5f);
    // One call sets all four values but updates the view once. The null sender means that no view
    // is left out as the origin of the change.
    ASSERT_EQ(view.updates.size(), 1u);
    EXPECT_EQ(view.updates[0].hint, 1);
    EXPECT_EQ(view.updates[0].sender, nullptr);
    // The view is a local and must be off the document's list before it goes away. Auto-delete is
    // off, so losing the last view does not delete the document used below.
    doc.RemoveView(&view);

    EXPECT_EQ(doc.GetTypeCode(), CFloatDoc::kTypeUnset);
    doc.SetTypeCode(CFloatDoc::kTypeModel);
    EXPECT_EQ(doc.GetTypeCode(), 1);
}

TEST_F(FloatDocTest, HiddenDocumentIgnoresFrameworkClose) {
    CountingObject object;
    GetFloatDocHooks().createDocumentAutomationObject = [&](CFloatDoc&) -> IUnknown* {
        return &object;
    };
    CChidDocTemplate t(130, nullptr);
    // The bar id is nonzero on purpose: an empty hiddenBars then shows that the close was ignored,
    // not that there was no bar to hide.
    auto* doc = new TestDoc(&log, "hidden", true, 59396);
    t.AddDocument(doc);
    ASSERT_EQ(doc->GetAutomationObject(), &object);
    doc->OnCloseDocument();
    EXPECT_FALSE(doc->IsClosed());
    EXPECT_EQ(doc->GetDocTemplate(), &t);
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(hiddenBars.empty());
    // Closing through the template is ignored as well, so the hidden document is still valid here
    // and the test has to delete it itself.
    t.CloseAllDocuments(false);
    EXPECT_TRUE(log.events.empty());

    // Deleting it releases the automation object and touches no frame.
    delete doc;
    EXPECT_EQ(log.events, std::vector<std::string>{"hidden:deleted"});
    EXPECT_EQ(object.releases, 1);
    // The destructor also takes the document off its template, which would otherwise keep a
    // dangling pointer.
    EXPECT_EQ(t.GetDocumentCount(), 0u);
    EXPECT_TRUE(hiddenBars.empty());
}

TEST_F(FloatDocTest, CloseWithoutDeleteKeepsTheObject) {
    CChidDocTemplate t(130, nullptr);
    auto* doc = new TestDoc(&log, "doc", false, 59396);
    t.AddDocument(doc);
    auto* frame = new FakeFrame("frame", &log);
    frame->AddView(doc, "v");
    doc->CloseWithoutDelete();
    EXPECT_TRUE(doc->IsClosed());
    // Deletion is held back for this one call only; the flag reads true again afterwards.
    EXPECT_TRUE(doc->m_bAutoDelete);
    EXPECT_EQ(doc->GetDocTemplate(), nullptr);
    EXPECT_TRUE(doc->GetViews().empty());
    // The frame is told and destroyed while the contents still exist, and the contents go last, so
    // views never outlive the data they show.
    EXPECT_EQ(log.events, (std::vector<std::string>{"doc:pre-close", "frame:destroy",
                                                    "frame:deleted", "doc:delete-contents"}));
    EXPECT_EQ(hiddenBars, std::vector<unsigned>{59396});

    // Destroying a closed document does not close it again.
    log.events.clear();
    // The document is already closed, so just its own entry appears and the bar is not hidden a
    // second time.
    delete doc;
    EXPECT_EQ(log.events, std::vector<std::string>{"doc:deleted"});
    EXPECT_EQ(hiddenBars.size(), 1u);
}

TEST_F(FloatDocTest, CloseSilentlyDeletesAutoDeleteDocument) {
    CChidDocTemplate t(130, nullptr);
    auto* doc = new TestDoc(&log, "doc");
    t.AddDocument(doc);
    // The document is on the heap with auto-delete on, so the pointer is dead after this call and
    // the checks use only the log and the template.
    doc->CloseSilently();
    EXPECT_EQ(log.events, (std::vector<std::string>{"doc:delete-contents", "doc:deleted"}));
    EXPECT_EQ(t.GetDocumentCount(), 0u);
    EXPECT_TRUE(hiddenBars.empty());  // bar id 0: none to hide
}

TEST_F(FloatDocTest, LastFrameClosedDeletesDocumentOnce) {
    CChidDocTemplate t(130, nullptr);
    auto* doc = new TestDoc(&log, "doc");
    t.AddDocument(doc);
    auto* frame = new FakeFrame("frame", &log);
    frame->AddView(doc, "v");
    // Destroying the frame takes away the last view, which closes the document, which then deletes
    // itself. The counts of 1 below make sure this chain does not clear or delete it twice.
    frame->DestroyWindow();  // the window closes from outside
    EXPECT_EQ(log.Count("doc:deleted"), 1);
    EXPECT_EQ(log.Count("doc:delete-contents"), 1);
    EXPECT_EQ(t.GetDocumentCount(), 0u);
}

TEST_F(FloatDocTest, DestroyingAnOpenDocumentClosesItWithoutDeletingAgain) {
    CountingObject object;
    GetFloatDocHooks().createDocumentAutomationObject = [&](CFloatDoc&) -> IUnknown* {
        return &object;
    };
    CChidDocTemplate t(130, nullptr);
    {
        // Auto-delete stays on: the close run by the destructor must not
        // delete the object a second time (the sanitizer build would see it).
        TestDoc doc(&log, "doc", false, 59396);
        t.AddDocument(&doc);
        auto* frame = new FakeFrame("frame", &log);
        frame->AddView(&doc, "v");
        // Makes the object now, as it is created on demand; without this call there would be
        // nothing for the destructor to release.
        doc.GetAutomationObject();
    }
    // The derived destructor logs first, and the base class then closes the frame. By that time
    // the overrides of TestDoc no longer apply, so neither pre-close nor delete-contents is
    // logged.
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"doc:deleted", "frame:destroy", "frame:deleted"}));
    EXPECT_EQ(t.GetDocumentCount(), 0u);
    EXPECT_EQ(object.releases, 1);
    EXPECT_EQ(hiddenBars, std::vector<unsigned>{});  // the bar id is the derived class's
}

TEST_F(FloatDocTest, AutomationObjectCreatedLazilyAndReleasedOnce) {
    CountingObject object;
    int creations = 0;
    GetFloatDocHooks().createDocumentAutomationObject = [&](CFloatDoc&) -> IUnknown* {
        ++creations;
        return &object;
    };
    {
        TestDoc doc(&log, "doc");
        doc.m_bAutoDelete = false;
        // Peeking reports the object without creating one, so the factory has not run yet.
        EXPECT_EQ(doc.PeekAutomationObject(), nullptr);
        EXPECT_EQ(creations, 0);
        EXPECT_EQ(doc.GetAutomationObject(), &object);
        EXPECT_EQ(doc.GetAutomationObject(), &object);
        EXPECT_EQ(creations, 1);
        // The count goes from 1 to 2 here and back to 1 at the first release below. The second
        // release finds no object and must leave the client's reference alone.
        object.AddRef();  // a client keeps it
        doc.ReleaseAutomationObject();
        doc.ReleaseAutomationObject();
        EXPECT_EQ(object.releases, 1);
        EXPECT_EQ(object.refs, 1);  // the client's reference lives on
        EXPECT_EQ(doc.PeekAutomationObject(), nullptr);
    }
    EXPECT_EQ(object.releases, 1);  // destruction releases nothing more
}

TEST_F(FloatDocTest, NoAutomationObjectWithoutFactory) {
    TestDoc doc(&log, "doc");
    doc.m_bAutoDelete = false;
    // The fixture cleared the hooks, so there is no factory. The document then answers null, and
    // releasing an object that was never made must do nothing.
    EXPECT_EQ(doc.GetAutomationObject(), nullptr);
    doc.ReleaseAutomationObject();
}

TEST_F(FloatDocTest, DerivedDocumentMakesItsOwnObject) {
    CountingObject object;
    {
        OwnObjectDoc doc(&object);
        doc.m_bAutoDelete = false;
        EXPECT_EQ(doc.GetAutomationObject(), &object);
        EXPECT_EQ(doc.GetAutomationObject(), &object);
        EXPECT_EQ(doc.creations, 1);
    }
    // The document's destructor gives back the object even though it was made by the derived class
    // and not by the hook.
    EXPECT_EQ(object.releases, 1);
}

TEST_F(FloatDocTest, ChildTemplateAddsToRecentFilesOnlyWhenVisible) {
    struct Row {
        const char* name;
        bool visible;
        std::size_t recent;
    };
    const Row rows[] = {{"visible", true, 1}, {"invisible", false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        docHooks.recentFiles.clear();
        log.events.clear();
        // Each row gets a new template whose two callbacks make the document and its frame, so
        // nothing opened for the visible row can affect the invisible one.
        CChidDocTemplate t(
            130, [this] { return std::make_unique<TestDoc>(&log, "doc"); },
            [this](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
                auto* frame = new FakeFrame("frame", &log);
                frame->AddView(doc, "v");
                return frame;
            });
        // An empty file loads as an empty document.
        const std::string path = ::testing::TempDir() + "float_doc_empty.tdoc";
        { std::ofstream(path, std::ios::trunc); }
        CDocument* doc = t.OpenDocumentFile(path, row.visible);
        ASSERT_NE(doc, nullptr);
        // An invisible open leaves the recent file list alone, while its frame is still created
        // and gets its initial update, marked as hidden.
        EXPECT_EQ(docHooks.recentFiles.size(), row.recent);
        EXPECT_EQ(log.Count(std::string("frame:made-visible:") + (row.visible ? "1" : "0")), 1);
        EXPECT_EQ(
            log.Count(std::string("frame:initial-update:") + (row.visible ? "visible" : "hidden")),
            1);
        t.CloseAllDocuments(false);
        EXPECT_EQ(log.Count("doc:deleted"), 1);
        std::remove(path.c_str());
    }
}

TEST_F(FloatDocTest, DockingTemplateStacksFrameBeforeItsUpdate) {
    // Just logs the call, so that its place among the other events can be checked.
    GetFloatDocHooks().addFrameToDockingWindow = [this](CFrameWnd*) { log.Add("dock:add"); };
    CDockingTemplate t(
        129, [this] { return std::make_unique<TestDoc>(&log, "problem"); },
        [this](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
            auto* frame = new FakeFrame("dockframe", &log);
            frame->AddView(doc, "tree");
            return frame;
        });
    CDocument* doc = t.OpenDocumentFile("");
    ASSERT_NE(doc, nullptr);
    // The order is what counts: the frame has to be in the docking window before its initial
    // update runs.
    EXPECT_EQ(log.events, (std::vector<std::string>{"problem:delete-contents", "dock:add",
                                                    "dockframe:initial-update:visible"}));
    t.CloseAllDocuments(false);
    EXPECT_EQ(log.Count("problem:deleted"), 1);
}

TEST_F(FloatDocTest, FrameListDestroysEveryFrameOnce) {
    CChidDocTemplate t(130, nullptr);
    auto* doc = new TestDoc(&log, "doc");
    t.AddDocument(doc);
    auto* f1 = new FakeFrame("f1", &log);
    f1->AddView(doc, "a");
    f1->AddView(doc, "b");
    auto* f2 = new FakeFrame("f2", &log);
    f2->AddView(doc, "c");
    RecordingView loose("loose");
    // There are four views but only two frames: "a" and "b" share f1, and this one has no frame.
    // The list must therefore hold 2 entries, or f1 would be destroyed twice.
    doc->AddView(&loose);

    CFrameList frames(doc);
    EXPECT_EQ(frames.GetCount(), 2u);
    EXPECT_TRUE(frames.Contains(f1));
    EXPECT_TRUE(frames.Contains(f2));
    EXPECT_TRUE(frames.DestroyAll());
    // Called once for each frame, not once for each view, although f1 holds two of them.
    EXPECT_EQ(log.Count("doc:pre-close"), 2);
    EXPECT_EQ(log.Count("f1:deleted"), 1);
    EXPECT_EQ(log.Count("f2:deleted"), 1);
    // The frameless view keeps the document open.
    EXPECT_EQ(log.Count("doc:deleted"), 0);
    EXPECT_EQ(doc->GetViews().size(), 1u);
    doc->RemoveView(&loose);  // last view: the document closes
    EXPECT_EQ(log.Count("doc:deleted"), 1);
}

TEST_F(FloatDocTest, FrameListClosesDocumentLeftWithoutViews) {
    CChidDocTemplate t(130, nullptr);
    auto* doc = new TestDoc(&log, "doc");
    t.AddDocument(doc);
    auto* f1 = new FakeFrame("f1", &log);
    f1->AddView(doc, "a");
    auto* f2 = new FakeFrame("f2", &log);
    f2->AddView(doc, "b");
    CFrameList frames(doc);
    // Unlike the test before, no frameless view is left, so destroying the second frame also
    // deletes the document while DestroyAll is still at work.
    EXPECT_TRUE(frames.DestroyAll());
    EXPECT_EQ(log.Count("f1:deleted") + log.Count("f2:deleted"), 2);
    EXPECT_EQ(log.Count("doc:deleted"), 1);
    EXPECT_EQ(log.events.back(), "doc:deleted");
    // The document and both frames are gone by now, so a second call must succeed without using
    // any of the old pointers.
    EXPECT_TRUE(frames.DestroyAll());  // nothing left to touch
}

TEST_F(FloatDocTest, ActivateFirstView) {
    TestDoc doc(&log, "doc");
    doc.m_bAutoDelete = false;
    EXPECT_FALSE(doc.ActivateFirstView());
    RecordingView loose("loose");
    doc.AddView(&loose);
    // A view alone is not enough: without a frame around it there is nothing to activate, so the
    // answer is the same as for no views.
    EXPECT_FALSE(doc.ActivateFirstView());
    doc.RemoveView(&loose);
    auto* frame = new FakeFrame("frame", &log);
    RecordingView* v = frame->AddView(&doc, "v");
    EXPECT_TRUE(doc.ActivateFirstView());
    EXPECT_EQ(frame->activeView, v);
    EXPECT_EQ(log.Count("frame:activate"), 1);
    // Destroys the heap frame while the stack document it shows still exists.
    doc.CloseWithoutDelete();
    EXPECT_EQ(log.Count("frame:deleted"), 1);
}

// The frame of a document among the main window's children: the active one
// is looked at first, a frame showing another document never answers, and
// only the activating call activates.
TEST_F(FloatDocTest, FindChildFrameLooksFromTheActiveFrameOn) {
    TestDoc first(&log, "first"), second(&log, "second"), absent(&log, "absent");
    for (TestDoc* doc : {&first, &second, &absent}) doc->m_bAutoDelete = false;
    auto* a = new FakeFrame("a", &log);
    auto* b = new FakeFrame("b", &log);
    auto* c = new FakeFrame("c", &log);
    // Both a and c show the first document, so the rows can tell from the order alone which of the
    // two is found.
    a->SetActiveView(a->AddView(&first, "a1"));
    b->SetActiveView(b->AddView(&second, "b1"));
    c->SetActiveView(c->AddView(&first, "c1"));
    std::vector<CFrameWnd*> order;
    // The hook reads the local order by reference, so assigning a row's list is enough to change
    // what the next lookup sees.
    ChildFramesHook() = [&] { return order; };
    struct Row {
        const char* name;
        std::vector<CFrameWnd*> order;
        TestDoc* doc;
        bool activate;
        CFrameWnd* expected;
    } rows[] = {
        {"the active frame shows it", {c, a, b}, &first, false, c},
        {"a later frame shows it", {b, a, c}, &first, true, a},
        {"the other document's frame", {a, c, b}, &second, true, b},
        {"no frame shows it", {a, b, c}, &absent, true, nullptr},
        {"no frames at all", {}, &first, true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        order = row.order;
        // The log is not cleared between rows, so activations are measured as a difference: 1 when
        // a frame is found and activation was asked for, otherwise 0.
        const int before = log.Count("a:activate") + log.Count("b:activate") + log.Count("c:activate");
        EXPECT_EQ(FindChildFrame(*row.doc, row.activate), row.expected);
        const int after = log.Count("a:activate") + log.Count("b:activate") + log.Count("c:activate");
        EXPECT_EQ(after - before, row.activate && row.expected != nullptr ? 1 : 0);
        // Choosing between a and b is enough here, since the one row that expects c does not
        // activate.
        if (row.activate && row.expected != nullptr)
            EXPECT_EQ(log.events.back(), (row.expected == a ? "a" : "b") + std::string(":activate"));
    }
    // Without the main window's list nothing is found.
    ChildFramesHook() = nullptr;
    EXPECT_EQ(FindChildFrame(first, true), nullptr);
    // Closing destroys the frames of the first two documents while those documents are still
    // alive; the third has no frame and is closed the same way.
    for (TestDoc* doc : {&first, &second, &absent}) doc->CloseWithoutDelete();
}

}  // namespace
