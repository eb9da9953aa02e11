// Calls into the objects of the program itself, as a client across the
// process boundary makes them. The program runs headless in this process
// (its real application object, main window and documents, offscreen), and
// each input is a script of calls decoded in the wire's own form: a member
// of an object of the table, its flags, its arguments read by the wire's
// value decoder (any type, extreme numbers and sizes, deep arrays, objects
// of the table, null objects, objects whose window or document is gone,
// wrong and extra arguments, named arguments). A call may answer any
// failure; it must never crash, trip a sanitizer, allocate without bound or
// hang the program.
//
// CALVORA_FUZZ_TRACE set in the environment: each call made and its answer
// go to standard error.
//
// Input: a sequence of records, each
//   u8 target: the index into the object table (modulo its size), or 0xFF
//      for an action of the harness (then u8: 0 closes every document, 1
//      reads every picture on the clipboard, as a client pasting it does,
//      2 runs the event loop until idle);
//   i32 member DISPID, u16 flags, u32 argument count (at most 16), then
//   each argument as the wire sends it (a form byte, 0 value, 1 VARIANT
//   reference, 2 typed reference, then the value), u32 named count and the
//   named DISPIDs.
// An object reference's handle is an index into the table. Objects a call
// answers join the table (at most 64). The table starts with the
// application, its main window, its problems collection, an open problem,
// that problem's results and their field window.
//
// The files the program may write stay in the process's work folder: a call
// whose text arguments name another folder ('/', '\' or "..") is not made,
// nor one that would end the program (the application's Quit, the main
// window's Close). Each input starts from the same state: fresh copies of
// the problem's files, every document closed, the main window in place.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "corvane/corvane.h"
#include "examples/example_set.h"
#include "fuzz/fuzz_support.h"
#include "platform/com/bstr.h"
#include "platform/com/class_objects.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/hresult.h"
#include "platform/com/remote/variant_codec.h"
#include "platform/com/remote/wire.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/doc_manager.h"
#include "platform/message_box.h"
#include "platform/win/clipboard.h"
#include "platform/win/file_dialog.h"
#include "platform/win/win_app.h"
#include "problem/solver_threads.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxObjects = 64;
constexpr std::uint32_t kMaxArgs = 16;
constexpr std::size_t kMaxCalls = 64;

struct Program {
    CCalvoraApp app;
    std::ostringstream err;
    fs::path pristine;  // the problem's files as built
    fs::path run;       // where each input works
};

// The problem every input starts with: the parallel plate, solved once.
const char* const kProblem = "parallel_plate";

IDispatch* CallByName(IDispatch* object, const char* name, std::uint16_t flags,
                      std::vector<Variant> args = {}) {
    if (object == nullptr) return nullptr;
    BStr wide(name);
    LPOLESTR names[] = {wide.Get()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LCID_ENGLISH_US, &id))) return nullptr;
    std::vector<Variant> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                      static_cast<unsigned int>(reversed.size()), 0};
    Variant result;
    if (FAILED(object->Invoke(id, IID_NULL, LCID_ENGLISH_US, flags, &params, &result, nullptr,
                              nullptr)) ||
        result.vt != VT_DISPATCH || result.pdispVal == nullptr)
        return nullptr;
    result.pdispVal->AddRef();
    return result.pdispVal;
}

DISPID IdOf(IDispatch* object, const char* name) {
    BStr wide(name);
    LPOLESTR names[] = {wide.Get()};
    DISPID id = DISPID_UNKNOWN;
    if (object == nullptr ||
        FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LCID_ENGLISH_US, &id)))
        return DISPID_UNKNOWN;
    return id;
}

IUnknown* Identity(IDispatch* object) {
    IUnknown* unknown = nullptr;
    if (object == nullptr ||
        FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown))))
        return nullptr;
    unknown->Release();  // the object is held by the table; only its address is kept
    return unknown;
}

Program* g_program = nullptr;

