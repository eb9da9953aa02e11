// The documents collections and the document objects as a client drives
// them: items by position and by name, Open of an open file, Add, a walk
// that Count leaves alone, Close by the user-control flag; and how long a
// document object lives: after the user closed its document, after its own
// Close, when it was never saved, made by the creatable class, aggregated,
// and when its last client lets go.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "automation/automation_errors.h"
#include "platform/com/bstr.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/command_ids.h"
#include "platform/doc_template.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "platform/win/wnd.h"
#include "problem/problem_doc.h"
#include "tests/app/automation_program.h"

namespace {

using test_support::AutomationProgram;
using test_support::Call;
using test_support::Get;
using test_support::Invoke;
using test_support::MemberResult;
using test_support::Put;
using test_support::ScriptResult;

class DocumentsAutomation : public AutomationProgram {
  protected:
    // The problem document of an object.
    CProblemDoc* ProblemOf(IDispatch* object) {
        for (CDocument* doc : program.GetProblemTemplate()->GetDocuments()) {
            auto* problem = dynamic_cast<CProblemDoc*>(doc);
            if (problem != nullptr &&
                Identity(object) ==
                    ComPtr<IUnknown>(problem->PeekAutomationObject()).As<IUnknown>().Get())
                return problem;
        }
        return nullptr;
    }
    std::size_t OpenProblems() const { return program.GetProblemTemplate()->GetDocumentCount(); }
    // The main window at 1600 x 1000 on the screen, shown.
    void ShowMainWindowAt1600x1000() {
        const ComPtr<IDispatch> mainWindow = Object(App(), "MainWindow");
        EXPECT_EQ(Put(mainWindow.Get(), "WindowState", Variant(std::int32_t{2})), S_OK);
        EXPECT_EQ(Put(mainWindow.Get(), "Left", Variant(std::int32_t{0})), S_OK);
        EXPECT_EQ(Put(mainWindow.Get(), "Top", Variant(std::int32_t{0})), S_OK);
        EXPECT_EQ(Put(mainWindow.Get(), "Width", Variant(std::int32_t{1600})), S_OK);
        EXPECT_EQ(Put(mainWindow.Get(), "Height", Variant(std::int32_t{1000})), S_OK);
        EXPECT_EQ(Put(mainWindow.Get(), "Visible", Variant(true)), S_OK);
        WinApp::PumpUntilIdle();
    }
};

TEST_F(DocumentsAutomation, ItemsByPositionAndByName) {
    // A problem titled Coil.pbm, and another.
    const std::string plate = CopyOf("parallel_plate", "coil");
    const std::string coil = files.File("coil/Coil.pbm");
    std::filesystem::rename(plate, coil);
    ComPtr<IDispatch> first = Open("Problems", coil);
    const std::string coaxial = CopyOf("coaxial");
    ComPtr<IDispatch> second = Open("Problems", coaxial);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Utf8FromBstr(Get(first.Get(), "Name").bstrVal), "Coil.pbm");

