// The basic model converted into code against a real Calvex (offscreen, with
// a private registry and runtime folder): the wizard's reader walks a model
// across processes, the written BuildModel is built as a shared object and
// run against the same Calvex into an empty model, and the rebuilt model is
// compared shape by shape with the basic one.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "study/sondara/model_to_code.h"
#include "study/sondara/sondara_texts.h"
#include "tests/sondara/model_replay_bridge.h"
#include "tests/temp_dir.h"

// posix_spawn passes this on, so the child that registers the program inherits the variables SetUp
// has just changed with setenv.
extern char** environ;

namespace {

// ---------------------------------------------------------------------------
// Late calls that fail the test with the main program's text.

Variant ReplayGet(IDispatch* object, const std::string& member, std::vector<Variant> args = {}) {
    // Serves property gets and method calls alike: AddEdge, SaveAs and Close go through here as
    // well as Count and Label. A failed call becomes an exception carrying the call's own text,
    // which the test framework reports as a failure of the running test, so callers need no check
    // of their own.
    ComClient::LateCallResult r = ComClient::LateGet(object, member, std::move(args));
    if (!r.Ok()) throw std::runtime_error(r.error);
    // A member of a local is not moved implicitly; without std::move the value would be copied.
    return std::move(r.value);
}

// For members that must yield an object. Nothing counts as a failure here, so where Nothing is the
// expected answer, as for a problem whose model is not loaded, a test has to use ReplayGet
// instead.
ComPtr<IDispatch> ReplayObject(IDispatch* object, const std::string& member,
                               std::vector<Variant> args = {}) {
    Variant v = ReplayGet(object, member, std::move(args));
    if (v.vt != VT_DISPATCH || v.pdispVal == nullptr)
        throw std::runtime_error(member + ": Nothing");
    return ComPtr<IDispatch>(v.pdispVal);
}

void ReplayPut(IDispatch* object, const std::string& member, Variant value) {
    ComClient::LateCallResult r = ComClient::LatePut(object, member, std::move(value));
    if (!r.Ok()) throw std::runtime_error(r.error);
}

// Reads integers and flags as well as floating-point members, by converting to VT_R8. A COM true
// is -1, so a flag read this way has to be compared with 0, never with 1.
double ReplayNumber(IDispatch* object, const std::string& member) {
    Variant v = ReplayGet(object, member);
    Variant d;
    if (FAILED(d.ChangeType(VT_R8, &v))) throw std::runtime_error(member + ": not a number");
    return d.dblVal;
}

// A value that is not a text reads as an empty one, so a label of the wrong type shows up as a
// differing line in Describe and not as an exception.
std::string ReplayText(IDispatch* object, const std::string& member) {
    Variant v = ReplayGet(object, member);
    return v.vt == VT_BSTR ? Utf8FromBstr(v.bstrVal) : std::string();
}

// Visits items 1 to Count, the count being read once before the first visit. The pointer handed to
// `visit` is borrowed from a temporary that ends with the statement, so a visitor that wants to
// keep the object must take a reference of its own.
template <class Visit>
void ReplayEach(IDispatch* range, Visit visit) {
    const auto count = static_cast<std::int32_t>(ReplayNumber(range, "Count"));
    for (std::int32_t i = 1; i <= count; ++i)
        visit(ReplayObject(range, "Item", {Variant(i)}).Get());
}

// ---------------------------------------------------------------------------
// The bridge's objects over the object model.

class ReplayDispatch final : public model_replay::Object {
  public:
    explicit ReplayDispatch(ComPtr<IDispatch> object) : m_object(std::move(object)) {}
    IDispatch* Get() const { return m_object.Get(); }

    // Arguments are converted in their given order, and an exception from ReplayGet passes
    // straight through, which is how this override keeps the promise of Object::Call to throw
    // std::runtime_error with the failure's text.
    model_replay::Value Call(const std::string& member,
                             const std::vector<model_replay::Value>& args) override {
        std::vector<Variant> in;
        for (const model_replay::Value& a : args) in.push_back(ToVariant(a));
        return FromVariant(ReplayGet(m_object.Get(), member, std::move(in)));
    }
    void Put(const std::string& member, const model_replay::Value& value) override {
        ReplayPut(m_object.Get(), member, ToVariant(value));
    }

