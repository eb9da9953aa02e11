/*
 * Turns COM type information into a Python-facing description of an interface. DescribeInterface
 * is the way in: it looks the interface's GUID up in a process-wide map and, on a miss, has Build
 * walk the functions and file their get, put and method forms under one lower-case member name.
 * Find lowers a name the same way, so lookups ignore case. The counting methods of FormInfo and
 * MemberInfo then work out argument counts from the stored parameter flags.
 */
#include "python/calvora/member_info.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

namespace CalvoraPython {

namespace {

std::string Lower(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for a negative char,
    // which a UTF-8 byte above 0x7F can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Python's reserved words cannot name a parameter of a signature.
std::string PythonName(std::string name) {
    static const char* const kReserved[] = {
        "False", "None",   "True",  "and",    "as",       "assert", "async",  "await",
        "break", "class",  "continue", "def", "del",      "elif",   "else",   "except",
        "finally", "for",  "from",  "global", "if",       "import", "in",     "is",
        "lambda", "nonlocal", "not", "or",    "pass",     "raise",  "return", "try",
        "while", "with",   "yield"};
    if (name.empty()) return "arg";
    for (const char* word : kReserved)
        if (name == word) return name + "_";
    return name;
}

std::string TypeName(ITypeInfo* owner, const TYPEDESC& type) {
    // The array test comes first because the mask below strips VT_ARRAY, and VT_BYREF with it:
    // VT_BYREF | VT_I4 gives "int", VT_ARRAY | VT_I4 gives "list".
    if (type.vt & VT_ARRAY) return "list";
    switch (type.vt & VT_TYPEMASK) {
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_INT:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
        case VT_UINT:
            return "int";
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return "float";
        case VT_BSTR:
            return "str";
        case VT_BOOL:
            return "bool";
        case VT_USERDEFINED: {
            ComPtr<ITypeInfo> referenced;
            BSTR name = nullptr;
            std::string text = "Object";
            if (SUCCEEDED(owner->GetRefTypeInfo(type.hreftype, referenced.Receive())) &&
                SUCCEEDED(referenced->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr,
                                                       nullptr)))
                text = Utf8FromBstr(name);
            SysFreeString(name);
            return text;
        }
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return "Object";
        default:
            return "object";
    }
}

std::string DefaultText(const VARIANT& value) {
    Variant text;
    // Booleans and floating-point values are written here instead of by VariantChangeType, so that
    // they read as Python: True rather than a number, and 17 significant digits, which bring the
    // same double back. 0.1 comes out as 0.10000000000000001, and a float is widened first.
    if (value.vt == VT_BOOL) return value.boolVal != VARIANT_FALSE ? "True" : "False";
    if (value.vt == VT_R8 || value.vt == VT_R4) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g",
                      value.vt == VT_R8 ? value.dblVal : static_cast<double>(value.fltVal));
        return buffer;
    }
    if (SUCCEEDED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        return value.vt == VT_BSTR ? "\"" + Utf8FromBstr(text.bstrVal) + "\""
                                   : Utf8FromBstr(text.bstrVal);
    return {};
}

std::shared_ptr<const InterfaceInfo> Build(ITypeInfo* info, const TYPEATTR& attributes) {
    auto described = std::make_shared<InterfaceInfo>();
    BSTR typeName = nullptr;
    BSTR typeHelp = nullptr;
    if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &typeName, &typeHelp, nullptr, nullptr))) {
        described->name = Utf8FromBstr(typeName);
        described->help = Utf8FromBstr(typeHelp);
    }
    SysFreeString(typeName);
    SysFreeString(typeHelp);
    for (unsigned f = 0; f < attributes.cFuncs; ++f) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(f, &function))) continue;
        constexpr unsigned kMostNames = 32;
        BSTR names[kMostNames] = {};
        unsigned named = 0;
        info->GetNames(function->memid, names, kMostNames, &named);
        // If GetNames fails, named stays 0, the member name is empty and the function is passed
        // over.
        const std::string memberName = named > 0 ? Utf8FromBstr(names[0]) : std::string();
        if (!memberName.empty() && (function->wFuncFlags & FUNCFLAG_FRESTRICTED) == 0) {
            MemberInfo& member = described->members[Lower(memberName)];
            // Several functions share one entry: the first with a name sets id, help and hidden
            // mark, and later ones only add their forms.
            if (member.name.empty()) {
                member.name = memberName;
                member.id = function->memid;
                member.hidden = (function->wFuncFlags & FUNCFLAG_FHIDDEN) != 0;
                BSTR help = nullptr;
                if (SUCCEEDED(info->GetDocumentation(function->memid, nullptr, &help, nullptr,
                                                     nullptr)))
                    member.help = Utf8FromBstr(help);
                SysFreeString(help);
            }
            // Whatever is neither a method nor a get lands in put, so a by-reference put shares
            // that form, and the later of the two replaces the parameters.
            FormInfo& form = function->invkind == INVOKE_FUNC ? member.method
                             : function->invkind == INVOKE_PROPERTYGET ? member.get
                                                                        : member.put;
            form.present = true;
            form.params.clear();
            // The names are those of the member's first form (a property's
            // get): a put's value is the one past them.
            unsigned nameIndex = 1;
            // For a get Item(index) the names are Item and index, so named is 2. In its put, index
            // takes names[1] and the value, at nameIndex 2, finds none left and becomes "value".
            for (std::int16_t p = 0; p < function->cParams; ++p) {
                const ELEMDESC& element = function->lprgelemdescParam[p];
                const std::uint16_t flags = element.paramdesc.wParamFlags;
                // The return value leaves the loop body before nameIndex moves, so it uses up no
                // name.
                if (flags & PARAMFLAG_FRETVAL) {
                    form.result = TypeName(info, element.tdesc);
                    continue;
                }
                ParamInfo param;
                param.flags = flags;
                param.type = TypeName(info, element.tdesc);
                param.name = PythonName(nameIndex < named ? Utf8FromBstr(names[nameIndex])
                                        : function->invkind == INVOKE_FUNC ||
                                                  function->invkind == INVOKE_PROPERTYGET
                                            ? "arg" + std::to_string(p + 1)
                                            : "value");
                ++nameIndex;
                if (flags & PARAMFLAG_FHASDEFAULT)
                    param.defaultText = DefaultText(element.paramdesc.varDefaultValue);
                form.params.push_back(std::move(param));
            }
        }
        // Freed only after the parameter loop, which still reads names; ReleaseFuncDesc comes last
        // for the same reason, as element refers into function.
        for (unsigned n = 0; n < named; ++n) SysFreeString(names[n]);
        info->ReleaseFuncDesc(function);
    }
    return described;
}

}  // namespace