    ComPtr<IDispatch> problems = Object(App(), "Problems");
    EXPECT_EQ(Get(problems.Get(), "Count").lVal, 2);
    struct Row {
        const char* name;
        Variant index;
        HRESULT result;         // the member's own code
        IDispatch* found;       // null: nothing handed out
        std::uint32_t errorId;  // error information set (0: none)
        std::vector<std::string> said = {};  // what the error's text names
    };
    const auto check = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        ErrorDetails stale;
        TakeErrorDetails(&stale);
        ScriptResult result;
        Invoke(result, problems.Get(), "Item", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {row.index});
        const HRESULT code = result.hr == DISP_E_EXCEPTION ? result.info.scode : result.hr;
        EXPECT_EQ(code, row.result);
        if (row.found != nullptr) {
            ASSERT_EQ(result.value.vt, VT_DISPATCH);
            EXPECT_EQ(Identity(result.value.pdispVal), Identity(row.found)) << "one object";
        } else {
            EXPECT_TRUE(result.value.vt == VT_EMPTY ||
                        (result.value.vt == VT_DISPATCH && result.value.pdispVal == nullptr));
        }
        // An error text comes with the help file and its context; S_FALSE
        // leaves the thread's error information set.
        ErrorDetails details;
        const bool recorded = result.hr == DISP_E_EXCEPTION ? result.info.bstrDescription != nullptr
                                                            : TakeErrorDetails(&details);
        EXPECT_EQ(recorded, row.errorId != 0);
        if (row.errorId != 0 && result.hr == DISP_E_EXCEPTION) {
            EXPECT_EQ(result.info.dwHelpContext, 0x30000u + row.errorId);
            EXPECT_NE(Utf8FromBstr(result.info.bstrHelpFile).find("object_model.htm"),
                      std::string::npos);
            EXPECT_EQ(Utf8FromBstr(result.info.bstrSource), "Calvora.Application");
            const std::string text = Utf8FromBstr(result.info.bstrDescription);
            for (const std::string& part : row.said)
                EXPECT_NE(text.find(part), std::string::npos) << text << " names " << part;
        } else if (row.errorId != 0) {
            EXPECT_EQ(details.helpContext, 0x30000u + row.errorId);
            EXPECT_EQ(details.guid, Corvane::Documents::kIid);
        }
    };
    const Row rows[] = {
        {"position 1", Variant(std::int32_t{1}), S_OK, first.Get(), 0},
        {"position 2 as text", Variant("2"), S_OK, second.Get(), 0},
        {"an empty index", Variant(""), CustomErrorResult(10000), nullptr, 10000},
        {"nothing at all", Variant(), CustomErrorResult(10000), nullptr, 10000},
        {"position 0", Variant(std::int32_t{0}), S_FALSE, nullptr, 10001},
        {"one past the end", Variant(std::int32_t{3}), S_FALSE, nullptr, 10001},
        {"the name without its extension", Variant("coil"), S_OK, first.Get(), 0},
        {"the full name in capitals", Variant("COIL.PBM"), S_OK, first.Get(), 0},
        {"a part of the extension", Variant("coil.pb"), S_FALSE, nullptr, 0},
        {"the full path", Variant(coil), S_OK, first.Get(), 0},
        {"the path spelt another way", Variant(files.File("coaxial/../coil/./Coil.pbm")), S_OK,
         first.Get(), 0},
        {"the path of a file not open", Variant(files.File("coil/none.pbm")), S_FALSE, nullptr, 0},
    };
    for (const Row& row : rows) check(row);

    // A second problem named coaxial, from another folder: the name no
    // longer tells which is meant and is refused in words naming both
    // files; the path still finds each.
    const std::string other = CopyOf("coaxial", "other");
    ComPtr<IDispatch> third = Open("Problems", other);
    ASSERT_TRUE(third);
    const Row shared[] = {
        {"a name two documents share",
         Variant("coaxial"),
         CustomErrorResult(10051),
         nullptr,
         10051,
         {"\"coaxial\"", coaxial, other}},
        {"a file name two documents share",
         Variant("COAXIAL.PBM"),
         CustomErrorResult(10051),
         nullptr,
         10051,
         {coaxial, other}},
        {"the path of the one", Variant(coaxial), S_OK, second.Get(), 0},
        {"the path of the other", Variant(other), S_OK, third.Get(), 0},
        {"a name only one has", Variant("coil"), S_OK, first.Get(), 0},
    };
    for (const Row& row : shared) check(row);

    // Opening a file that is open hands out the same object again.
    ComPtr<IDispatch> again = Open("Problems", coil);
    EXPECT_EQ(Identity(again.Get()), Identity(first.Get()));
    EXPECT_EQ(OpenProblems(), 3u);
    // The object of a document is one object whichever way it is reached.
    ComPtr<IDispatch> active = Object(App(), "ActiveProblem");
    EXPECT_TRUE(Identity(active.Get()) == Identity(first.Get()) ||
                Identity(active.Get()) == Identity(second.Get()) ||
                Identity(active.Get()) == Identity(third.Get()));
}

// Open of a path with no file opens nothing, in every collection: no new,
// empty document stands in for the file the client asked for.
TEST_F(DocumentsAutomation, OpenOfAMissingFileGivesNothing) {
    const std::string missing = files.File("nowhere/absent");
    for (const char* collection : {"Problems", "Models", "Circuits"}) {
        SCOPED_TRACE(collection);
        ComPtr<IDispatch> documents = Object(App(), collection);
        ASSERT_TRUE(documents);
        const std::size_t before = OpenProblems();
        ScriptResult result;
        Invoke(result, documents.Get(), "Open", DISPATCH_METHOD, {Variant(missing)});
        EXPECT_EQ(result.hr, S_FALSE);
        EXPECT_TRUE(result.value.vt != VT_DISPATCH || result.value.pdispVal == nullptr);
        EXPECT_EQ(Get(documents.Get(), "Count").lVal, 0);
        EXPECT_EQ(OpenProblems(), before);
        ErrorDetails details;
        ASSERT_TRUE(TakeErrorDetails(&details));
        EXPECT_NE(details.description.find("absent"), std::string::npos) << details.description;
        EXPECT_EQ(details.helpContext, 0x30000u + Automation::kIdsNoSuchFile);
    }
}

