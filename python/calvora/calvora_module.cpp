// The Python module `calvora`: scripts drive Calvex (or any registered
// automation class) through the client library.
//
//     import calvora
//     app = calvora.CreateObject("Calvora.Application")
//     problem = app.Problems.Open("/path/coaxial.pbm")
//     problem.SolveProblem(False)
//     print(problem.Solved, [p.Name for p in app.Problems])
//
// Members are found through the object's type information (the registered
// library, read on this side), or by name on the object when it has none:
// a property reads as its value; a property whose arguments are all
// optional reads as its value too, and calling that value
// (`value.Instant(30.0)`) reads it with them; a method or a property with
// arguments is a `Member` to call (`problem.ReferencedFile(0)`) or, with
// one argument, to index (`problem.ReferencedFile[0]`). A property with
// arguments is set as `obj.SetName(args..., value)` or
// `obj.Name[arg] = value`; a plain `obj.Name = value` of such a property
// is refused with those forms named. Optional parameters a call leaves out
// go as "parameter not found". `obj[i]` is `obj.Item(i)`, `for x in obj`
// walks `_NewEnum`, `len(obj)` is `Count` (a TypeError where there is
// none); every object is true. `dir(obj)` lists its interface's members
// (and the Set forms), `repr` names the interface, `help(obj.Member)`
// shows the member's arguments and help string, and `help(obj)` the
// interface with all its members: an object with type information is an
// instance of its interface's class (a subclass of Object named after the
// interface), whose class attributes describe the members. An argument the
// server refuses for its type is reported with what the member takes and
// what the caller gave.
// A member's [out] parameters are left out of the call and come back after
// its result as a tuple; a by-reference parameter the member may change
// takes the caller's value and comes back the same way.
// calvora.Connect(source, "EventInterface", sink) connects a Python object
// to an object's events: each event calls the sink's method of its name
// (an event the sink has no method for is ignored); a method's result, when
// not None, is written back to the event's by-reference arguments (a tuple
// for several, in order). The connection's Disconnect() ends it. A failure raises calvora.ComError with the result
// code and the server's source, description, help file and context. The
// type library's constants are attributes of the module. A Python object
// passed as an argument is an automation object to the server: its
// attributes are its properties and its callables its methods, called back
// from the server while the call runs.
//
// Values: None is EMPTY, bool BOOL, int I4 (I8 when larger), float R8, str
// BSTR, lists and tuples arrays of VARIANT (nested lists: arrays of arrays);
// results convert back the same way, arrays of any dimension to nested
// lists (the leftmost index outermost), and CY and DATE to float.

#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/client/activation.h"
#include "platform/com/client/type_shapes.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/connection_point.h"
#include "platform/com/type_info.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "python/calvora/member_info.h"

namespace py = pybind11;
using CalvoraPython::FormInfo;
using CalvoraPython::InterfaceInfo;
using CalvoraPython::MemberInfo;
using CalvoraPython::ParamInfo;

namespace {

py::object g_comErrorType;
ComPtr<ITypeLib> g_typeLibrary;  // of the first class made; read for [out] parameters and constants
std::mutex g_typeLibraryMutex;

[[noreturn]] void RaiseComError(HRESULT hr, const ErrorDetails& details) {
    py::object error = g_comErrorType(static_cast<std::uint32_t>(hr), details.description,
                                      details.source, details.helpFile, details.helpContext);
    PyErr_SetObject(g_comErrorType.ptr(), error.ptr());
    throw py::error_already_set();
}

[[noreturn]] void RaiseComError(HRESULT hr, const std::string& text = {}) {
    ErrorDetails details;
    if (!TakeErrorDetails(&details)) details.description = text.empty() ? HResultName(hr) : text;
    RaiseComError(hr, details);
}

// Runs `call` (a call to another process, which may wait) with the
// interpreter's lock released, then takes the lock back. Taking it back is
// left to no destructor: at the interpreter's exit a daemon thread that
// takes it back is ended by a forced unwind (abi::__forced_unwind), which
// must travel up through here to end the thread; from a destructor, which
// may not throw, it would call std::terminate and abort the interpreter.
template <class Call>
HRESULT WithoutGil(Call&& call) {
    // Made before the lock goes, as pybind11's own release does, so that
    // other threads that take the lock find them.
    py::detail::get_internals();
    PyThreadState* state = PyEval_SaveThread();
    HRESULT hr;
    try {
        hr = call();
    } catch (...) {
        PyEval_RestoreThread(state);
        throw;
    }
    PyEval_RestoreThread(state);
    return hr;
}

// Whether the interpreter is ending: a thread that takes its lock now is
// ended instead.
bool InterpreterEnding() {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
}

void RememberTypeLibrary(const CLSID& clsid) {
    std::lock_guard lock(g_typeLibraryMutex);
    if (!g_typeLibrary) ComClient::LoadClassTypeLib(clsid, g_typeLibrary.Receive());
}

class PyObjectDispatch;
py::object FromVariant(const VARIANT& value);
void ToVariant(py::handle object, VARIANT* out);

// ---- The wrapper of an automation object ----

// The Python side's helpers (defined in the module's Python code below).
// Held for the process's life (never released after the interpreter ends).
py::handle g_makeMember;        // (target, name, property, form, ...) -> Member
py::handle g_callableValue;     // (value, member) -> the value, callable as the member
py::handle g_memberNotFoundType;
py::handle g_interfaceClass;    // (interface, doc, members) -> the interface's Python class

// How a member is called: read (a property's get, or a method where there
// is no get), called (a method, or a get with arguments) or set.
enum class Form { kGet, kMethod, kPut };

std::string ParamList(const std::vector<ParamInfo>& params, bool withTypes) {
    std::string text;
    for (const ParamInfo& p : params) {
        if (p.IsOutOnly()) continue;
        if (!text.empty()) text += ", ";
        text += p.name;
        if (withTypes) text += ": " + p.type;
        if (p.IsOptional()) text += " = " + (p.defaultText.empty() ? "None" : p.defaultText);
    }
    return text;
}

// The member's help text: its forms with their arguments, then its help
// string from the type library.
std::string MemberDoc(const std::string& owner, const MemberInfo& member) {
    std::string text;
    auto line = [&](const std::string& call, const FormInfo& form) {
        text += call + "(" + ParamList(form.params, true) + ")";
        if (!form.result.empty()) text += " -> " + form.result;
        std::string outs;
        for (const ParamInfo& p : form.params)
            if (p.IsOutOnly() || (p.flags & PARAMFLAG_FOUT))
                outs += (outs.empty() ? "" : ", ") + p.name;
        if (!outs.empty()) text += "  (then, in a tuple after the result: " + outs + ")";
        text += "\n";
    };
    if (member.method.present) line(member.name, member.method);
    if (member.get.present) {
        if (member.get.InCount() == 0)
            text += member.name + " -> " + member.get.result + "  (a property, " +
                    (member.put.present ? "read and set" : "read-only") + ")\n";
        else
            line(member.name, member.get);
    }
    if (member.put.present && member.PutIndexCount() > 0) {
        std::vector<ParamInfo> index(member.put.params.begin(), member.put.params.end() - 1);
        line("Set" + member.name, member.put);
        const std::string args = ParamList(index, false);
        text += "  read as obj." + member.name + "(" + args + ")";
        if (member.PutIndexCount() == 1) text += " or obj." + member.name + "[" + args + "]";
        text += "; set as obj.Set" + member.name + "(" + args + ", value)";
        if (member.PutIndexCount() == 1) text += " or obj." + member.name + "[" + args + "] = value";
        text += "\n";
    } else if (member.put.present && !member.get.present) {
        text += member.name + " = value  (a write-only property)\n";
    }
    if (!member.help.empty()) text += "\n" + member.help + "\n";
    text += "\n(" + owner + "." + member.name + ")";
    return text;
}

// The first constants of the library's enumeration `name` (empty when
// there is none of that name).
std::vector<std::string> EnumConstantNames(const std::string& name, std::size_t most) {
    std::vector<std::string> names;
    std::lock_guard lock(g_typeLibraryMutex);
    ITypeLib* library = g_typeLibrary.Get();
    if (library == nullptr || name.empty()) return names;
    for (unsigned t = 0; t < library->GetTypeInfoCount() && names.empty(); ++t) {
        TYPEKIND kind;
        if (FAILED(library->GetTypeInfoType(t, &kind)) || kind != TKIND_ENUM) continue;
        BSTR typeName = nullptr;
        const bool named =
            SUCCEEDED(library->GetDocumentation(static_cast<std::int32_t>(t), &typeName, nullptr,
                                                nullptr, nullptr)) &&
            Utf8FromBstr(typeName) == name;
        SysFreeString(typeName);
        if (!named) continue;
        ComPtr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfo(t, info.Receive()))) continue;
        TYPEATTR* attributes = nullptr;
        if (FAILED(info->GetTypeAttr(&attributes))) continue;
        const unsigned count = attributes->cVars;
        info->ReleaseTypeAttr(attributes);
        for (unsigned v = 0; v < count && names.size() < most; ++v) {
            VARDESC* variable = nullptr;
            if (FAILED(info->GetVarDesc(v, &variable))) continue;
            BSTR constant = nullptr;
            if (SUCCEEDED(
                    info->GetDocumentation(variable->memid, &constant, nullptr, nullptr, nullptr)))
                names.push_back(Utf8FromBstr(constant));
            SysFreeString(constant);
            info->ReleaseVarDesc(variable);
        }
    }
    return names;
}