// The program ends as a user's does when the run ends: documents closed,
// the main window closed, the application's own shutdown. Its windows and
// menus are held in the window layer's tables, which are destroyed at exit;
// a program still standing then would read as leaked, and a shutdown that
// forgets something would go unseen.
void EndTheProgram() {
    Program* p = std::exchange(g_program, nullptr);
    if (p == nullptr) return;
    ProblemSpace::WaitForSolverThreads();
    if (p->app.GetMainFrame() != nullptr) {
        p->app.GetDocManager()->CloseAllDocuments(true);
        p->app.GetMainFrame()->SendMessage(WM_CLOSE);
    }
    WinApp::PumpUntilIdle();
    p->app.ExitInstance();
    WinApp::PumpUntilIdle();
    delete p;
}

Program& TheProgram() {
    static Program* program = [] {
        auto* p = new Program();
        const fs::path work = fuzz::WorkFolder();
        ::setenv("CALVORA_REGISTRY_ROOT", (work / "registry").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", work.c_str(), 1);
        ::setenv("CALVORA_HELP_DIR", work.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR, 0);
        // Nobody answers: every question takes its default, and a file
        // dialog is cancelled.
        SetMessageBoxPresenter(
            [](const std::string&, unsigned style) { return DefaultMessageBoxAnswer(style); });
        SetFileDialogPresenter([](FileDialogRequest&) { return std::string(); });
        p->pristine = work / "pristine";
        p->run = work / "run";
        fs::create_directories(p->pristine);
        p->app.SetErrorStream(p->err);
        // A plain start: the program is the user's, so it does not end when
        // an input lets go of its last object.
        const char* argv[] = {"Calvex"};
        if (!p->app.InitInstance(1, argv)) {
            std::fprintf(stderr, "the program did not start:\n%s\n", p->err.str().c_str());
            std::abort();
        }
        WinApp::PumpUntilIdle();
        // Built with the program's own mesher, once it has started.
        const Examples::Example* example = Examples::FindExample(kProblem);
        if (example == nullptr || example->Build(p->pristine.string(), 0.01) <= 0) {
            std::fprintf(stderr, "the problem %s could not be built\n", kProblem);
            std::abort();
        }
        fs::current_path(p->pristine);
        // Solved once, so that every input may open its results.
        void* raw = nullptr;
        if (FAILED(CoCreateInstance(Corvane::CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER,
                                    IID_IDispatch, &raw))) {
            std::fprintf(stderr, "no application object\n");
            std::abort();
        }
        ComPtr<IDispatch> app;
        app.Attach(static_cast<IDispatch*>(raw));
        ComPtr<IDispatch> problems;
        problems.Attach(CallByName(app.Get(), "Problems", DISPATCH_PROPERTYGET));
        ComPtr<IDispatch> problem;
        problem.Attach(CallByName(problems.Get(), "Open", DISPATCH_METHOD,
                                  {Variant(std::string(kProblem) + ".pbm")}));
        CallByName(problem.Get(), "SolveProblem", DISPATCH_METHOD, {Variant(false)});
        ProblemSpace::WaitForSolverThreads();
        p->app.GetDocManager()->CloseAllDocuments(true);
        WinApp::PumpUntilIdle();
        // Registered after the window layer's tables were made, so it runs
        // before they are destroyed.
        g_program = p;
        std::atexit(EndTheProgram);
        return p;
    }();
    return *program;
}

// A text that names another folder than the current one.
bool LeavesTheFolder(const VARIANT& value) {
    VARTYPE vt = value.vt;
    if (vt == (VT_BYREF | VT_VARIANT)) return value.pvarVal && LeavesTheFolder(*value.pvarVal);
    if (vt == VT_BSTR || vt == (VT_BYREF | VT_BSTR)) {
        const BSTR text = vt == VT_BSTR ? value.bstrVal : *value.pbstrVal;
        const std::string utf8 = Utf8FromBstr(text);
        return utf8.find('/') != std::string::npos || utf8.find('\\') != std::string::npos ||
               utf8.find("..") != std::string::npos || (!utf8.empty() && utf8[0] == '~');
    }
    if ((vt & VT_ARRAY) != 0 && value.parray != nullptr) {
        SAFEARRAY* array = value.parray;
        const VARTYPE element = vt & VT_TYPEMASK;
        if (element != VT_BSTR && element != VT_VARIANT) return false;
        std::uint64_t count = 1;
        for (unsigned d = 0; d < array->cDims; ++d) count *= array->rgsabound[d].cElements;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (element == VT_BSTR) {
                VARIANT v;
                v.vt = VT_BSTR;
                v.bstrVal = static_cast<BSTR*>(array->pvData)[i];
                if (LeavesTheFolder(v)) return true;
            } else if (LeavesTheFolder(static_cast<VARIANT*>(array->pvData)[i])) {
                return true;
            }
        }
    }
    return false;
}