TEST_F(DocumentsAutomation, AddMakesAnUntitledProblemAndCountLeavesAWalkAlone) {
    Open("Problems", CopyOf("parallel_plate"));
    ComPtr<IDispatch> problems = Object(App(), "Problems");
    ComPtr<IDispatch> added = Object(problems.Get(), "Add");
    ASSERT_TRUE(added);
    EXPECT_EQ(Utf8FromBstr(Get(added.Get(), "FullName").bstrVal), "");
    EXPECT_EQ(Utf8FromBstr(Get(added.Get(), "Path").bstrVal), "");
    EXPECT_EQ(Get(added.Get(), "Type").lVal, Corvane::kDocProblems);
    EXPECT_FALSE(Utf8FromBstr(Get(added.Get(), "Name").bstrVal).empty());
    Open("Problems", CopyOf("coaxial"));
    ASSERT_EQ(Get(problems.Get(), "Count").lVal, 3);

    // For Each over the collection, asking its Count at every step.
    Variant enumerator = Get(problems.Get(), "_NewEnum");
    ASSERT_EQ(enumerator.vt, VT_UNKNOWN);
    ComPtr<IEnumVARIANT> walk = ComPtr<IUnknown>(enumerator.punkVal).As<IEnumVARIANT>();
    ASSERT_TRUE(walk);
    std::vector<IUnknown*> seen;
    for (;;) {
        Variant item;
        std::uint32_t fetched = 0;
        if (walk->Next(1, &item, &fetched) != S_OK) break;
        ASSERT_EQ(item.vt, VT_DISPATCH);
        seen.push_back(Identity(item.pdispVal));
        EXPECT_EQ(Get(problems.Get(), "Count").lVal, 3);
        Variant itemTwo = Get(problems.Get(), "Item", {Variant(std::int32_t{2})});
        EXPECT_EQ(itemTwo.vt, VT_DISPATCH);
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_EQ(seen[1], Identity(added.Get()));
}

TEST_F(DocumentsAutomation, CloseSavesForTheUserAndDiscardsForAClient) {
    struct Row {
        const char* name;
        bool userControl;
        std::int32_t precisionAfterReopen;
    };
    const Row rows[] = {
        {"the user controls the program: saved", true, 2},
        {"a client controls it: discarded", false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = CopyOf("parallel_plate", row.userControl ? "user" : "client");
        ComPtr<IDispatch> problem = Open("Problems", path);
        ASSERT_EQ(Put(problem.Get(), "Precision", Variant(std::int32_t{2})), S_OK);
        EXPECT_EQ(Get(problem.Get(), "Saved").boolVal, VARIANT_FALSE);
        ASSERT_EQ(Put(App(), "UserControl", Variant(row.userControl)), S_OK);
        ComPtr<IDispatch> problems = Object(App(), "Problems");
        EXPECT_EQ(test_support::Call(problems.Get(), "Close"), S_OK);
        EXPECT_EQ(OpenProblems(), 0u);
        EXPECT_EQ(MemberResult(problem.Get(), "Name", DISPATCH_PROPERTYGET), RPC_E_DISCONNECTED)
            << "closed through automation: disconnected";
        ComPtr<IDispatch> reopened = Open("Problems", path);
        EXPECT_EQ(Get(reopened.Get(), "Precision").lVal, row.precisionAfterReopen);
        EXPECT_EQ(test_support::Call(problems.Get(), "Close"), S_OK);
    }
    EXPECT_TRUE(asked.empty()) << asked.front();

    // A modified problem that was never saved cannot be saved: it stays.
    ComPtr<IDispatch> problems = Object(App(), "Problems");
    ComPtr<IDispatch> untitled = Object(problems.Get(), "Add");
    ASSERT_EQ(Put(untitled.Get(), "Frequency", Variant(70.0)), S_OK);
    ASSERT_EQ(Put(App(), "UserControl", Variant(true)), S_OK);
    EXPECT_EQ(test_support::Call(problems.Get(), "Close"), S_OK);
    EXPECT_EQ(OpenProblems(), 1u);
    EXPECT_EQ(Get(untitled.Get(), "Frequency").dblVal, 70.0);
}

TEST_F(DocumentsAutomation, AnObjectOutlivesItsDocument) {
    ComPtr<IDispatch> problem = Open("Problems", CopyOf("parallel_plate"));
    CProblemDoc* doc = ProblemOf(problem.Get());
    ASSERT_NE(doc, nullptr);
    // The user closes the problem (File > Close of its window).
    doc->OnDocumentCommand(ID_FILE_CLOSE, nullptr);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(OpenProblems(), 0u);
    struct Row {
        const char* name;
        std::uint16_t flags;
        std::vector<Variant> args;
        HRESULT result;
    };
    const Row rows[] = {
        {"Name", DISPATCH_PROPERTYGET, {}, static_cast<HRESULT>(0x80042730)},
        {"Saved", DISPATCH_PROPERTYGET, {}, static_cast<HRESULT>(0x80042730)},
        {"Save", DISPATCH_METHOD, {}, static_cast<HRESULT>(0x80042730)},
        {"Frequency", DISPATCH_PROPERTYGET, {}, static_cast<HRESULT>(0x80042730)},
        {"Solved", DISPATCH_PROPERTYGET, {}, static_cast<HRESULT>(0x80042730)},
        {"Type", DISPATCH_PROPERTYGET, {}, S_OK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MemberResult(problem.Get(), row.name, row.flags, row.args), row.result);
    }
    EXPECT_EQ(Get(problem.Get(), "Type").lVal, 10);
    // Through the table of functions the same.
    ComPtr<Corvane::IProblem> early = problem.As<Corvane::IProblem>();
    BSTR name = nullptr;
    EXPECT_EQ(early->get_Name(&name), static_cast<HRESULT>(0x80042730));
    EXPECT_EQ(name, nullptr);
}

TEST_F(DocumentsAutomation, SavingAndClosingNeverLoseAnEdit) {
    ComPtr<IDispatch> problems = Object(App(), "Problems");
    ComPtr<IDispatch> untitled = Object(problems.Get(), "Add");
    ASSERT_EQ(Put(untitled.Get(), "Frequency", Variant(70.0)), S_OK);
    // Save of a problem never saved: nowhere to save it.
    EXPECT_EQ(MemberResult(untitled.Get(), "Save", DISPATCH_METHOD), STG_E_CANTSAVE);
    // Close saving it (any value other than 0) without a name: refused, and
    // the problem stays open with its change.
    for (const Variant& save : {Variant(std::int16_t{-1}), Variant(std::int32_t{1})}) {
        EXPECT_EQ(MemberResult(untitled.Get(), "Close", DISPATCH_METHOD, {save, Variant("")}),
                  STG_E_CANTSAVE);
        EXPECT_EQ(OpenProblems(), 1u);
        EXPECT_EQ(Get(untitled.Get(), "Frequency").dblVal, 70.0);
    }
    // Its last client letting go does not close it either.
    untitled = nullptr;
    problems = nullptr;
    WinApp::PumpUntilIdle();
    EXPECT_EQ(OpenProblems(), 1u);

    // SaveAs gives it a file; Close with a name saves a copy there and
    // closes it.
    problems = Object(App(), "Problems");
    untitled = Object(problems.Get(), "Item", {Variant(std::int32_t{1})});
    const std::string saved = files.File("saved.pbm");
    const std::string copy = files.File("copy.pbm");
    ASSERT_EQ(test_support::Call(untitled.Get(), "SaveAs", {Variant(saved)}), S_OK);
    EXPECT_EQ(Utf8FromBstr(Get(untitled.Get(), "FullName").bstrVal), saved);
    EXPECT_EQ(Get(untitled.Get(), "Saved").boolVal, VARIANT_TRUE);
    ASSERT_EQ(Put(untitled.Get(), "Depth", Variant(2.0)), S_OK);
    EXPECT_EQ(test_support::Call(untitled.Get(), "Close", {Variant(true), Variant(copy)}), S_OK);
    EXPECT_EQ(OpenProblems(), 0u);
    EXPECT_TRUE(std::filesystem::exists(copy));
    ComPtr<IDispatch> fromCopy = Open("Problems", copy);
    EXPECT_EQ(Get(fromCopy.Get(), "Depth").dblVal, 2.0);
    ComPtr<IDispatch> original = Open("Problems", saved);
    EXPECT_EQ(Get(original.Get(), "Depth").dblVal, 1.0) << "the copy only";
    // Saved put: -1 marks it unchanged, any other value modified.
    ASSERT_EQ(Put(original.Get(), "Saved", Variant(std::int32_t{1})), S_OK);
    EXPECT_EQ(Get(original.Get(), "Saved").boolVal, VARIANT_FALSE);
    ASSERT_EQ(Put(original.Get(), "Saved", Variant(true)), S_OK);
    EXPECT_EQ(Get(original.Get(), "Saved").boolVal, VARIANT_TRUE);
}

// An outer object that aggregates a Problem object.
class Outer : public IUnknown {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, ppv);
    }
    unsigned long AddRef() override { return ++refs; }
    unsigned long Release() override { return --refs; }
    long refs = 1;
    ComPtr<IUnknown> inner;
};