// What a parameter of Python type `type` takes, in words; the
// enumeration of the library that bears the member's or the parameter's
// name is named for a whole number.
std::string ExpectedText(const std::string& member, const ParamInfo& param) {
    if (param.type == "int") {
        std::string text = "a whole number";
        std::string enumName = member;
        std::vector<std::string> constants = EnumConstantNames(enumName, 2);
        if (constants.empty() && !param.name.empty()) {
            enumName = param.name;
            enumName[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(enumName[0])));
            constants = EnumConstantNames(enumName, 2);
        }
        if (!constants.empty()) {
            text += " (a " + enumName + " value: calvora." + constants[0];
            if (constants.size() > 1) text += ", calvora." + constants[1] + ", ...";
            text += ")";
        }
        return text;
    }
    if (param.type == "float") return "a number";
    if (param.type == "str") return "a text (str)";
    if (param.type == "bool") return "True or False";
    if (param.type == "list") return "a list";
    if (param.type == "object" || param.type.empty()) return "a value";
    if (param.type == "Object") return "an automation object";
    return "an object of the interface " + param.type;
}

// "got str 'electrostatics'": the Python value a caller gave, shortened.
std::string GivenText(py::handle value) {
    if (!value) return "nothing";
    std::string text = py::str(py::repr(value)).cast<std::string>();
    if (text.size() > 60) text = text.substr(0, 57) + "...";
    return std::string(py::str(value.get_type().attr("__name__"))) + " " + text;
}

class ComObjectWrapper {
  public:
    explicit ComObjectWrapper(ComPtr<IDispatch> dispatch) : m_dispatch(std::move(dispatch)) {}
    IDispatch* Get() const { return m_dispatch.Get(); }