  private:
    // Tries the alternatives of Value one by one; what is left at the end is std::monostate, which
    // travels as an empty Variant.
    static Variant ToVariant(const model_replay::Value& v) {
        if (const auto* d = std::get_if<double>(&v)) return Variant(*d);
        if (const auto* i = std::get_if<std::int32_t>(&v)) return Variant(*i);
        if (const auto* b = std::get_if<bool>(&v)) return Variant(*b);
        if (const auto* s = std::get_if<std::string>(&v)) return Variant(*s);
        if (const auto* o = std::get_if<std::shared_ptr<model_replay::Object>>(&v)) {
            // A ReplayDispatch is the one kind of bridge object with an IDispatch to pass on. The
            // cast gives null for a ReplayProblem and also for an empty pointer, so a generated
            // call that passes an object it never obtained stops here with a message and does not
            // reach the main program.
            auto* own = dynamic_cast<ReplayDispatch*>(o->get());
            if (own == nullptr) throw std::runtime_error("an object the main program never gave");
            return Variant(own->Get());
        }
        return Variant();
    }
    // Folds the COM types into the few alternatives of Value. The frame reads Meshed with
    // std::get<std::int32_t> and Saved with std::get<bool>, which throw on any other alternative,
    // so both integer widths have to end as int32_t and a flag has to stay a bool.
    static model_replay::Value FromVariant(const Variant& v) {
        switch (v.vt) {
            case VT_R8:
                return v.dblVal;
            case VT_R4:
                return static_cast<double>(v.fltVal);
            case VT_I4:
                return static_cast<std::int32_t>(v.lVal);
            case VT_I2:
                return static_cast<std::int32_t>(v.iVal);
            case VT_BOOL:
                return v.boolVal != 0;
            case VT_BSTR:
                return Utf8FromBstr(v.bstrVal);
            case VT_DISPATCH:
                // Nothing becomes std::monostate. The frame's Get<T> then returns an empty proxy
                // that tests false, and this is how the generated code can tell that a problem has
                // no model yet.
                if (v.pdispVal == nullptr) return {};
                // Each object returned gets a new wrapper, so two wrappers may stand for the same
                // object; comparing their pointers says nothing about identity.
                return std::make_shared<ReplayDispatch>(ComPtr<IDispatch>(v.pdispVal));
            default:
                return {};
        }
    }
    ComPtr<IDispatch> m_object;
};

// The study's problem, reduced to what BuildModel asks of it: its model is
// the empty model the test made, and it has no results.
class ReplayProblem final : public model_replay::Object {
  public:
    explicit ReplayProblem(std::shared_ptr<model_replay::Object> model)
        : m_model(std::move(model)) {}
    model_replay::Value Call(const std::string& member,
                             const std::vector<model_replay::Value>&) override {
        // Answers by name alone and ignores the arguments. Result gives nothing, so the frame's
        // proxy for it tests false and there is nothing to close; LoadModel has no effect because
        // the model is present from the start. A member outside these three throws, so a generated
        // procedure that begins to use another one fails with its name.
        if (member == "Model") return m_model;
        if (member == "Result" || member == "LoadModel") return {};
        throw std::runtime_error("the problem stand-in has no member " + member);
    }
    void Put(const std::string& member, const model_replay::Value&) override {
        throw std::runtime_error("the problem stand-in has no member " + member);
    }