TEST_F(DocumentsAutomation, CreatedProblemsStartDetachedAndAggregate) {
    void* raw = nullptr;
    ASSERT_EQ(
        CoCreateInstance(Corvane::CLSID_Problem, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, &raw),
        S_OK);
    ComPtr<IDispatch> created = ComPtr<IDispatch>::Adopt(static_cast<IDispatch*>(raw));
    EXPECT_EQ(MemberResult(created.Get(), "Name", DISPATCH_PROPERTYGET),
              static_cast<HRESULT>(0x80042730));
    EXPECT_EQ(MemberResult(created.Get(), "ProblemType", DISPATCH_PROPERTYGET),
              static_cast<HRESULT>(0x80042730));
    EXPECT_EQ(Get(created.Get(), "Type").lVal, 10);
    for (const CLSID& clsid : {Corvane::CLSID_Model, Corvane::CLSID_DataDoc}) {
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, &raw), S_OK);
        ComPtr<IDispatch> object = ComPtr<IDispatch>::Adopt(static_cast<IDispatch*>(raw));
        EXPECT_EQ(MemberResult(object.Get(), "FullName", DISPATCH_PROPERTYGET),
                  static_cast<HRESULT>(0x80042730));
    }

    // Aggregated: the outer object is the identity, the inner one answers
    // the problem's interfaces.
    Outer outer;
    EXPECT_EQ(CoCreateInstance(Corvane::CLSID_Problem, &outer, CLSCTX_LOCAL_SERVER,
                               Corvane::IProblem::kIid, &raw),
              CLASS_E_NOAGGREGATION)
        << "an aggregate is asked for its IUnknown";
    ASSERT_EQ(
        CoCreateInstance(Corvane::CLSID_Problem, &outer, CLSCTX_LOCAL_SERVER, IID_IUnknown, &raw),
        S_OK);
    outer.inner = ComPtr<IUnknown>::Adopt(static_cast<IUnknown*>(raw));
    ComPtr<Corvane::IProblem> problem;
    ASSERT_EQ(
        outer.QueryInterface(Corvane::IProblem::kIid, reinterpret_cast<void**>(problem.Receive())),
        S_OK);
    void* identity = nullptr;
    ASSERT_EQ(problem->QueryInterface(IID_IUnknown, &identity), S_OK);
    EXPECT_EQ(identity, static_cast<void*>(&outer));
    static_cast<IUnknown*>(identity)->Release();
    std::int32_t kind = 0;
    EXPECT_EQ(problem->get_Type(&kind), S_OK);
    EXPECT_EQ(kind, 10);
    problem = nullptr;
    outer.inner = nullptr;
    EXPECT_EQ(outer.refs, 1) << "every reference came back to the outer object";
    // The Application class cannot be aggregated.
    EXPECT_EQ(CoCreateInstance(Corvane::CLSID_Application, &outer, CLSCTX_LOCAL_SERVER,
                               IID_IUnknown, &raw),
              CLASS_E_NOAGGREGATION);
}