    // The object's interface from its type information; null when it
    // offers none (then members are found by name on the object itself).
    std::shared_ptr<const InterfaceInfo> Info() const {
        if (m_info) return m_info;
        ComPtr<ITypeInfo> info;
        HRESULT hr;
        hr = WithoutGil(
            [&] { return m_dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Receive()); });
        ErrorDetails stale;
        TakeErrorDetails(&stale);
        if (SUCCEEDED(hr) && info) m_info = CalvoraPython::DescribeInterface(info.Get());
        return m_info;
    }
    std::string InterfaceName() const {
        const auto info = Info();
        return info && !info->name.empty() ? info->name : std::string("Object");
    }

    DISPID IdOf(const std::string& name) const {
        BStr text(name);
        LPOLESTR names[1] = {text.Get()};
        DISPID id = DISPID_UNKNOWN;
        HRESULT hr;
        hr = WithoutGil([&] {
            return m_dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        });
        if (FAILED(hr)) {
            ErrorDetails details;
            if (!TakeErrorDetails(&details) || details.description.empty())
                details.description = hr == DISP_E_UNKNOWNNAME
                                          ? "the object has no member \"" + name + "\""
                                          : HResultName(hr);
            RaiseComError(hr, details);
        }
        return id;
    }

    // Calls member `id` with `args` in the parameter order `shape` gives
    // (PARAMFLAG_ flags, a put's value not among them): [out] parameters
    // are left out of `args` and come back after the result; optional ones
    // the caller leaves out go as "parameter not found". With `strict` (the
    // shape is the object's own) a missing required argument or one too
    // many is a TypeError naming `what`. A put passes `putValue` last.
    py::object Call(const std::string& what, DISPID id, std::uint16_t flags,
                    const std::vector<std::uint16_t>& shape, bool strict, const py::tuple& args,
                    const py::handle* putValue = nullptr, const FormInfo* form = nullptr) const {
        std::vector<Variant> values;
        std::vector<Variant> outs;
        const std::size_t given = args.size();
        std::size_t next = 0;
        std::size_t slots = 0;
        for (std::uint16_t f : shape) slots += (f & PARAMFLAG_FOUT) ? 1 : 0;
        outs.reserve(slots);
        values.reserve(shape.size() + given + 1);
        std::vector<std::pair<bool, std::size_t>> order;  // (by reference, index)
        // Per entry of `order`: the parameter of `form` it fills (or none)
        // and the caller's value, to say which argument a server refused.
        std::vector<std::pair<std::size_t, py::handle>> givenOf;
        constexpr std::size_t kNoParam = static_cast<std::size_t>(-1);
        auto missing = [&]() {
            Variant absent;
            absent.vt = VT_ERROR;
            absent.scode = DISP_E_PARAMNOTFOUND;
            values.push_back(std::move(absent));
            order.emplace_back(false, values.size() - 1);
            givenOf.emplace_back(kNoParam, py::handle());
        };
        std::size_t required = 0;
        for (std::uint16_t f : shape)
            if (!((f & PARAMFLAG_FOUT) && !(f & PARAMFLAG_FIN)) && !(f & PARAMFLAG_FOPT))
                ++required;
        for (std::size_t p = 0; p < shape.size(); ++p) {
            const std::uint16_t f = shape[p];
            const bool out = (f & PARAMFLAG_FOUT) != 0;
            const bool in = !out || (f & PARAMFLAG_FIN) != 0;
            const bool optional = (f & PARAMFLAG_FOPT) != 0;
            if (in && next >= given) {
                if (!optional) {
                    if (!strict) break;
                    throw py::type_error(what + " takes " + std::to_string(required) +
                                         " argument" + (required == 1 ? "" : "s") + " (" +
                                         std::to_string(given) + " given)");
                }
                missing();
                continue;
            }
            if (out) {
                // By reference: the caller's value (for an in-out one) goes
                // in, the member's comes back after the result.
                outs.emplace_back();
                givenOf.emplace_back(p, in ? py::handle(args[next]) : py::handle());
                if (in) ToVariant(args[next++], &outs.back());
                order.emplace_back(true, outs.size() - 1);
                continue;
            }
            Variant value;
            givenOf.emplace_back(p, args[next]);
            ToVariant(args[next++], &value);
            values.push_back(std::move(value));
            order.emplace_back(false, values.size() - 1);
        }
        if (next < given && strict)
            throw py::type_error(what + " takes at most " + std::to_string(shape.size()) +
                                 " argument" + (shape.size() == 1 ? "" : "s") + " (" +
                                 std::to_string(given) + " given)");
        for (; next < given; ++next) {
            Variant value;
            ToVariant(args[next], &value);
            values.push_back(std::move(value));
            order.emplace_back(false, values.size() - 1);
            givenOf.emplace_back(kNoParam, args[next]);
        }
        if (putValue != nullptr) {
            Variant value;
            ToVariant(*putValue, &value);
            values.push_back(std::move(value));
            order.emplace_back(false, values.size() - 1);
            givenOf.emplace_back(form != nullptr && !form->params.empty()
                                      ? form->params.size() - 1
                                      : kNoParam,
                                  *putValue);
        }
        // rgvarg holds the arguments last first (a put's value in slot 0).
        std::vector<VARIANT> rgvarg;
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            VARIANT arg;
            VariantInit(&arg);
            if (it->first) {
                arg.vt = VT_BYREF | VT_VARIANT;
                arg.pvarVal = &outs[it->second];
            } else {
                arg = values[it->second];
            }
            rgvarg.push_back(arg);
        }
        DISPID put = DISPID_PROPERTYPUT;
        // A refused argument in words: what the parameter takes and what
        // the caller gave.
        const std::function<std::string(unsigned)> describe = [&](unsigned argErr) {
            if (argErr >= givenOf.size()) return std::string();
            const auto& [param, value] = givenOf[givenOf.size() - 1 - argErr];
            const std::size_t position = givenOf.size() - argErr;
            const std::string member = what.substr(what.rfind('.') + 1);
            std::string text = what;
            if (form != nullptr && param < form->params.size()) {
                const ParamInfo& info = form->params[param];
                if (form->InCount() > 1)
                    text += ": " + info.name + " (argument " + std::to_string(position) + ")";
                text += " takes " + ExpectedText(member, info);
            } else {
                text += ": argument " + std::to_string(position) + " is of the wrong type";
            }
            return text + "; got " + GivenText(value);
        };
        return Invoke(id, flags, rgvarg, putValue != nullptr ? &put : nullptr, outs, &describe);
    }

    // Calls the member called `name` in `form`: through the object's type
    // information when it has some, else by its name on the object.
    py::object CallMember(const std::string& name, Form form, const py::tuple& args,
                          const py::handle* putValue = nullptr) const {
        const auto info = Info();
        const MemberInfo* member = info ? info->Find(name) : nullptr;
        if (info && member == nullptr) RaiseMemberNotFound(name);
        if (member != nullptr) {
            const std::string what = info->name + "." + member->name;
            if (form == Form::kPut) {
                if (!member->put.present)
                    throw py::attribute_error(what + " cannot be set: it is read-only");
                std::vector<std::uint16_t> shape = member->put.Shape();
                shape.pop_back();  // the value
                return Call(what, member->id, DISPATCH_PROPERTYPUT, shape, true, args, putValue,
                            &member->put);
            }
            const FormInfo* chosen = nullptr;
            if (form == Form::kGet)
                chosen = member->get.present ? &member->get : &member->method;
            else
                chosen = member->method.present ? &member->method : &member->get;
            if (!chosen->present) throw py::type_error(what + " cannot be read: it is write-only");
            const std::uint16_t flags =
                form == Form::kGet && chosen == &member->get && args.empty()
                    ? DISPATCH_PROPERTYGET
                    : DISPATCH_METHOD | DISPATCH_PROPERTYGET;
            return Call(what, member->id, flags, chosen->Shape(), true, args, nullptr, chosen);
        }
        const DISPID id = IdOf(name);
        std::vector<std::uint16_t> shape;
        {
            std::lock_guard lock(g_typeLibraryMutex);
            const INVOKEKIND kind = form == Form::kPut      ? INVOKE_PROPERTYPUT
                                    : form == Form::kMethod ? INVOKE_FUNC
                                                            : INVOKE_PROPERTYGET;
            ComClient::FindMemberParams(g_typeLibrary.Get(), name, id, kind, &shape);
            if (shape.empty() && form == Form::kMethod)
                ComClient::FindMemberParams(g_typeLibrary.Get(), name, id, INVOKE_PROPERTYGET,
                                            &shape);
        }
        if (form == Form::kPut) {
            if (!shape.empty()) shape.pop_back();
            return Call(name, id, DISPATCH_PROPERTYPUT, shape, false, args, putValue);
        }
        return Call(name, id,
                    form == Form::kGet && args.empty() ? DISPATCH_PROPERTYGET
                                                       : DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                    shape, false, args);
    }

    py::object Invoke(DISPID id, std::uint16_t flags, std::vector<VARIANT>& rgvarg, DISPID* named,
                      std::vector<Variant>& outs,
                      const std::function<std::string(unsigned)>* describe = nullptr) const {
        DISPPARAMS params{rgvarg.data(), named, static_cast<unsigned int>(rgvarg.size()),
                          named ? 1u : 0u};
        Variant result;
        EXCEPINFO excep{};
        unsigned int argErr = 0;
        HRESULT hr;
        hr = WithoutGil([&] {
            return m_dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                      (flags & DISPATCH_PROPERTYPUT) ? nullptr : &result, &excep,
                                      &argErr);
        });
        if (FAILED(hr)) {
            ErrorDetails details;
            HRESULT code = hr;
            const bool taken = TakeErrorDetails(&details);
            if (hr == DISP_E_EXCEPTION) {
                if (excep.pfnDeferredFillIn) excep.pfnDeferredFillIn(&excep);
                code = excep.scode != 0 ? excep.scode : hr;
                details.source = Utf8FromBstr(excep.bstrSource);
                details.description = Utf8FromBstr(excep.bstrDescription);
                details.helpFile = Utf8FromBstr(excep.bstrHelpFile);
                details.helpContext = excep.dwHelpContext;
            } else if (hr == DISP_E_TYPEMISMATCH && describe != nullptr &&
                       !(taken && !details.description.empty())) {
                details.description = (*describe)(argErr);
                if (details.description.empty())
                    details.description = HResultName(hr) + " (argument " +
                                          std::to_string(rgvarg.size() - argErr) + ")";
            } else if (!taken) {
                details.description = HResultName(hr);
                if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND)
                    details.description +=
                        " (argument " + std::to_string(rgvarg.size() - argErr) + ")";
            }
            SysFreeString(excep.bstrSource);
            SysFreeString(excep.bstrDescription);
            SysFreeString(excep.bstrHelpFile);
            RaiseComError(code, details);
        }
        py::object value = FromVariant(result);
        if (outs.empty()) return value;
        py::list all;
        if (result.vt != VT_EMPTY) all.append(value);
        for (const Variant& out : outs) all.append(FromVariant(out));
        return py::tuple(all);
    }

    // `obj.Name`: a property without arguments reads as its value; one
    // whose arguments are all optional as its value, callable with them;
    // a method or a property with arguments as a member to call or index;
    // `obj.SetName` as the setter of a property with arguments.
    py::object GetAttr(py::handle self, const std::string& name) const {
        if (name.size() > 4 && name.compare(0, 2, "__") == 0 &&
            name.compare(name.size() - 2, 2, "__") == 0)
            throw py::attribute_error(name);
        const auto info = Info();
        if (!info) return GetAttrByName(name);
        const MemberInfo* member = info->Find(name);
        if (member == nullptr) {
            if (name.size() > 3 && (name[0] == 'S' || name[0] == 's') &&
                (name[1] == 'e' || name[1] == 'E') && (name[2] == 't' || name[2] == 'T')) {
                const MemberInfo* property = info->Find(name.substr(3));
                if (property != nullptr && property->put.present)
                    return MakeMember(self, *info, *property, "set");
            }
            RaiseMemberNotFound(name);
        }
        if (member->get.present && !member->method.present) {
            if (member->get.InCount() == 0) return CallMember(name, Form::kGet, py::tuple());
            if (member->get.RequiredCount() == 0)
                return g_callableValue(CallMember(name, Form::kGet, py::tuple()),
                                       MakeMember(self, *info, *member, "get"));
            return MakeMember(self, *info, *member, "get");
        }
        return MakeMember(self, *info, *member, member->method.present ? "method" : "get");
    }

    void SetAttr(const std::string& name, py::handle value) const {
        const auto info = Info();
        const MemberInfo* member = info ? info->Find(name) : nullptr;
        if (member != nullptr && member->PutRequiredIndexCount() > 0) {
            std::vector<ParamInfo> index(member->put.params.begin(),
                                         member->put.params.end() - 1);
            const std::string args = ParamList(index, false);
            std::string hint = "obj.Set" + member->name + "(" + args + ", value)";
            if (member->PutIndexCount() == 1)
                hint += " or obj." + member->name + "[" + args + "] = value";
            throw py::type_error(info->name + "." + member->name + " takes " +
                                 (member->PutIndexCount() == 1 ? "an argument" : "arguments") +
                                 " (" + args + "): set it as " + hint);
        }
        CallMember(name, Form::kPut, py::tuple(), &value);
    }

    py::object Length() const {
        const auto info = Info();
        if (info && info->Find("Count") == nullptr)
            throw py::type_error(info->name + " has no len(): it has no Count");
        return CallMember("Count", Form::kGet, py::tuple());
    }

    py::list MemberNames() const {
        py::list names;
        const auto info = Info();
        if (!info) return names;
        for (const auto& [key, member] : info->members) {
            names.append(member.name);
            if (member.PutIndexCount() > 0) names.append("Set" + member.name);
        }
        return names;
    }

    IUnknown* Identity() const {
        ComPtr<IUnknown> identity;
        m_dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.Receive()));
        return identity.Get();
    }

  private:
    // Without type information: a property without arguments reads as its
    // value; anything else (a method, a property that takes arguments) is
    // called.
    py::object GetAttrByName(const std::string& name) const {
        const DISPID id = IdOf(name);
        std::vector<VARIANT> none;
        std::vector<Variant> noOuts;
        DISPPARAMS params{nullptr, nullptr, 0, 0};
        Variant result;
        EXCEPINFO excep{};
        HRESULT hr;
        hr = WithoutGil([&] {
            return m_dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                      &params, &result, &excep, nullptr);
        });
        if (hr == DISP_E_MEMBERNOTFOUND || hr == DISP_E_BADPARAMCOUNT ||
            hr == DISP_E_PARAMNOTOPTIONAL) {
            ErrorDetails stale;
            TakeErrorDetails(&stale);
            SysFreeString(excep.bstrSource);
            SysFreeString(excep.bstrDescription);
            SysFreeString(excep.bstrHelpFile);
            ComObjectWrapper self = *this;
            return py::cpp_function([self, name](py::args args) {
                return self.CallMember(name, Form::kMethod, args);
            });
        }
        if (FAILED(hr)) {
            std::vector<VARIANT> again;
            SysFreeString(excep.bstrSource);
            SysFreeString(excep.bstrDescription);
            SysFreeString(excep.bstrHelpFile);
            return Invoke(id, DISPATCH_PROPERTYGET, again, nullptr,
                          noOuts);  // raises with the details
        }
        return FromVariant(result);
    }

    py::object MakeMember(py::handle self, const InterfaceInfo& info, const MemberInfo& member,
                          const char* form) const {
        const FormInfo& shown = std::string(form) == "set"      ? member.put
                                : std::string(form) == "method" ? member.method
                                                                : member.get;
        py::list params;
        for (const ParamInfo& p : shown.params) {
            if (p.IsOutOnly()) continue;
            params.append(py::make_tuple(p.name, p.type, p.IsOptional(), p.defaultText));
        }
        const std::string name = std::string(form) == "set" ? "Set" + member.name : member.name;
        return g_makeMember(self, name, member.name, form, info.name,
                            MemberDoc(info.name, member), params, shown.result,
                            member.PutIndexCount() > 0 || member.get.InCount() > 0);
    }

    [[noreturn]] void RaiseMemberNotFound(const std::string& name) const {
        const std::string text = Info()->name + " has no member \"" + name + "\"";
        py::object error = g_memberNotFoundType(static_cast<std::uint32_t>(DISP_E_UNKNOWNNAME),
                                                text, "", "", 0);
        PyErr_SetObject(g_memberNotFoundType.ptr(), error.ptr());
        throw py::error_already_set();
    }

    ComPtr<IDispatch> m_dispatch;
    mutable std::shared_ptr<const InterfaceInfo> m_info;
};