std::size_t FormInfo::InCount() const {
    return static_cast<std::size_t>(
        std::count_if(params.begin(), params.end(), [](const ParamInfo& p) { return !p.IsOutOnly(); }));
}

std::size_t FormInfo::RequiredCount() const {
    return static_cast<std::size_t>(std::count_if(params.begin(), params.end(), [](const ParamInfo& p) {
        return !p.IsOutOnly() && !p.IsOptional();
    }));
}

std::vector<std::uint16_t> FormInfo::Shape() const {
    std::vector<std::uint16_t> shape;
    for (const ParamInfo& p : params) shape.push_back(p.flags);
    return shape;
}

// The loop stops one short of the end because the last parameter is the value. A put with a
// required index, an optional index and a value gives 1.
std::size_t MemberInfo::PutRequiredIndexCount() const {
    if (!put.present || put.params.empty()) return 0;
    std::size_t required = 0;
    for (std::size_t p = 0; p + 1 < put.params.size(); ++p)
        if (!put.params[p].IsOutOnly() && !put.params[p].IsOptional()) ++required;
    return required;
}

// The pointer reaches into the map and lives only as long as this InterfaceInfo, so hold the
// shared pointer while using it; an unknown name gives null.
const MemberInfo* InterfaceInfo::Find(const std::string& name) const {
    const auto found = members.find(Lower(name));
    return found == members.end() ? nullptr : &found->second;
}

std::shared_ptr<const InterfaceInfo> DescribeInterface(ITypeInfo* info) {
    if (info == nullptr) return nullptr;
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) return nullptr;
    const std::string key = GuidToString(attributes->guid);
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const InterfaceInfo>> described;
    std::shared_ptr<const InterfaceInfo> result;
    {
        std::lock_guard lock(mutex);
        const auto found = described.find(key);
        if (found != described.end()) result = found->second;
    }
    if (!result) {
        // Built outside the lock, so calls into the type information do not hold up other threads.
        // Two threads may both miss and build; emplace keeps the first entry, and the other thread
        // returns its own equal description.
        result = Build(info, *attributes);
        std::lock_guard lock(mutex);
        described.emplace(key, result);
    }
    info->ReleaseTypeAttr(attributes);
    return result;
}

}  // namespace CalvoraPython