TEST_F(DocumentsAutomation, TheDocumentKindsAndTheirCollections) {
    Open("Problems", CopyOf("parallel_plate"));
    // A transient problem's data document belongs to a template the
    // collections do not reach.
    Open("Problems", CopyOf("transient_slab"));
    struct Row {
        const char* name;
        std::int32_t problemKind;
        std::int32_t count;
        HRESULT add;
    };
    const Row rows[] = {
        {"electrostatic data", 0, 1, S_OK},
        {"transient heat data (kind 3)", 3, 0, S_FALSE},
        {"transient magnetic data (kind 7)", 7, 0, S_FALSE},
        {"no such kind", 42, 0, S_FALSE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<IDispatch> docs = Object(App(), "DataDocs", {Variant(row.problemKind)});
        EXPECT_EQ(Get(docs.Get(), "Count").lVal, row.count);
        if (row.add == S_FALSE) {
            ScriptResult added;
            Invoke(added, docs.Get(), "Add", DISPATCH_METHOD);
            EXPECT_EQ(added.hr, S_FALSE);
            EXPECT_FALSE(test_support::TakeErrorText().empty()) << "a text says why";
        }
    }
    // The data document of the electrostatic problem, its kind 2.
    ComPtr<IDispatch> data = Object(Object(App(), "DataDocs", {Variant(std::int32_t{0})}).Get(),
                                    "Item", {Variant(std::int32_t{1})});
    EXPECT_EQ(Get(data.Get(), "Type").lVal, 2);
    // The model: kind 1, and the model window shows it.
    ComPtr<IDispatch> models = Object(App(), "Models");
    EXPECT_EQ(Get(models.Get(), "Count").lVal, 0);
    ComPtr<IDispatch> model = Open("Models", files.File("parallel_plate/parallel_plate.mod"));
    EXPECT_EQ(Get(model.Get(), "Type").lVal, 1);
    ComPtr<IDispatch> windows = Object(model.Get(), "Windows");
    ASSERT_EQ(Get(windows.Get(), "Count").lVal, 1);
    ComPtr<IDispatch> frame = Object(windows.Get(), "Item", {Variant(std::int32_t{1})});
    EXPECT_EQ(Get(frame.Get(), "Type").lVal, Corvane::kWindowModel);
    ComPtr<IDispatch> shown = Object(frame.Get(), "Document");
    EXPECT_EQ(Identity(shown.Get()), Identity(model.Get()));
    // One more window on it.
    ComPtr<IDispatch> another = Object(model.Get(), "NewWindow");
    EXPECT_EQ(Get(another.Get(), "Type").lVal, Corvane::kWindowModel);
    EXPECT_EQ(Get(Object(model.Get(), "Windows").Get(), "Count").lVal, 2);
}

// NewWindow makes at most one list of every document window, however many
// are open, with the main window shown or kept out of sight as a client
// keeps it: each call had listed them about twelve times over (the window
// menu at every activation and creation, the frames kept hidden, the
// check for a shown window, the document's frame), so a client opening
// windows one by one waited for the square of their number. The window
// menu lists the windows when the user opens it.
TEST_F(DocumentsAutomation, NewWindowMakesAtMostOneListOfTheWindows) {
    struct Row {
        const char* name;
        bool mainShown;
    };
    const Row rows[] = {{"main window shown", true}, {"main window hidden", false}};
    CMainFrame* main = program.GetMainFrame();
    ASSERT_NE(main, nullptr);
    constexpr std::int32_t kOpen = 40;
    constexpr std::int32_t kCalls = 8;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        main->ShowWindow(row.mainShown ? SW_SHOW : SW_HIDE);
        ComPtr<IDispatch> model = Object(Object(App(), "Models").Get(), "Add");
        ASSERT_TRUE(model);
        while (Get(Object(model.Get(), "Windows").Get(), "Count").lVal < kOpen)
            ASSERT_TRUE(Object(model.Get(), "NewWindow"));
        WinApp::PumpUntilIdle();
        for (std::int32_t call = 0; call < kCalls; ++call) {
            const std::uint64_t before = MdiChildListsMade();
            ComPtr<IDispatch> window = Object(model.Get(), "NewWindow");
            EXPECT_LE(MdiChildListsMade() - before, 1u) << "call " << call + 1;
            ASSERT_TRUE(window);
            EXPECT_EQ(Get(window.Get(), "Type").lVal, Corvane::kWindowModel);
        }
        EXPECT_EQ(Get(Object(model.Get(), "Windows").Get(), "Count").lVal, kOpen + kCalls);
        EXPECT_EQ(Call(model.Get(), "Close", {Variant(false), Variant("")}), S_OK);
        WinApp::PumpUntilIdle();
    }
    main->ShowWindow(SW_SHOW);
}