// The Python class of an interface: a subclass of Object whose class
// attributes name the members, so that help() and pydoc document an
// object as its interface (each member with its arguments, whether it is
// read or set, and its help string). Attribute access still goes through
// Object's own lookup; the class only describes. Made once per interface
// (its description lives as long as the process) and kept while the
// interpreter runs.
std::map<const InterfaceInfo*, py::handle>& InterfaceClasses() {
    static auto* classes = new std::map<const InterfaceInfo*, py::handle>();
    return *classes;
}

py::list SignatureParams(const std::vector<ParamInfo>& params) {
    py::list list;
    for (const ParamInfo& p : params) {
        if (p.IsOutOnly()) continue;
        list.append(py::make_tuple(p.name, p.type, p.IsOptional(), p.defaultText));
    }
    return list;
}

py::handle InterfaceClass(const InterfaceInfo& info) {
    auto& classes = InterfaceClasses();
    if (const auto found = classes.find(&info); found != classes.end()) return found->second;
    py::list members;
    for (const auto& [key, member] : info.members) {
        if (member.hidden) continue;
        const std::string doc = MemberDoc(info.name, member);
        const bool readsAsValue =
            !member.method.present && member.get.present && member.get.RequiredCount() == 0;
        if (readsAsValue || (!member.get.present && !member.method.present)) {
            // Read as obj.Name, set (when it can be) as obj.Name = value.
            const bool settable = member.put.present && member.PutRequiredIndexCount() == 0;
            members.append(py::make_tuple(member.name, settable ? "property" : "readonly", doc,
                                          py::list(), std::string()));
        } else {
            const FormInfo& form = member.method.present ? member.method : member.get;
            members.append(py::make_tuple(member.name, "routine", doc,
                                          SignatureParams(form.params), form.result));
        }
        if (member.PutIndexCount() > 0)
            members.append(py::make_tuple("Set" + member.name, "routine", doc,
                                          SignatureParams(member.put.params), std::string()));
    }
    py::object made = g_interfaceClass(info.name, info.help, members);
    py::handle kept = made.release();
    classes.emplace(&info, kept);
    return kept;
}