  private:
    std::shared_ptr<model_replay::Object> m_model;
};

// The class frame BuildModel is written against, over the bridge.
constexpr const char* kReplayFrame = R"(#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include "tests/sondara/model_replay_bridge.h"
namespace AK {
constexpr int akCritical = -32768, akServerError = 2;
struct Messenger {
    std::string errors;
    void SetState(const std::string&, bool&) {}
    void SetError(int, const std::string& t, bool&) { errors += t + "\n"; }
};
}  // namespace AK
namespace Calvora {
using model_replay::Value;
using Held = std::shared_ptr<model_replay::Object>;
constexpr std::int32_t cvAllMeshed = 1;
struct Proxy {
    Held object;
    explicit operator bool() const { return object != nullptr; }
    Value Call(const char* member, std::vector<Value> args = {}) const {
        if (!object) throw std::runtime_error(std::string(member) + ": the object is Nothing");
        return object->Call(member, args);
    }
    template <class T>
    T Get(const char* member, std::vector<Value> args = {}) const {
        Value v = Call(member, std::move(args));
        if (auto* o = std::get_if<Held>(&v)) return T{{*o}};
        return T{};
    }
    void Put(const char* member, Value value) const {
        if (!object) throw std::runtime_error(std::string(member) + ": the object is Nothing");
        object->Put(member, value);
    }
};
struct Point : Proxy {};
struct Shape : Proxy {
    void SetUserData(std::int32_t value) const { Put("UserData", value); }
    void SetLabel(const std::string& label) const { Put("Label", label); }
};
struct ShapeRange : Proxy {
    Shape Item(std::int32_t index) const { return Get<Shape>("Item", {index}); }
    ShapeRange Flagged(std::int32_t value) const { return Get<ShapeRange>("Flagged", {value}); }
    ShapeRange Nearest(const Point& p) const { return Get<ShapeRange>("Nearest", {p.object}); }
    ShapeRange Left() const { return Get<ShapeRange>("Left"); }
    ShapeRange Right() const { return Get<ShapeRange>("Right"); }
    void SetLabel(const std::string& label) const { Put("Label", label); }
};
struct Shapes : Proxy {
    void RemoveMesh() const { Call("RemoveMesh"); }
    void Delete() const { Call("Delete"); }
    ShapeRange AddEdge(const Point& a, const Point& b, double angle) const {
        return Get<ShapeRange>("AddEdge", {a.object, b.object, angle});
    }
    void AddVertexXY(double x, double y) const { Call("AddVertexXY", {x, y}); }
    ShapeRange Vertices() const { return Get<ShapeRange>("Vertices"); }
    ShapeRange Edges() const { return Get<ShapeRange>("Edges"); }
    std::int32_t Meshed() const { return std::get<std::int32_t>(Call("Meshed")); }
};
struct Model : Proxy {
    Calvora::Shapes Shapes() const { return Get<Calvora::Shapes>("Shapes"); }
    bool Saved() const { return std::get<bool>(Call("Saved")); }
};
struct Result : Proxy {
    void Close() const { Call("Close", {false, std::string()}); }
};
struct Problem : Proxy {
    Calvora::Result Result() const { return Get<Calvora::Result>("Result"); }
    Calvora::Model Model() const { return Get<Calvora::Model>("Model"); }
    void LoadModel() const { Call("LoadModel"); }
};
struct Application : Proxy {
    Point PointXY(double x, double y) const { return Get<Point>("PointXY", {x, y}); }
};
}  // namespace Calvora
namespace Custom {
std::shared_ptr<AK::Messenger> Mess = std::make_shared<AK::Messenger>();
Calvora::Problem Prb;
Calvora::Application CV;
bool Cancel = false;
void ModifyModel() {}
}  // namespace Custom
using namespace Custom;
struct Coax {
    bool Built = false, Meshed = false, Saved = false;
    void BuildModel();
};
)";

// Follows the frame and the procedure in one source file. extern "C" keeps the name unmangled, so
// that dlsym finds it as kRunEntryName. CV and Prb are globals of the shared object; they are
// filled before BuildModel, which reads them, and emptied at the end so that no reference to a
// main program's object stays behind in a library about to be closed.
constexpr const char* kReplayEntry = R"(
extern "C" void ModelReplayRun(model_replay::Run* run) {
    CV.object = run->application;
    Prb.object = run->problem;
    Mess->errors.clear();
    Coax coax;
    coax.BuildModel();
    run->built = coax.Built;
    run->errors = Mess->errors;
    CV.object.reset();
    Prb.object.reset();
}
)";

// ---------------------------------------------------------------------------
// A running Calvex of this test's own.

class SondaraModelToCodeEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // The variables go in before the first child starts, because a process receives its
        // environment when it is started. The registry and the runtime folder both lie in this
        // test's own directory, apart from the user's.
        Set("CALVORA_REGISTRY_ROOT", m_dir.File("registry"));
        Set("XDG_RUNTIME_DIR", m_dir.Path().string());
        Set("QT_QPA_PLATFORM", "offscreen");
        Set("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // Registration has to finish before CreateObject, which asks for the application by its
        // registered name.
        ASSERT_EQ(RunProgram({CALVORA_CALVEX, "/Regserver"}), 0);
        std::string error;
        // When this fails, the test body is skipped but TearDown still runs, with m_app empty.
        ASSERT_EQ(ComClient::CreateObject("Calvora.Application", m_app.Receive(), &error), S_OK)
            << error;
    }
    void TearDown() override {
        // Quit needs the live pointer, so it comes before the reference is dropped, and the
        // connections are closed after both. m_app is empty when SetUp stopped early.
        if (m_app) ComClient::LateCall(m_app.Get(), "Quit", DISPATCH_METHOD);
        m_app.Reset();
        ComClient::DisconnectAll();
        // Entries are put back in the order they were saved, so a name should be Set once per
        // test: with two entries for one name, the value of the first Set would be what remains.
        // The flag tells a variable that was unset from one that was set to an empty text.
        for (auto& [name, value] : m_saved) {
            if (value.second)
                ::setenv(name.c_str(), value.first.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // Runs a program to its end and gives its exit code, or -1 when it could not be started or did
    // not exit normally. The first word has to be a path, as posix_spawn does not search PATH.
    static int RunProgram(std::vector<std::string> words) {
        std::vector<char*> argv;
        // The pointers lead into the strings of `words`, which is taken by value so that they are
        // writable and stay in place until the child has been started.
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ComPtr<IDispatch> Models() { return ReplayObject(m_app.Get(), "Models"); }

    // The basic model: a 4 x 3 rectangle ("Air") holding a disc ("Core")
    // bounded by a quarter and a three-quarter arc, a half disc ("Bump")
    // on its right side, a lone vertex left of the axis, and labels with
    // quotes and backslashes on a vertex and an edge. Saved as `path` and
    // closed.
    void MakeBasicModel(const std::string& path) {
        // Built from seven edges and one lone vertex. Two corners of the rectangle serve as the
        // ends of the half disc, so there are 4 + 2 + 1 = 7 vertices in all, 7 edges and 3 blocks,
        // the numbers the first test checks.
        constexpr double pi = std::numbers::pi;
        ComPtr<IDispatch> model = ReplayObject(Models().Get(), "Add");
        ComPtr<IDispatch> shapes = ReplayObject(model.Get(), "Shapes");
        auto point = [&](double x, double y) {
            return Variant(ReplayObject(m_app.Get(), "PointXY", {Variant(x), Variant(y)}).Get());
        };
        // `angle` is the sweep counter-clockwise from the first point to the second, and 0 makes a
        // straight edge. From (3, 1.5) to (2, 2.5), pi / 2 is the short way round the disc; the
        // edge back needs 3 * pi / 2 to close the same circle.
        auto edge = [&](double x0, double y0, double x1, double y1, double angle) {
            ReplayGet(shapes.Get(), "AddEdge", {point(x0, y0), point(x1, y1), Variant(angle)});
        };
        edge(0, 0, 4, 0, 0);
        edge(4, 0, 4, 3, 0);
        edge(4, 3, 0, 3, 0);
        edge(0, 3, 0, 0, 0);
        edge(3, 1.5, 2, 2.5, pi / 2);      // quarter of the disc around (2, 1.5)
        edge(2, 2.5, 3, 1.5, 3 * pi / 2);  // the rest of it
        // Joins the same two corners as the rectangle's right side. Swept by pi from (4, 0) up to
        // (4, 3), it has centre (4, 1.5) and radius 1.5 and reaches x = 5.5.
        edge(4, 0, 4, 3, pi);              // the half disc right of the rectangle
        ReplayGet(shapes.Get(), "AddVertexXY", {Variant(-1.5), Variant(2.25)});
        auto label = [&](IDispatch* range, const std::string& text) {
            ReplayPut(ReplayObject(range, "Item", {Variant(std::int32_t{1})}).Get(), "Label",
                      Variant(text));
        };
        label(ReplayObject(ReplayObject(shapes.Get(), "Vertices").Get(), "Nearest", {point(0, 0)})
                  .Get(),
              "Ground \"0\"");
        // (2, 3) lies on the rectangle's top side, while the disc comes no nearer than (2, 2.5),
        // so the nearest edge is unambiguous.
        label(
            ReplayObject(ReplayObject(shapes.Get(), "Edges").Get(), "Nearest", {point(2, 3)}).Get(),
            "Lid\\top");
        // Blocks are told apart by their extents, not by their place in the range. Bump starts at
        // x = 4, above 3.9; Core ends at x = 3, below 3.1; Air runs from 0 to 4 and meets neither
        // condition. The margins of 0.1 leave room for rounding in the extents.
        ReplayEach(ReplayObject(shapes.Get(), "Blocks").Get(), [&](IDispatch* block) {
            // Kept in a named variable because the two reads below borrow its object pointer.
            const Variant extent = ReplayGet(block, "Extent");
            const double left = ReplayNumber(extent.pdispVal, "Left");
            const double right = ReplayNumber(extent.pdispVal, "Right");
            const char* name = left > 3.9 ? "Bump" : right < 3.1 ? "Core" : "Air";
            ReplayPut(block, "Label", Variant(name));
        });
        ReplayGet(model.Get(), "SaveAs", {Variant(path)});
        ReplayGet(model.Get(), "Close", {Variant(false), Variant("")});
    }

    // A model as sorted lines that say what a rebuild must keep: vertices
    // with their places, isolation and labels; edges as unordered ends
    // with their radius, centre and label; blocks with their labels and
    // the ends of their boundary edges.
    static std::vector<std::string> Describe(IDispatch* model) {
        // The lines carry no index or shape number and are sorted at the end, so two models
        // compare equal even if their shapes were created in a different order. User data is not
        // described either; a test that cares about it has to compare it separately.
        std::vector<std::string> lines;
        ComPtr<IDispatch> shapes = ReplayObject(model, "Shapes");
        // Adding 0.0 turns a negative zero into a positive one, which would otherwise print as
        // -0.0000 and differ from 0.0000. Four decimals hide the small shifts that come from
        // angles written in single precision.
        auto at = [](IDispatch* point) {
            char text[64];
            std::snprintf(text, sizeof text, "(%.4f %.4f)", ReplayNumber(point, "X") + 0.0,
                          ReplayNumber(point, "Y") + 0.0);
            return std::string(text);
        };
        // An arc runs counter-clockwise from its start to its end, so its
        // ends keep their order (a quarter and the three quarters that
        // close it share ends, centre and radius); a straight edge's do not.
        auto ends = [&](IDispatch* edge) {
            std::string a =
                at(ReplayObject(ReplayObject(edge, "StartVertex").Get(), "Point").Get());
            std::string b = at(ReplayObject(ReplayObject(edge, "EndVertex").Get(), "Point").Get());
            // Radius 0 marks a straight edge. The quarter arc reads (3.0000 1.5000)>(2.0000
            // 2.5000) and its complement the reverse; if these ends were sorted too, both would
            // give the same text and a swapped pair would go unnoticed.
            if (ReplayNumber(edge, "Radius") != 0) return a + ">" + b;
            if (b < a) std::swap(a, b);
            return a + "-" + b;
        };
        ReplayEach(ReplayObject(shapes.Get(), "Vertices").Get(), [&](IDispatch* v) {
            lines.push_back("vertex " + at(ReplayObject(v, "Point").Get()) +
                            (ReplayNumber(v, "Isolated") != 0 ? " isolated" : "") + " [" +
                            ReplayText(v, "Label") + "]");
        });
        ReplayEach(ReplayObject(shapes.Get(), "Edges").Get(), [&](IDispatch* e) {
            char radius[32];
            std::snprintf(radius, sizeof radius, "%.4f", ReplayNumber(e, "Radius"));
            std::string line = "edge " + ends(e) + " r " + radius;
            // The centre is asked for only when there is a radius, since a straight edge has none.
            if (ReplayNumber(e, "Radius") != 0) line += " c " + at(ReplayObject(e, "Center").Get());
            lines.push_back(line + " [" + ReplayText(e, "Label") + "]");
        });
        // The label is tied to the edges around the block, so a label that landed on the wrong
        // block changes the line even though the same three names are still present.
        ReplayEach(ReplayObject(shapes.Get(), "Blocks").Get(), [&](IDispatch* b) {
            std::vector<std::string> boundary;
            ReplayEach(ReplayObject(b, "Boundary", {Variant(std::int32_t{0})}).Get(),
                       [&](IDispatch* e) { boundary.push_back(ends(e)); });
            // Sorted so that the order in which the boundary is listed does not matter.
            std::sort(boundary.begin(), boundary.end());
            std::string line = "block [" + ReplayText(b, "Label") + "]";
            for (const std::string& e : boundary) line += " " + e;
            lines.push_back(line);
        });
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // Builds `procedure` in the frame above as a shared object and runs it
    // into `model` (which the stand-in problem holds).
    model_replay::Run Replay(const std::string& procedure, IDispatch* model) {
        return Replay(procedure, std::make_shared<ReplayProblem>(
                                     std::make_shared<ReplayDispatch>(ComPtr<IDispatch>(model))));
    }
    // The same for a problem of the main program.
    model_replay::Run Replay(const std::string& procedure,
                             std::shared_ptr<model_replay::Object> problem) {
        // Starts as not built and without errors, so each early return below hands back a run that
        // a test expecting `built` also rejects.
        model_replay::Run run;
        // The names are the same at each call. A second Replay within a test writes over the files
        // of the first, whose library has been closed by then.
        const std::string source = m_dir.File("replay.cpp");
        const std::string library = m_dir.File("replay.so");
        // The unnamed stream is closed at the end of this statement, so the whole source is on
        // disk before the compiler reads it. The frame comes first because it declares the Coax
        // class whose BuildModel the procedure defines.
        std::ofstream(source) << kReplayFrame << procedure << kReplayEntry;
        // -Werror makes a mere warning in the generated code fail the test. 2>&1 sends the
        // compiler's complaints into the pipe, from where they reach the failure message.
        const std::string compile =
            std::string(CALVORA_TEST_CXX) + " -std=c++20 -Wall -Wextra -Werror -shared -fPIC -I'" +
            CALVORA_SOURCE_DIR + "' -o '" + library + "' '" + source + "' 2>&1";
        std::string output;
        FILE* pipe = ::popen(compile.c_str(), "r");
        if (pipe == nullptr) {
            ADD_FAILURE() << "no compiler";
            return run;
        }
        // The pipe is read to its end before pclose waits for the compiler; a compiler with much
        // to say would otherwise block on a full pipe.
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        if (::pclose(pipe) != 0) {
            ADD_FAILURE() << "the generated BuildModel does not compile:\n" << output << procedure;
            return run;
        }
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a run. RTLD_LOCAL
        // keeps the library's globals, such as CV and Prb, out of the symbol search of libraries
        // loaded later.
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            ADD_FAILURE() << ::dlerror();
            return run;
        }
        auto entry =
            reinterpret_cast<model_replay::RunEntry>(::dlsym(handle, model_replay::kRunEntryName));
        if (entry == nullptr) {
            ADD_FAILURE() << "no entry point";
        } else {
            // The objects are lent for the duration of the call. They are dropped again before the
            // run is returned, so a caller may read `built` and `errors` but finds no objects in
            // it.
            run.application = std::make_shared<ReplayDispatch>(m_app);
            run.problem = std::move(problem);
            entry(&run);
            run.application.reset();
            run.problem.reset();
        }
        ::dlclose(handle);
        return run;
    }

    // Holds the registry, the runtime folder, the models and the built library. Declared before
    // m_app, it is destroyed after it.
    test_support::TempDir m_dir;
    ComPtr<IDispatch> m_app;

  private:
    void Set(const std::string& name, const std::string& value) {
        // The old value is copied before setenv runs, since the pointer from getenv may not
        // survive a change of the same variable.
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(
            name, std::make_pair(old ? std::string(old) : std::string(), old != nullptr));
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Name, old value and whether there was one, in the order of the Set calls; TearDown restores
    // from it.
    std::vector<std::pair<std::string, std::pair<std::string, bool>>> m_saved;
};

// The name has to be Coax: the frame declares a struct of that name, and the written BuildModel is
// defined as its member.
sondara::GeneratorRequest ReplayRequest(const std::string& model) {
    sondara::GeneratorRequest request;
    request.name = "Coax";
    request.answers.problemType = 0;
    request.model = model;
    return request;
}

// The written BuildModel, run into an empty model of the same Calvex, gives
// the basic model again: vertices, edges with their arcs, radii and labels,
// and the blocks' labels on the right blocks. The basic model, opened by
// the wizard, is closed again.
TEST_F(SondaraModelToCodeEndToEnd, TheWrittenBuildModelRebuildsTheBasicModel) {
    const std::string path = m_dir.File("basic.mod");
    MakeBasicModel(path);
    // With no model open before the wizard runs, the same count afterwards shows that it closed
    // what it opened.
    ASSERT_EQ(ReplayNumber(Models().Get(), "Count"), 0);

    const sondara::ModelCode code = sondara::WriteModelAsCode(m_app.Get(), ReplayRequest(path));
    ASSERT_TRUE(code.Ok()) << code.error;
    EXPECT_EQ(ReplayNumber(Models().Get(), "Count"), 0) << "the basic model was left open";
    // The shortest digits that give back the single-precision values of pi / 2, pi and 3 * pi / 2.
    // The closing bracket is part of the search, so a longer double such as 1.5707963267948966
    // does not match.
    for (const char* angle : {"1.5707964)", "3.1415927)", "4.712389)"})
        EXPECT_NE(code.text.find(angle), std::string::npos) << angle << "\n" << code.text;

    ComPtr<IDispatch> basic = ReplayObject(Models().Get(), "Open", {Variant(path)});
    const std::vector<std::string> expected = Describe(basic.Get());
    ReplayGet(basic.Get(), "Close", {Variant(false), Variant("")});
    // Seven vertices, seven edges and three blocks. Without this check, two empty descriptions
    // would also compare equal further down.
    ASSERT_EQ(expected.size(), 7u + 7u + 3u) << ::testing::PrintToString(expected);

    ComPtr<IDispatch> empty = ReplayObject(Models().Get(), "Add");
    const model_replay::Run run = Replay(code.text, empty.Get());
    EXPECT_TRUE(run.built);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(Describe(empty.Get()), expected);

    // An arc is not the arc that completes it: each kept its own sweep.
    EXPECT_NE(std::find(expected.begin(), expected.end(),
                        "edge (3.0000 1.5000)>(2.0000 2.5000) r 1.0000 c (2.0000 1.5000) []"),
              expected.end())
        << ::testing::PrintToString(expected);

    // Run again over what it built: the old shapes go first.
    const model_replay::Run again = Replay(code.text, empty.Get());
    EXPECT_TRUE(again.built);
    // Shapes left over from the first run would add lines or change them, so an equal description
    // shows that the rebuild starts from nothing.
    EXPECT_EQ(Describe(empty.Get()), expected);
    ReplayGet(empty.Get(), "Close", {Variant(false), Variant("")});
}

// Run for a problem of the main program whose model is not open yet: the
// procedure loads the problem's model file and rebuilds the basic model in it.
TEST_F(SondaraModelToCodeEndToEnd, TheWrittenBuildModelLoadsTheProblemsModelFirst) {
    const std::string path = m_dir.File("basic.mod");
    MakeBasicModel(path);
    const sondara::ModelCode code = sondara::WriteModelAsCode(m_app.Get(), ReplayRequest(path));
    ASSERT_TRUE(code.Ok()) << code.error;
    ComPtr<IDispatch> basic = ReplayObject(Models().Get(), "Open", {Variant(path)});
    const std::vector<std::string> expected = Describe(basic.Get());
    ReplayGet(basic.Get(), "Close", {Variant(false), Variant("")});

    // An empty model is saved and closed again, so the problem's model exists as a file but not as
    // an open document.
    const std::string work = m_dir.File("Coax.mod");
    ComPtr<IDispatch> empty = ReplayObject(Models().Get(), "Add");
    ReplayGet(empty.Get(), "SaveAs", {Variant(work)});
    ReplayGet(empty.Get(), "Close", {Variant(false), Variant("")});
    ComPtr<IDispatch> problem = ReplayObject(ReplayObject(m_app.Get(), "Problems").Get(), "Add");
    // ReferencedFile takes an index besides its value, and ReplayPut has no place for one. The
    // index comes first and the value last.
    ASSERT_TRUE(ComClient::LateCall(problem.Get(), "ReferencedFile", DISPATCH_PROPERTYPUT,
                                    {Variant(std::int32_t{0}), Variant(work)})
                    .Ok());
    // The precondition of this test: were the model already open, the procedure would have no need
    // to load it. ReplayGet is used because ReplayObject would throw on the expected Nothing.
    ASSERT_EQ(ReplayGet(problem.Get(), "Model").pdispVal, nullptr);

    const model_replay::Run run =
        Replay(code.text, std::make_shared<ReplayDispatch>(ComPtr<IDispatch>(problem)));
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(run.built);
    ComPtr<IDispatch> model = ReplayObject(problem.Get(), "Model");
    // Shows that the shapes went into the document loaded from the problem's file and not into
    // some other model.
    EXPECT_EQ(ReplayText(model.Get(), "FullName"), work);
    EXPECT_EQ(Describe(model.Get()), expected);
}

// A basic model the user already has open is read from the open document
// and stays open, unchanged: its user data and its saved state as they were.
TEST_F(SondaraModelToCodeEndToEnd, AnOpenBasicModelStaysOpenAndUnchanged) {
    const std::string path = m_dir.File("basic.mod");
    MakeBasicModel(path);
    ComPtr<IDispatch> open = ReplayObject(Models().Get(), "Open", {Variant(path)});
    ComPtr<IDispatch> shapes = ReplayObject(open.Get(), "Shapes");
    // Gives consecutive numbers across the three kinds: 700 to 706 for the vertices, 707 to 713
    // for the edges and 714 to 716 for the blocks. A number overwritten during the conversion, or
    // restored to the wrong shape, then shows up.
    std::int32_t mark = 700;
    for (const char* kind : {"Vertices", "Edges", "Blocks"})
        ReplayEach(ReplayObject(shapes.Get(), kind).Get(),
                   [&](IDispatch* s) { ReplayPut(s, "UserData", Variant(mark++)); });
    const std::vector<std::string> before = Describe(open.Get());
    // Read after the marks are set, so the test holds whether or not setting user data counts as a
    // change to the model.
    const bool savedBefore = ReplayNumber(open.Get(), "Saved") != 0;

    const sondara::ModelCode code = sondara::WriteModelAsCode(m_app.Get(), ReplayRequest(path));
    ASSERT_TRUE(code.Ok()) << code.error;

    // One document: the wizard neither closed the user's model nor left a second one open beside
    // it.
    ASSERT_EQ(ReplayNumber(Models().Get(), "Count"), 1);
    ComPtr<IDispatch> still = ReplayObject(Models().Get(), "Item", {Variant(std::int32_t{1})});
    EXPECT_EQ(ReplayText(still.Get(), "FullName"), ReplayText(open.Get(), "FullName"));
    EXPECT_EQ(ReplayNumber(still.Get(), "Saved") != 0, savedBefore);
    EXPECT_EQ(Describe(still.Get()), before);
    // Counting starts again from 700 and visits the kinds in the same order, so each shape is held
    // against the number it was given.
    mark = 700;
    for (const char* kind : {"Vertices", "Edges", "Blocks"})
        ReplayEach(ReplayObject(ReplayObject(still.Get(), "Shapes").Get(), kind).Get(),
                   [&](IDispatch* s) { EXPECT_EQ(ReplayNumber(s, "UserData"), mark++) << kind; });
    ReplayGet(still.Get(), "Close", {Variant(false), Variant("")});
}

// A model file that cannot be opened gives the wizard's message naming it,
// nothing of a procedure, and no document left open.
TEST_F(SondaraModelToCodeEndToEnd, ABasicModelThatCannotBeOpenedIsNamedInTheMessage) {
    // A folder bearing the name of a model, and a file that exists but holds no model; with the
    // missing file these are three different ways for opening to fail.
    std::filesystem::create_directories(m_dir.File("a folder.mod"));
    std::ofstream(m_dir.File("garbage.mod")) << "not a model at all";
    struct Row {
        const char* name;
        std::string path;
    } rows[] = {
        {"missing", m_dir.File("no such model.mod")},
        {"a folder", m_dir.File("a folder.mod")},
        {"not a model", m_dir.File("garbage.mod")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const sondara::ModelCode code =
            sondara::WriteModelAsCode(m_app.Get(), ReplayRequest(row.path));
        EXPECT_FALSE(code.Ok()) << code.text;
        EXPECT_TRUE(code.text.empty());
        // Two texts are accepted: the message with the path of the row, or the general conversion
        // text.
        EXPECT_TRUE(code.error == "Error open basic model file '" + row.path + "'." ||
                    code.error == sondara::SondaraText(sondara::kTextConvertModel))
            << code.error;
        // Checked in each row, so a document left open by one failure is reported under that row's
        // name.
        EXPECT_EQ(ReplayNumber(Models().Get(), "Count"), 0);
    }
}

}  // namespace