// MainWindow.Visible = True on a main window a client hid, with many
// document windows of long titles open: every window is there again, shown
// under its own title, and the window active before is active after. The
// toolkit would activate each document window in turn as it showed them,
// and each activation passes over every window, so the windows are counted
// as they are activated: one activation at most, whatever their number.
std::string CaptionOf(IDispatch* window) {
    const Variant caption = Get(window, "Caption");
    return caption.vt == VT_BSTR ? Utf8FromBstr(caption.bstrVal) : std::string();
}

TEST_F(DocumentsAutomation, ShowingTheMainWindowAgainKeepsEveryWindowAndActivatesOne) {
    CMainFrame* main = program.GetMainFrame();
    ASSERT_NE(main, nullptr);
    ComPtr<IDispatch> mainWindow = Object(App(), "MainWindow");
    ComPtr<IDispatch> model = Object(Object(App(), "Models").Get(), "Add");
    ASSERT_TRUE(model);
    constexpr std::int32_t kOpen = 60;
    while (Get(Object(model.Get(), "Windows").Get(), "Count").lVal < kOpen)
        ASSERT_TRUE(Object(model.Get(), "NewWindow"));
    ComPtr<IDispatch> windows = Object(model.Get(), "Windows");
    std::vector<std::string> titles;
    for (std::int32_t i = 1; i <= kOpen; ++i) {
        std::string title = "Window " + std::to_string(i) + " of a long title ";
        title.resize(256, static_cast<char>('a' + i % 26));
        titles.push_back(title);
        ComPtr<IDispatch> window = Object(windows.Get(), "Item", {Variant(i)});
        ASSERT_EQ(Put(window.Get(), "Caption", Variant(title)), S_OK);
    }
    // Another window than the last made is the active one, as the user
    // leaves it.
    const std::vector<CMDIChildWindow*> children = MdiChildren(main->m_hWndMDIClient);
    ASSERT_EQ(children.size(), static_cast<std::size_t>(kOpen));
    children[6]->MDIActivate();
    WinApp::PumpUntilIdle();
    const std::string activeBefore = CaptionOf(Object(App(), "ActiveWindow").Get());
    ASSERT_EQ(activeBefore, children[6]->GetWindowText());
    ASSERT_NE(activeBefore, CaptionOf(Object(windows.Get(), "Item", {Variant(kOpen)}).Get()));

    ASSERT_EQ(Put(mainWindow.Get(), "Visible", Variant(false)), S_OK);
    WinApp::PumpUntilIdle();
    ASSERT_FALSE(main->IsWindowVisible());
    const std::uint64_t before = MdiActivationsAnnounced();
    ASSERT_EQ(Put(mainWindow.Get(), "Visible", Variant(true)), S_OK);
    WinApp::PumpUntilIdle();
    EXPECT_LE(MdiActivationsAnnounced() - before, 1u);
    EXPECT_TRUE(main->IsWindowVisible());
    EXPECT_TRUE(Get(mainWindow.Get(), "Visible").boolVal);

    ASSERT_EQ(Get(windows.Get(), "Count").lVal, kOpen);
    std::vector<std::string> shown;
    for (std::int32_t i = 1; i <= kOpen; ++i) {
        ComPtr<IDispatch> window = Object(windows.Get(), "Item", {Variant(i)});
        EXPECT_TRUE(Get(window.Get(), "Visible").boolVal) << i;
        shown.push_back(CaptionOf(window.Get()));
    }
    std::vector<std::string> expected = titles;
    std::sort(expected.begin(), expected.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(CaptionOf(Object(App(), "ActiveWindow").Get()), activeBefore);
    EXPECT_EQ(Call(model.Get(), "Close", {Variant(false), Variant("")}), S_OK);
    WinApp::PumpUntilIdle();
}

// The window menu made no list as windows came, went and were renamed; it
// lists them when the user opens it: every shown window in window order
// under its caption, the active one checked, and a choice activates it.
TEST_F(DocumentsAutomation, TheWindowMenuListsTheNewWindowsWhenItOpens) {
    CMainFrame* main = program.GetMainFrame();
    ASSERT_NE(main, nullptr);
    // The program's Window pop-up as the user opens it with the mouse.
    const auto opened = [main]() {
        std::vector<MenuInput::OpenItem> entries;
        CMenu* bar = CMenu::FromHandle(GetMenu(main->m_hWnd));
        int position = 0;
        while (bar != nullptr && position < bar->GetMenuItemCount() &&
               bar->GetMenuString(position, MF_BYPOSITION) != "&Window")
            ++position;
        EXPECT_TRUE(MenuInput::OpenMenuBarEntry(main->m_hWnd, position));
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(MenuInput::IsOpen());
        for (const MenuInput::OpenItem& item : MenuInput::Items())
            if (item.id >= AFX_IDM_FIRST_MDICHILD && item.id < AFX_IDM_FIRST_MDICHILD + 0x100)
                entries.push_back(item);
        return entries;
    };
    const auto closeMenu = [] {
        MenuInput::PressKey(VK_ESCAPE);
        MenuInput::PressKey(VK_ESCAPE);
        WinApp::PumpUntilIdle();
    };
    // What the menu should hold: the shown windows in window order.
    const auto expected = [main] {
        std::vector<std::string> texts;
        for (CMDIChildWindow* child : MdiChildren(main->m_hWndMDIClient))
            if (child->IsWindowVisible())
                texts.push_back("&" + std::to_string(texts.size() + 1) + " " +
                                child->GetWindowText());
        return texts;
    };

    struct Row {
        const char* name;
        bool mainShown;  // while the windows are made
    };
    const Row rows[] = {{"made in sight", true}, {"made out of sight", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        main->ShowWindow(row.mainShown ? SW_SHOW : SW_HIDE);
        ComPtr<IDispatch> model = Object(Object(App(), "Models").Get(), "Add");
        ASSERT_TRUE(model);
        ComPtr<IDispatch> last;
        for (int i = 0; i < 3; ++i) last = Object(model.Get(), "NewWindow");
        ASSERT_TRUE(last);
        // One renamed after it was made.
        EXPECT_EQ(Put(last.Get(), "Caption", Variant("Renamed window")), S_OK);
        main->ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();

        std::vector<MenuInput::OpenItem> entries = opened();
        closeMenu();
        const std::vector<std::string> texts = expected();
        ASSERT_EQ(entries.size(), 4u);
        ASSERT_EQ(texts.size(), 4u);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].text, texts[i]);
            EXPECT_EQ(entries[i].checked, i == 3) << "the last window made is the active one";
        }
        EXPECT_EQ(entries[3].text, "&4 Renamed window");

        // The first entry chosen: that window is the active one, and the
        // menu's check follows it.
        opened();
        EXPECT_TRUE(MenuInput::ClickItem(AFX_IDM_FIRST_MDICHILD));
        WinApp::PumpUntilIdle();
        CMDIChildWindow* active = main->MDIGetActive();
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(MdiChildren(main->m_hWndMDIClient).front(), active);
        entries = opened();
        closeMenu();
        ASSERT_EQ(entries.size(), 4u);
        for (std::size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(entries[i].checked, i == 0) << entries[i].text;

        // A window closed leaves the menu.
        EXPECT_EQ(Call(last.Get(), "Close", {Variant(false), Variant("")}), S_OK);
        WinApp::PumpUntilIdle();
        entries = opened();
        closeMenu();
        EXPECT_EQ(entries.size(), 3u);
        EXPECT_EQ(Call(model.Get(), "Close", {Variant(false), Variant("")}), S_OK);
        WinApp::PumpUntilIdle();
    }
}