// An automation object as Python sees it: an instance of its interface's
// class when it has type information, else of Object.
py::object Wrap(const ComObjectWrapper& wrapper) {
    py::object object = py::cast(wrapper);
    const auto info = object.cast<const ComObjectWrapper&>().Info();
    if (info && !info->name.empty())
        py::module_::import("builtins").attr("object").attr("__setattr__")(
            object, "__class__", InterfaceClass(*info));
    return object;
}

// Walks a collection's _NewEnum.
class EnumeratorWrapper {
  public:
    explicit EnumeratorWrapper(ComPtr<IEnumVARIANT> enumerator) : m_enum(std::move(enumerator)) {}
    py::object Next() {
        Variant item;
        std::uint32_t fetched = 0;
        HRESULT hr;
        hr = WithoutGil([&] { return m_enum->Next(1, &item, &fetched); });
        if (FAILED(hr)) RaiseComError(hr);
        if (fetched == 0) throw py::stop_iteration();
        return FromVariant(item);
    }

  private:
    ComPtr<IEnumVARIANT> m_enum;
};

// ---- A Python object as an automation object ----

class PyObjectDispatchImpl : public IDispatch {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return iid == IID_IUnknown || iid == IID_IDispatch ? static_cast<IDispatch*>(this)
                                                           : nullptr;
    }
    void Bind(py::object object) { m_object = new py::object(std::move(object)); }
    ~PyObjectDispatchImpl() {
        // At the interpreter's exit the object is left to it: taking its
        // lock then ends the thread (a forced unwind), which a destructor
        // may not let through.
        if (InterpreterEnding()) return;
        // The last reference may go on any thread.
        py::gil_scoped_acquire locked;
        delete m_object;
    }

    HRESULT GetTypeInfoCount(unsigned int* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(const IID&, LPOLESTR* names, unsigned int count, LCID,
                          DISPID* ids) override {
        if (names == nullptr || ids == nullptr) return E_POINTER;
        py::gil_scoped_acquire locked;
        HRESULT hr = S_OK;
        for (unsigned int i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            if (i > 0) {
                hr = DISP_E_UNKNOWNNAME;
                continue;
            }
            const std::string name = Utf8FromBstr(names[i]);
            if (!py::hasattr(*m_object, name.c_str())) {
                hr = DISP_E_UNKNOWNNAME;
                continue;
            }
            auto [it, added] = m_ids.emplace(name, static_cast<DISPID>(m_names.size() + 1));
            if (added) m_names.push_back(name);
            ids[i] = it->second;
        }
        return hr;
    }
    HRESULT Invoke(DISPID id, const IID&, LCID, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, unsigned int*) override {
        py::gil_scoped_acquire locked;
        if (id < 1 || static_cast<std::size_t>(id) > m_names.size()) return DISP_E_MEMBERNOTFOUND;
        const std::string& name = m_names[static_cast<std::size_t>(id - 1)];
        const unsigned int count = params ? params->cArgs : 0;
        try {
            if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
                if (count < 1) return DISP_E_BADPARAMCOUNT;
                py::setattr(*m_object, name.c_str(), FromVariant(params->rgvarg[0]));
                return S_OK;
            }
            py::object member = m_object->attr(name.c_str());
            py::object value;
            if (PyCallable_Check(member.ptr()) && (flags & DISPATCH_METHOD)) {
                py::list args;
                for (unsigned int i = count; i-- > 0;) args.append(FromVariant(params->rgvarg[i]));
                value = member(*py::tuple(args));
            } else {
                value = member;
            }
            if (result) ToVariant(value, result);
            return S_OK;
        } catch (py::error_already_set& e) {
            if (excep) {
                *excep = EXCEPINFO{};
                excep->scode = E_FAIL;
                excep->bstrSource = BstrFromUtf8("Python");
                excep->bstrDescription = BstrFromUtf8(e.what());
            }
            return DISP_E_EXCEPTION;
        }
    }

  private:
    py::object* m_object = nullptr;
    std::map<std::string, DISPID> m_ids;
    std::vector<std::string> m_names;
};

// ---- Conversions ----

py::object ArrayToList(SAFEARRAY* array, VARTYPE element, unsigned dim,
                       std::vector<std::int32_t>& index) {
    const unsigned dims = SafeArrayGetDim(array);
    std::int32_t lower = 0, upper = -1;
    SafeArrayGetLBound(array, dim, &lower);
    SafeArrayGetUBound(array, dim, &upper);
    py::list list;
    for (std::int32_t i = lower; i <= upper; ++i) {
        index[dim - 1] = i;
        if (dim < dims) {
            list.append(ArrayToList(array, element, dim + 1, index));
            continue;
        }
        Variant item;
        if (element == VT_VARIANT) {
            VARIANT got;
            SafeArrayGetElement(array, index.data(), &got);
            item.Attach(&got);
        } else if (element == VT_BSTR) {
            BSTR text = nullptr;
            SafeArrayGetElement(array, index.data(), &text);
            item.vt = VT_BSTR;
            item.bstrVal = text;
        } else if (element == VT_DISPATCH || element == VT_UNKNOWN) {
            IUnknown* object = nullptr;
            SafeArrayGetElement(array, index.data(), &object);
            item.vt = element;
            item.punkVal = object;
        } else {
            item.vt = element;
            SafeArrayGetElement(array, index.data(), &item.llVal);
        }
        list.append(FromVariant(item));
    }
    return std::move(list);
}