class ObjectTable : public Remote::ObjectUnmarshaler {
  public:
    ~ObjectTable() { Clear(); }
    void Add(IDispatch* object) {  // takes one reference
        if (object == nullptr) return;
        if (m_objects.size() >= kMaxObjects) {
            object->Release();
            return;
        }
        m_objects.push_back(object);
    }
    void Clear() {
        for (IDispatch* object : m_objects) object->Release();
        m_objects.clear();
    }
    std::size_t Size() const { return m_objects.size(); }
    IDispatch* At(std::size_t i) const { return m_objects[i]; }
    bool UnmarshalObject(const Remote::ObjectRef& ref, IUnknown** object,
                         std::string* why) override {
        if (ref.handle >= m_objects.size()) {
            *why = "unknown handle";
            return false;
        }
        m_objects[ref.handle]->AddRef();
        *object = m_objects[ref.handle];
        return true;
    }

  private:
    std::vector<IDispatch*> m_objects;
};

// Every picture format on the clipboard, rendered as a client reading it
// makes the program draw it.
void ReadClipboard() {
    if (!OpenClipboard(nullptr)) return;
    for (UINT format :
         {static_cast<UINT>(CF_DIB), static_cast<UINT>(CF_ENHMETAFILE),
          static_cast<UINT>(CF_METAFILEPICT), ClipboardFormatPng(), ClipboardFormatSvg()}) {
        if (IsClipboardFormatAvailable(format)) (void)GetClipboardData(format);
    }
    CloseClipboard();
}