// What the process holds in memory now (resident set), in bytes.
std::int64_t ResidentBytes() {
    long pages[2] = {0, 0};
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages[0], &pages[1]) != 2) pages[1] = 0;
        std::fclose(statm);
    }
    return static_cast<std::int64_t>(pages[1]) * sysconf(_SC_PAGESIZE);
}

// Whether two pictures are the same pixel for pixel; `why` says how they
// differ when not.
bool SamePicture(const CSurface& a, const CSurface& b, std::string* why) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        *why = "sizes " + std::to_string(a.Width()) + " x " + std::to_string(a.Height()) + " and " +
               std::to_string(b.Width()) + " x " + std::to_string(b.Height());
        return false;
    }
    int differing = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) ++differing;
    *why = std::to_string(differing) + " pixels differ";
    return differing == 0;
}

// A client opens 200 windows on a model, one by one, in a program whose
// main window is shown at 1600 x 1000, the first window maximised (so each
// new one opens maximised over the others). Only the windows on view keep
// the pictures they are drawn into: the 200 cost less than 100 MB in all,
// where each kept two pictures of the maximised window's size (at least
// 2 x 4 MB here, 1.7 GB for the 200). The first window, brought to the
// front again, is painted anew and shows the picture it showed before.
TEST_F(DocumentsAutomation, HundredsOfWindowsKeepThePicturesOfTheWindowsOnViewOnly) {
    CMainFrame* main = program.GetMainFrame();
    ASSERT_NE(main, nullptr);
    ShowMainWindowAt1600x1000();
    CopyOf("parallel_plate");
    ComPtr<IDispatch> model = Open("Models", files.File("parallel_plate/parallel_plate.mod"));
    ASSERT_TRUE(model);
    const ComPtr<IDispatch> first =
        Object(Object(model.Get(), "Windows").Get(), "Item", {Variant(std::int32_t{1})});
    ASSERT_TRUE(first);
    EXPECT_EQ(Put(first.Get(), "WindowState", Variant(std::int32_t{1})), S_OK);
    WinApp::PumpUntilIdle();
    CMDIChildWindow* firstFrame = main->MDIGetActive();
    ASSERT_NE(firstFrame, nullptr);
    ASSERT_TRUE(firstFrame->IsZoomed());
    CRect client;
    firstFrame->GetClientRect(&client);
    ASSERT_GE(client.Width() * client.Height(), 1000 * 800) << "a picture of 3 MB at least";
    CViewWindow* firstView = firstFrame->GetActiveViewWindow();
    ASSERT_NE(firstView, nullptr);
    CSurface before;
    ASSERT_TRUE(firstFrame->RenderToSurface(before));

    constexpr int kWindows = 200;
    constexpr std::int64_t kBound = std::int64_t{100} << 20;
    const std::int64_t start = ResidentBytes();
    for (int i = 1; i < kWindows; ++i) {
        ASSERT_TRUE(Object(model.Get(), "NewWindow"));
        // The server takes its events between two calls of a client.
        WinApp::PumpUntilIdle();
    }
    const std::int64_t grown = ResidentBytes() - start;
    EXPECT_EQ(MdiChildren(main->m_hWndMDIClient).size(), static_cast<std::size_t>(kWindows));
    EXPECT_TRUE(main->MDIGetActive()->IsZoomed());
    EXPECT_LT(grown, kBound) << (grown >> 20) << " MB for " << kWindows << " windows";

    const std::uint64_t paints = firstView->GetPaintCount();
    firstFrame->MDIActivate();
    WinApp::PumpUntilIdle();
    EXPECT_GT(firstView->GetPaintCount(), paints) << "its picture was made again";
    CSurface after;
    ASSERT_TRUE(firstFrame->RenderToSurface(after));
    std::string why;
    EXPECT_TRUE(SamePicture(before, after, &why)) << why;
    EXPECT_EQ(Call(model.Get(), "Close", {Variant(false), Variant("")}), S_OK);
    WinApp::PumpUntilIdle();
}