py::object FromVariant(const VARIANT& in) {
    const VARIANT* value = &in;
    if (in.vt == (VT_BYREF | VT_VARIANT)) value = in.pvarVal;
    const VARIANT& v = *value;
    if (v.vt & VT_ARRAY) {
        SAFEARRAY* array = (v.vt & VT_BYREF) ? *v.pparray : v.parray;
        if (array == nullptr) return py::list();
        std::vector<std::int32_t> index(SafeArrayGetDim(array), 0);
        return ArrayToList(array, v.vt & VT_TYPEMASK, 1, index);
    }
    switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return py::none();
        case VT_I1:
            return py::int_(v.cVal);
        case VT_I2:
            return py::int_(v.iVal);
        case VT_I4:
            return py::int_(v.lVal);
        case VT_INT:
            return py::int_(v.intVal);
        case VT_I8:
            return py::int_(v.llVal);
        case VT_UI1:
            return py::int_(v.bVal);
        case VT_UI2:
            return py::int_(v.uiVal);
        case VT_UI4:
            return py::int_(v.ulVal);
        case VT_UINT:
            return py::int_(v.uintVal);
        case VT_UI8:
            return py::int_(v.ullVal);
        case VT_R4:
            return py::float_(v.fltVal);
        case VT_R8:
            return py::float_(v.dblVal);
        case VT_DATE:
            return py::float_(v.date);
        case VT_CY:
            return py::float_(static_cast<double>(v.cyVal.int64) / kCurrencyScale);
        case VT_BOOL:
            return py::bool_(v.boolVal != VARIANT_FALSE);
        case VT_ERROR:
            return v.scode == DISP_E_PARAMNOTFOUND ? py::object(py::none()) : py::int_(v.scode);
        case VT_BSTR: {
            const std::string text = Utf8FromBstr(v.bstrVal);
            return py::str(text.data(), text.size());
        }
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            if (v.punkVal == nullptr) return py::none();
            // An enumerator (a collection's _NewEnum) walks; anything else
            // is an object by its IDispatch.
            if (v.vt == VT_UNKNOWN) {
                ComPtr<IEnumVARIANT> enumerator;
                if (SUCCEEDED(v.punkVal->QueryInterface(
                        IID_IEnumVARIANT, reinterpret_cast<void**>(enumerator.Receive()))))
                    return py::cast(EnumeratorWrapper(enumerator));
            }
            ComPtr<IDispatch> dispatch;
            if (FAILED(v.punkVal->QueryInterface(IID_IDispatch,
                                                 reinterpret_cast<void**>(dispatch.Receive()))))
                return py::none();
            return Wrap(ComObjectWrapper(dispatch));
        }
        default:
            throw py::type_error("a value of automation type " + std::to_string(v.vt) +
                                 " has no Python form");
    }
}

void ToVariant(py::handle object, VARIANT* out) {
    VariantClear(out);
    if (object.is_none()) return;
    if (py::isinstance<py::bool_>(object)) {
        out->vt = VT_BOOL;
        out->boolVal = object.cast<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (py::isinstance<py::int_>(object)) {
        const long long value = object.cast<long long>();
        if (value >= INT32_MIN && value <= INT32_MAX) {
            out->vt = VT_I4;
            out->lVal = static_cast<std::int32_t>(value);
        } else {
            out->vt = VT_I8;
            out->llVal = value;
        }
    } else if (py::isinstance<py::float_>(object)) {
        out->vt = VT_R8;
        out->dblVal = object.cast<double>();
    } else if (py::isinstance<py::str>(object)) {
        const std::string text = object.cast<std::string>();
        out->vt = VT_BSTR;
        out->bstrVal = BstrFromUtf8(text);
    } else if (py::isinstance<ComObjectWrapper>(object)) {
        out->vt = VT_DISPATCH;
        out->pdispVal = object.cast<const ComObjectWrapper&>().Get();
        out->pdispVal->AddRef();
    } else if (py::isinstance<py::list>(object) || py::isinstance<py::tuple>(object)) {
        py::sequence items = py::reinterpret_borrow<py::sequence>(object);
        SAFEARRAY* array =
            SafeArrayCreateVector(VT_VARIANT, 0, static_cast<std::uint32_t>(items.size()));
        if (array == nullptr) throw std::bad_alloc();
        for (std::size_t i = 0; i < items.size(); ++i) {
            Variant item;
            ToVariant(items[i], &item);
            const auto index = static_cast<std::int32_t>(i);
            SafeArrayPutElement(array, &index, &item);
        }
        out->vt = VT_ARRAY | VT_VARIANT;
        out->parray = array;
    } else {
        // Any other Python object stands for itself as an automation object.
        auto wrapper = ComObject<PyObjectDispatchImpl>::Create();
        wrapper->Bind(py::reinterpret_borrow<py::object>(object));
        out->vt = VT_DISPATCH;
        out->pdispVal = wrapper.Get();
        out->pdispVal->AddRef();
    }
}

}  // namespace

namespace {

// ---- Events ----

// Writes a Python value through a by-reference event argument.
void WriteByRefArgument(VARIANT* target, py::handle value) {
    Variant given;
    ToVariant(value, &given);
    const VARTYPE base = target->vt & ~VT_BYREF;
    if (base == VT_VARIANT) {
        VariantClear(target->pvarVal);
        VariantCopy(target->pvarVal, &given);
        return;
    }
    Variant typed;
    if (FAILED(VariantChangeType(&typed, &given, 0, base))) return;
    switch (base) {
        case VT_BOOL: *target->pboolVal = typed.boolVal; break;
        case VT_I4: *target->plVal = typed.lVal; break;
        case VT_I2: *target->piVal = typed.iVal; break;
        case VT_R8: *target->pdblVal = typed.dblVal; break;
        case VT_BSTR:
            SysFreeString(*target->pbstrVal);
            *target->pbstrVal = typed.bstrVal;
            typed.bstrVal = nullptr;
            typed.vt = VT_EMPTY;
            break;
        default: break;
    }
}

class EventConnection {
  public:
    static EventConnection Make(IDispatch* source, const std::string& events, py::object sink) {
        // The event interface and its members' names, from the source's library.
        ComPtr<ITypeInfo> info;
        ComPtr<ITypeLib> library;
        unsigned int index = 0;
        if (source == nullptr || FAILED(source->GetTypeInfo(0, 0, info.Receive())) ||
            FAILED(info->GetContainingTypeLib(library.Receive(), &index)))
            RaiseComError(E_NOINTERFACE, "the object has no type information to find its events in");
        ComPtr<ITypeInfo> eventInfo;
        for (unsigned int i = 0; i < library->GetTypeInfoCount() && !eventInfo; ++i) {
            BSTR name = nullptr;
            if (SUCCEEDED(library->GetDocumentation(static_cast<std::int32_t>(i), &name, nullptr, nullptr,
                                                    nullptr)) &&
                Utf8FromBstr(name) == events)
                library->GetTypeInfo(i, eventInfo.Receive());
            SysFreeString(name);
        }
        if (!eventInfo) RaiseComError(E_NOINTERFACE, "the object's library has no interface " + events);
        TYPEATTR* attr = nullptr;
        eventInfo->GetTypeAttr(&attr);
        const IID iid = attr->guid;
        auto names = std::make_shared<std::map<DISPID, std::string>>();
        for (unsigned int f = 0; f < attr->cFuncs; ++f) {
            FUNCDESC* desc = nullptr;
            if (FAILED(eventInfo->GetFuncDesc(f, &desc))) continue;
            BSTR name = nullptr;
            unsigned int got = 0;
            if (SUCCEEDED(eventInfo->GetNames(desc->memid, &name, 1, &got)) && got == 1)
                (*names)[desc->memid] = Utf8FromBstr(name);
            SysFreeString(name);
            eventInfo->ReleaseFuncDesc(desc);
        }
        eventInfo->ReleaseTypeAttr(attr);

        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        if (FAILED(source->QueryInterface(IConnectionPointContainer::kIid,
                                          reinterpret_cast<void**>(container.Receive()))) ||
            FAILED(container->FindConnectionPoint(iid, point.Receive())))
            RaiseComError(CONNECT_E_NOCONNECTION, "the object raises no events of " + events);
        auto target = std::make_shared<py::object>(std::move(sink));
        ComPtr<IDispatch> handler = MakeEventSink(iid, [names, target](DISPID id, std::vector<VARIANT*>& args) {
            py::gil_scoped_acquire locked;
            const auto found = names->find(id);
            if (found == names->end() || !py::hasattr(*target, found->second.c_str())) return;
            py::list values;
            std::vector<VARIANT*> byRef;
            for (VARIANT* arg : args) {
                Variant plain;
                VariantCopyInd(&plain, arg);
                values.append(FromVariant(plain));
                if (arg->vt & VT_BYREF) byRef.push_back(arg);
            }
            try {
                py::object answer = target->attr(found->second.c_str())(*py::tuple(values));
                if (answer.is_none() || byRef.empty()) return;
                if (byRef.size() == 1) {
                    WriteByRefArgument(byRef[0], answer);
                } else {
                    py::tuple several = answer.cast<py::tuple>();
                    for (std::size_t i = 0; i < byRef.size() && i < several.size(); ++i)
                        WriteByRefArgument(byRef[i], several[i]);
                }
            } catch (py::error_already_set& e) {
                // A sink's failure is not the source's: it is reported here.
                e.restore();
                PyErr_Print();
            }
        });
        DWORD_COOKIE cookie = 0;
        if (const HRESULT hr = point->Advise(handler.Get(), &cookie); FAILED(hr))
            RaiseComError(hr, "the sink could not be connected");
        EventConnection connection;
        connection.m_point = point;
        connection.m_cookie = cookie;
        return connection;
    }
    void Disconnect() {
        if (m_point) m_point->Unadvise(m_cookie);
        m_point = nullptr;
    }