void Reset(Program& program) {
    ProblemSpace::WaitForSolverThreads();
    if (CDocManager* docs = program.app.GetDocManager()) docs->CloseAllDocuments(true);
    WinApp::PumpUntilIdle();
    if (CMainFrame* main = program.app.GetMainFrame()) {
        main->ShowWindow(SW_RESTORE);
        main->MoveWindow(20, 20, 800, 600);
    }
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    WinApp::PumpUntilIdle();
    std::error_code ec;
    fs::current_path(fuzz::WorkFolder(), ec);
    fs::remove_all(program.run, ec);
    fs::copy(program.pristine, program.run, fs::copy_options::recursive, ec);
    fs::current_path(program.run, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Program& program = TheProgram();
    Reset(program);
    ObjectTable table;
    {
        void* raw = nullptr;
        if (FAILED(CoCreateInstance(Corvane::CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER,
                                    IID_IDispatch, &raw)))
            fuzz::Fault("the application object is gone");
        table.Add(static_cast<IDispatch*>(raw));
    }
    IDispatch* app = table.At(0);
    table.Add(CallByName(app, "MainWindow", DISPATCH_PROPERTYGET));
    IDispatch* problems = CallByName(app, "Problems", DISPATCH_PROPERTYGET);
    table.Add(problems);
    IDispatch* problem =
        CallByName(problems, "Open", DISPATCH_METHOD, {Variant(std::string(kProblem) + ".pbm")});
    table.Add(problem);
    CallByName(problem, "AnalyzeResults", DISPATCH_METHOD);
    IDispatch* result = CallByName(problem, "Result", DISPATCH_PROPERTYGET);
    table.Add(result);
    table.Add(CallByName(result, "GetFieldWindow", DISPATCH_METHOD, {Variant(std::int32_t{1})}));
    WinApp::PumpUntilIdle();
    IUnknown* const appIdentity = Identity(app);
    IUnknown* const mainIdentity = table.Size() > 1 ? Identity(table.At(1)) : nullptr;
    const DISPID quit = IdOf(app, "Quit");
    const DISPID close = table.Size() > 1 ? IdOf(table.At(1), "Close") : DISPID_UNKNOWN;
    // Handing the program back to its clients would end it with their last
    // object, as it should: that is no fault, and the harness keeps it.
    const DISPID userControl = IdOf(app, "UserControl");

    // CALVORA_FUZZ_TRACE=1 tells each call made and its answer.
    static const bool trace = std::getenv("CALVORA_FUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "a table of %zu objects to start with\n", table.Size());
    Remote::WireReader reader(data, size);
    for (std::size_t calls = 0; calls < kMaxCalls && reader.Remaining() > 0; ++calls) {
        std::uint8_t target = 0;
        if (!reader.U8(&target)) break;
        if (target == 0xFF) {
            std::uint8_t action = 0;
            if (!reader.U8(&action)) break;
            switch (action % 3) {
                case 0:
                    ProblemSpace::WaitForSolverThreads();
                    program.app.GetDocManager()->CloseAllDocuments(true);
                    break;
                case 1:
                    ReadClipboard();
                    break;
                default:
                    break;
            }
            WinApp::PumpUntilIdle();
            continue;
        }
        DISPID member = 0;
        std::uint16_t flags = 0;
        std::uint32_t argCount = 0;
        if (!reader.I32(&member) || !reader.U16(&flags) || !reader.U32(&argCount)) break;
        if (argCount > kMaxArgs) break;
        std::vector<Variant> storage(argCount);
        std::vector<VARIANT> args(argCount);
        bool ok = true;
        bool outside = false;
        for (std::uint32_t i = 0; ok && i < argCount; ++i) {
            VariantInit(&args[i]);
            std::uint8_t form = 0;
            VARIANT value;
            if (!(ok =
                      reader.U8(&form) && form <= 2 && Remote::ReadVariant(reader, &value, &table)))
                break;
            storage[i].Attach(&value);
            outside = outside || LeavesTheFolder(storage[i]);
            if (form == 0) {
                args[i] = storage[i];
            } else if (form == 1) {
                args[i].vt = VT_BYREF | VT_VARIANT;
                args[i].pvarVal = &storage[i];
            } else if (storage[i].vt == VT_EMPTY || storage[i].vt == VT_NULL) {
                ok = false;
            } else {
                args[i].vt = VT_BYREF | storage[i].vt;
                args[i].byref = &storage[i].llVal;
            }
        }
        std::uint32_t namedCount = 0;
        if (!ok || !reader.U32(&namedCount) || namedCount > argCount) break;
        std::vector<DISPID> named(namedCount);
        for (DISPID& id : named)
            if (!(ok = reader.I32(&id))) break;
        if (!ok) break;
        IDispatch* object = table.At(target % table.Size());
        const IUnknown* identity = Identity(object);
        if (outside || (identity == appIdentity && (member == quit || member == userControl)) ||
            (identity == mainIdentity && member == close))
            continue;
        DISPPARAMS params{args.empty() ? nullptr : args.data(),
                          named.empty() ? nullptr : named.data(), argCount, namedCount};
        Variant result;
        EXCEPINFO excep{};
        unsigned int argErr = 0;
        ErrorDetails leftover;
        TakeErrorDetails(&leftover);
        HRESULT hr = E_FAIL;
        try {
            hr = object->Invoke(member, IID_NULL, LCID_ENGLISH_US, flags, &params, &result, &excep,
                                &argErr);
        } catch (const std::exception&) {
            // The server answers a member that throws as a failure with its
            // text and goes on; so does the harness.
        }
        if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
        if (trace)
            std::fprintf(stderr, "call %u.%d flags %u, %u arguments: %s %s\n",
                         static_cast<unsigned>(target % table.Size()), member, flags, argCount,
                         HResultName(hr == DISP_E_EXCEPTION ? excep.scode : hr).c_str(),
                         Utf8FromBstr(excep.bstrDescription).c_str());
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
        if ((result.vt == VT_DISPATCH || result.vt == VT_UNKNOWN) && result.punkVal != nullptr) {
            IDispatch* made = nullptr;
            if (SUCCEEDED(
                    result.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&made))))
                table.Add(made);
        }
        WinApp::PumpUntilIdle();
        if (program.app.GetMainFrame() == nullptr) fuzz::Fault("a call ended the program");
    }
    ProblemSpace::WaitForSolverThreads();
    table.Clear();
    return 0;
}