// A document window nobody can see (minimised, hidden, under a maximised
// window) gives its picture back; seen again, it is painted anew and shows
// the picture it showed before.
TEST_F(DocumentsAutomation, AWindowOffViewIsPaintedAnewWhenSeenAgain) {
    CMainFrame* main = program.GetMainFrame();
    ASSERT_NE(main, nullptr);
    ShowMainWindowAt1600x1000();
    CopyOf("parallel_plate");
    ComPtr<IDispatch> model = Open("Models", files.File("parallel_plate/parallel_plate.mod"));
    ASSERT_TRUE(model);
    const ComPtr<IDispatch> window =
        Object(Object(model.Get(), "Windows").Get(), "Item", {Variant(std::int32_t{1})});
    ASSERT_TRUE(window);
    struct Row {
        const char* name;
        std::function<void()> hide;
        std::function<void()> show;
    };
    ComPtr<IDispatch> other;
    const Row rows[] = {
        {"minimised",
         [&] { EXPECT_EQ(Put(window.Get(), "WindowState", Variant(std::int32_t{0})), S_OK); },
         [&] { EXPECT_EQ(Put(window.Get(), "WindowState", Variant(std::int32_t{2})), S_OK); }},
        {"hidden", [&] { EXPECT_EQ(Put(window.Get(), "Visible", Variant(false)), S_OK); },
         [&] { EXPECT_EQ(Put(window.Get(), "Visible", Variant(true)), S_OK); }},
        {"under a maximised window",
         [&] {
             other = Object(model.Get(), "NewWindow");
             ASSERT_TRUE(other);
             EXPECT_EQ(Put(other.Get(), "WindowState", Variant(std::int32_t{1})), S_OK);
         },
         [&] { EXPECT_EQ(Put(other.Get(), "WindowState", Variant(std::int32_t{0})), S_OK); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Put(window.Get(), "WindowState", Variant(std::int32_t{2})), S_OK);
        WinApp::PumpUntilIdle();
        CMDIChildWindow* frame = main->MDIGetActive();
        ASSERT_NE(frame, nullptr);
        CViewWindow* view = frame->GetActiveViewWindow();
        ASSERT_NE(view, nullptr);
        CSurface before;
        ASSERT_TRUE(frame->RenderToSurface(before));
        row.hide();
        WinApp::PumpUntilIdle();
        const std::uint64_t paints = view->GetPaintCount();
        row.show();
        WinApp::PumpUntilIdle();
        EXPECT_GT(view->GetPaintCount(), paints) << "its picture was made again";
        CSurface after;
        ASSERT_TRUE(frame->RenderToSurface(after));
        std::string why;
        EXPECT_TRUE(SamePicture(before, after, &why)) << why;
    }
    EXPECT_EQ(Call(model.Get(), "Close", {Variant(false), Variant("")}), S_OK);
    WinApp::PumpUntilIdle();
}

}  // namespace