  private:
    ComPtr<IConnectionPoint> m_point;
    DWORD_COOKIE m_cookie = 0;
};

}  // namespace

PYBIND11_MODULE(calvora, m) {
    m.doc() =
        "Drive Calvex and other automation servers from Python.\n\n"
        "app = calvora.CreateObject(\"Calvora.Application\") reaches the running program (or "
        "starts it). Only a program started for the script (calvora.ServerStartedHere(app)) is "
        "the script's to end with Quit; in any other, the user's own above all, a script "
        "closes what it opened and leaves the program running. "
        "help(obj) of any object shows its interface: every member with its "
        "arguments, whether it is read or set, and its meaning; calvora.pyi beside the module "
        "gives editors the same. The type library's constants (calvora.cvElectrostatics, ...) "
        "are attributes of the module.";
    py::exec(R"(
class ComError(Exception):
    """An automation call failed: hresult is its result code (0x80042710
    for a problem that is not found), with the server's source, description,
    help file and help context."""
    def __init__(self, hresult, description="", source="", helpfile="", helpcontext=0):
        super().__init__(hresult, description)
        self.hresult = hresult
        self.description = description
        self.source = source
        self.helpfile = helpfile
        self.helpcontext = helpcontext
    def __str__(self):
        text = "0x%08X" % self.hresult
        if self.source:
            text += " from " + self.source
        if self.description:
            text += ": " + self.description
        return text
)",
             m.attr("__dict__"));
    g_comErrorType = m.attr("ComError");

    py::class_<EnumeratorWrapper>(m, "Enumerator")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &EnumeratorWrapper::Next);

    py::class_<ComObjectWrapper>(m, "Object", py::dynamic_attr())
        .def("__getattr__",
             [](py::object self, const std::string& name) {
                 return self.cast<const ComObjectWrapper&>().GetAttr(self, name);
             })
        .def("__setattr__",
             [](py::object self, const std::string& name, py::object value) {
                 if (!name.empty() && name[0] == '_') {
                     py::module_::import("builtins")
                         .attr("object")
                         .attr("__setattr__")(self, name, value);
                     return;
                 }
                 self.cast<const ComObjectWrapper&>().SetAttr(name, value);
             })
        .def("__getitem__",
             [](py::object self, py::object index) -> py::object {
                 py::dict own = self.attr("__dict__");
                 if (own.contains("_call_through")) return own["_call_through"][index];
                 return self.cast<const ComObjectWrapper&>().CallMember("Item", Form::kGet,
                                                                        py::make_tuple(index));
             })
        .def("__call__",
             [](py::object self, py::args args) -> py::object {
                 // A value read from a property with optional arguments
                 // calls that property.
                 py::dict own = self.attr("__dict__");
                 if (own.contains("_call_through")) return own["_call_through"](*args);
                 return self.cast<const ComObjectWrapper&>().Call(
                     "the object's default member", DISPID_VALUE,
                     DISPATCH_METHOD | DISPATCH_PROPERTYGET, {}, false, args);
             })
        .def("__bool__", [](const ComObjectWrapper&) { return true; })
        .def("__len__",
             [](const ComObjectWrapper& self) { return self.Length().cast<long long>(); })
        .def("__dir__", &ComObjectWrapper::MemberNames)
        .def("__iter__",
             [](const ComObjectWrapper& self) {
                 py::object enumerator =
                     self.Call("_NewEnum", DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                               {}, false, py::tuple());
                 if (!py::isinstance<EnumeratorWrapper>(enumerator))
                     throw py::type_error("the object's _NewEnum is not an enumerator");
                 return enumerator;
             })
        .def("__eq__",
             [](const ComObjectWrapper& self, py::object other) {
                 return py::isinstance<ComObjectWrapper>(other) &&
                        self.Identity() == other.cast<const ComObjectWrapper&>().Identity();
             })
        .def("__hash__",
             [](const ComObjectWrapper& self) {
                 return static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(self.Identity()));
             })
        .def("__repr__",
             [](const ComObjectWrapper& self) { return "<calvora." + self.InterfaceName() + ">"; })
        .def(
            "_call",
            [](const ComObjectWrapper& self, const std::string& name, const std::string& form,
               py::tuple args) {
                return self.CallMember(name, form == "method" ? Form::kMethod : Form::kGet, args);
            },
            "Calls member `name` with `args` (form \"get\" or \"method\").")
        .def(
            "_put",
            [](const ComObjectWrapper& self, const std::string& name, py::tuple args,
               py::object value) {
                py::handle given = value;
                self.CallMember(name, Form::kPut, args, &given);
            },
            "Sets property `name` with the arguments `args` to `value`.");

    // The members as Python sees them (they need the Object type above).
    py::exec(R"(
import inspect as _inspect

class MemberNotFound(ComError, AttributeError):
    """The object's interface has no member of that name (hresult
    0x80020006, DISP_E_UNKNOWNNAME)."""

class _Shown:
    # A type or default as a signature shows it.
    def __init__(self, text):
        self.text = text
    def __repr__(self):
        return self.text

def _index(index):
    return tuple(index) if isinstance(index, tuple) else (index,)

class Member:
    """A member of an automation object, bound to it: obj.Name(args) calls
    it; a property with arguments reads as obj.Name[arg] too and is set as
    obj.SetName(args, value) or obj.Name[arg] = value."""

    def __init__(self, target, name, property_name, form, interface, doc, params, result,
                 indexed):
        self._target = target
        self._property = property_name
        self._form = form
        self._indexed = indexed
        self.__name__ = name
        self.__qualname__ = interface + "." + name
        self.__doc__ = doc
        parameters = []
        for pname, ptype, optional, default in params:
            parameters.append(_inspect.Parameter(
                pname, _inspect.Parameter.POSITIONAL_ONLY,
                default=_Shown(default or "None") if optional else _inspect.Parameter.empty,
                annotation=_Shown(ptype)))
        self.__signature__ = _inspect.Signature(
            parameters, return_annotation=_Shown(result) if result else _inspect.Signature.empty)

    # A descriptor without __set__: help() documents it as a routine.
    def __get__(self, instance, owner=None):
        return self

    def __call__(self, *args):
        if self._form == "set":
            if not args:
                raise TypeError(self.__qualname__ + " needs the value to set, last")
            return self._target._put(self._property, args[:-1], args[-1])
        return self._target._call(self._property, self._form, args)

    def __getitem__(self, index):
        if not self._indexed:
            raise TypeError(self.__qualname__ + " takes no arguments to index it with")
        return self._target._call(self._property, "get", _index(index))

    def __setitem__(self, index, value):
        if not self._indexed:
            raise TypeError(self.__qualname__ + " takes no arguments to index it with")
        self._target._put(self._property, _index(index), value)

    def __repr__(self):
        return "<calvora member %s%s>" % (self.__qualname__, self.__signature__)

def _signature(params, result):
    parameters = []
    for pname, ptype, optional, default in params:
        parameters.append(_inspect.Parameter(
            pname, _inspect.Parameter.POSITIONAL_ONLY,
            default=_Shown(default or "None") if optional else _inspect.Parameter.empty,
            annotation=_Shown(ptype)))
    return _inspect.Signature(
        parameters, return_annotation=_Shown(result) if result else _inspect.Signature.empty)

class _Routine:
    # A method, or a property read or set with arguments, as its interface's
    # class shows it; on an object it is that object's member.
    def __init__(self, name, interface, doc, params, result):
        self.__name__ = name
        self.__qualname__ = interface + "." + name
        self.__doc__ = doc
        self.__signature__ = _signature(params, result)

    def __get__(self, instance, owner=None):
        if instance is None:
            return self
        return Object.__getattr__(instance, self.__name__)

    def __call__(self, instance, *args):
        return self.__get__(instance)(*args)

    def __repr__(self):
        return "<calvora member %s%s>" % (self.__qualname__, self.__signature__)

def _property(name, settable, doc):
    def read(self):
        return Object.__getattr__(self, name)
    read.__name__ = name
    def write(self, value):
        Object.__setattr__(self, name, value)
    return property(read, write if settable else None, None, doc)

def _interface_class(interface, help_text, members):
    doc = interface + (": " + help_text if help_text else "") + """

An object of the type library's interface %s. A property reads as
obj.Name and, when it can be set, is set as obj.Name = value; a property
with arguments reads as obj.Name(args) or obj.Name[arg] and is set as
obj.SetName(args, value) or obj.Name[arg] = value; a method is called as
obj.Name(args). Optional arguments may be left out.""" % interface
    namespace = {"__doc__": doc, "__module__": __name__, "__slots__": (),
                 "__qualname__": interface}
    for name, kind, text, params, result in members:
        if kind == "routine":
            namespace[name] = _Routine(name, interface, text, params, result)
        else:
            namespace[name] = _property(name, kind == "property", text)
    return type(Object)(interface, (Object,), namespace)

_callable_kinds = {}

def _callable_value(value, member):
    # The value of a property whose arguments are all optional, read
    # without them: it is the value, and calling or indexing it reads the
    # property with arguments.
    if isinstance(value, Object):
        object.__setattr__(value, "_call_through", member)
        return value
    base = type(value)
    if base not in (int, float, str):
        return value
    kind = _callable_kinds.get(base)
    if kind is None:
        members = {
            "__doc__": "A property's value that reads the property again when called "
                       "with its optional arguments.",
            "__call__": lambda self, *args: self._member(*args),
            "__repr__": base.__repr__,
            "__str__": base.__str__,
        }
        if base is not str:
            members["__getitem__"] = lambda self, index: self._member[index]
        kind = type("Callable" + base.__name__.capitalize(), (base,), members)
        _callable_kinds[base] = kind
    result = kind(value)
    result._member = member
    return result
)",
             m.attr("__dict__"));
    g_makeMember = py::object(m.attr("Member")).release();
    g_callableValue = py::object(m.attr("_callable_value")).release();
    g_memberNotFoundType = py::object(m.attr("MemberNotFound")).release();
    g_interfaceClass = py::object(m.attr("_interface_class")).release();

    py::class_<EventConnection>(m, "EventConnection")
        .def("Disconnect", &EventConnection::Disconnect,
             "Ends the connection: the sink is told no more events.");
    m.def(
        "Connect",
        [](const ComObjectWrapper& source, const std::string& events, py::object sink) {
            return EventConnection::Make(source.Get(), events, std::move(sink));
        },
        "Connects `sink` to the events of `source` through its event interface `events`.");
    m.def(
        "CreateObject",
        [](const std::string& progId) {
            ComPtr<IDispatch> object;
            std::string error;
            HRESULT hr;
            hr = WithoutGil(
                [&] { return ComClient::CreateObject(progId, object.Receive(), &error); });
            if (FAILED(hr)) RaiseComError(hr, error);
            CLSID clsid;
            if (SUCCEEDED(ComClient::ClassIdFromProgId(progId, &clsid))) RememberTypeLibrary(clsid);
            return Wrap(ComObjectWrapper(object));
        },
        "A new object of the registered class `progId`; its server is started when none runs.");
    m.def(
        "GetObject",
        [](const std::string& progId) {
            ComPtr<IDispatch> object;
            std::string error;
            HRESULT hr;
            hr = WithoutGil(
                [&] { return ComClient::GetActiveObject(progId, object.Receive(), &error); });
            if (FAILED(hr)) RaiseComError(hr, error);
            CLSID clsid;
            if (SUCCEEDED(ComClient::ClassIdFromProgId(progId, &clsid))) RememberTypeLibrary(clsid);
            return Wrap(ComObjectWrapper(object));
        },
        "The running object of the registered class `progId`.");
    m.def(
        "ServerStartedHere",
        [](const ComObjectWrapper& object) { return ComClient::ServerStartedHere(object.Get()); },
        "Whether `obj` is served by a program this script started (CreateObject found none "
        "running) and that still runs: only such a program is the script's to end (Quit). "
        "False for the user's own program and for one another client started.");
    // The type library's constants, found when first asked for (the library
    // of Calvora.Application, read from the registry).
    m.def("__getattr__", [](const std::string& name) -> py::object {
        CLSID clsid;
        if (SUCCEEDED(ComClient::ClassIdFromProgId("Calvora.Application", &clsid)))
            RememberTypeLibrary(clsid);
        std::lock_guard lock(g_typeLibraryMutex);
        for (const auto& [constant, value] : ComClient::LibraryConstants(g_typeLibrary.Get()))
            if (constant == name) return py::int_(value);
        throw py::attribute_error("module 'calvora' has no attribute '" + name + "'");
    });
}
