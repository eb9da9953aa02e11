#!/usr/bin/env python3
"""Writes the object model's C++ declarations, dispatch tables, type
information and reference pages from corvane/object_model.odl.

    generate.py <description> --header <corvane.h> --dispatch <file.cpp>
                [--library <file.cpp>] [--slots <file.h>]
                [--help-dir <folder>] [--check-help <folder>]

Every output is written only when its text changed, so that a build does
not recompile what did not change. --check-help compares the reference
pages with those in the folder instead of writing them and fails (exit 1)
naming the first page that differs.
"""

import argparse
import html
import keyword
import os
import re
import sys

SCALARS = {
    # description type: (VARTYPE name, C++ in type, C++ out type, DispatchCall getter)
    "long": ("VT_I4", "std::int32_t", "std::int32_t*"),
    "short": ("VT_I2", "std::int16_t", "std::int16_t*"),
    "double": ("VT_R8", "double", "double*"),
    "float": ("VT_R4", "float", "float*"),
    "BSTR": ("VT_BSTR", "BSTR", "BSTR*"),
    "bool": ("VT_BOOL", "VARIANT_BOOL", "VARIANT_BOOL*"),
    "VARIANT": ("VT_VARIANT", "VARIANT", "VARIANT*"),
    "IUnknown": ("VT_UNKNOWN", "IUnknown*", "IUnknown**"),
    "IDispatch": ("VT_DISPATCH", "IDispatch*", "IDispatch**"),
    "SAFEARRAY(long)": ("VT_ARRAY | VT_I4", "SAFEARRAY*", "SAFEARRAY**"),
    "SAFEARRAY(double)": ("VT_ARRAY | VT_R8", "SAFEARRAY*", "SAFEARRAY**"),
}


class DescriptionError(Exception):
    pass


class Param:
    def __init__(self, type_, name, out=False, optional=False, default=None, retval=False):
        self.inout = False  # by reference both ways: read, then written back
        self.type = type_
        self.name = name
        self.out = out
        self.optional = optional
        self.default = default
        self.retval = retval


class Member:
    def __init__(self, number, kind, name, params, reserved=False, cpp=None, help_=""):
        self.number = number
        self.kind = kind  # get, put, method
        self.name = name
        self.params = params  # including the retval, last
        self.reserved = reserved
        self.cpp = cpp
        self.help = help_
        self.dispid = None
        self.explicit_id = None  # a DISPID the description gives

    def cpp_name(self):
        base = self.cpp or self.name
        if self.kind == "get":
            return "get_" + base
        if self.kind == "put":
            return "put_" + base
        return base


class Interface:
    def __init__(self, name, xx, base, help_):
        self.name = name
        self.xx = xx
        self.base = base
        self.help = help_
        self.own = []
        self.all = []  # base members first
        self.events = False  # a dispatch-only interface a coclass raises its events through


class Enum:
    def __init__(self, name, help_):
        self.name = name
        self.help = help_
        self.values = []  # (name, value, help)


class Coclass:
    def __init__(self, name, xx, default, flags, help_):
        self.name = name
        self.xx = xx
        self.default = default
        self.flags = flags
        self.help = help_
        self.source = None  # the interface of its events


class Model:
    def __init__(self):
        self.library = None
        self.libid = None
        self.major = 0
        self.minor = 0
        self.idform = None
        self.namespace = "Corvane"
        self.source = "corvane/object_model.odl"
        self.progid = ""
        self.helpfile = ""
        self.module = ""
        self.enums = []
        self.constants = []
        self.coclasses = []
        self.interfaces = []
        self.events = []

    def interface(self, name):
        for i in self.interfaces:
            if i.name == name:
                return i
        return None

    def guid(self, xx):
        if xx.startswith("{"):
            return xx.upper()
        return self.idform.replace("xx", xx.upper())


def split_help(text):
    m = re.search(r'"([^"]*)"\s*$', text)
    if not m:
        return text.strip(), ""
    return text[: m.start()].strip(), m.group(1)


def parse_params(text, where):
    params = []
    text = text.strip()
    if not text:
        return params
    for part in re.split(r",(?![^\[]*\])", text):
        part = part.strip()
        flags = ""
        m = re.match(r"^\[([^\]]*)\]\s*(.*)$", part)
        if m:
            flags, part = m.group(1), m.group(2)
        m = re.match(r"^(SAFEARRAY\(\w+\)|\w+)\s+(\w+)$", part)
        if not m:
            raise DescriptionError("%s: cannot read parameter '%s'" % (where, part))
        p = Param(m.group(1), m.group(2))
        for flag in [f.strip() for f in flags.split(",") if f.strip()]:
            if flag == "out":
                p.out = True
            elif flag == "inout":
                p.inout = True
            elif flag == "opt":
                p.optional = True
            elif flag.startswith("opt="):
                p.optional = True
                p.default = flag[4:]
            else:
                raise DescriptionError("%s: unknown flag '%s'" % (where, flag))
        params.append(p)
    return params


MEMBER_HEAD = re.compile(r"^(\d+)\s+(get|put|method)\s+(\w+)\s*")
MEMBER_TAIL = re.compile(
    r"^(?:->\s*(SAFEARRAY\(\w+\)|\w+))?\s*(?:@(\w+))?\s*(?:id=(-?0x[0-9A-Fa-f]+|-?\d+))?\s*$"
)


def split_member(text):
    """(number, kind, name, parameters, result, C++ name) of a member line, or None."""
    head = MEMBER_HEAD.match(text)
    if not head:
        return None
    rest = text[head.end():]
    params = ""
    if rest.startswith("("):
        depth = 0
        for i, c in enumerate(rest):
            depth += c == "("
            depth -= c == ")"
            if depth == 0:
                params, rest = rest[1:i], rest[i + 1:].strip()
                break
        else:
            return None
    tail = MEMBER_TAIL.match(rest)
    if not tail:
        return None
    return head.group(1), head.group(2), head.group(3), params, tail.group(1), tail.group(2), tail.group(3)


RESERVED = re.compile(r"^(\d+)(?:-(\d+))?\s+reserved(?:\s+(\w+))?\s*(?:\(([^)]*)\))?\s*$")


def parse(path):
    model = Model()
    current = None
    in_constants = False
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    for number, raw in enumerate(lines, 1):
        where = "%s:%d" % (os.path.basename(path), number)
        # Whole-line comments only: a help text may hold any character.
        line = "" if raw.lstrip().startswith("#") else raw.rstrip("\n")
        if not line.strip():
            continue
        body, help_ = split_help(line)
        words = body.split()
        head = words[0]
        if current is not None or in_constants:
            if head == "end":
                current = None
                in_constants = False
                continue
            if isinstance(current, Enum) or in_constants:
                m = re.match(r"^(\w+)\s*=\s*(-?\d+)$", body.strip())
                if not m:
                    raise DescriptionError("%s: cannot read constant '%s'" % (where, body))
                entry = (m.group(1), int(m.group(2)), help_)
                if in_constants:
                    model.constants.append(entry)
                else:
                    current.values.append(entry)
                continue
            m = RESERVED.match(body.strip())
            if m:
                first = int(m.group(1))
                last = int(m.group(2)) if m.group(2) else first
                for n in range(first, last + 1):
                    name = m.group(3) if m.group(3) and first == last else "Reserved%d" % n
                    params = parse_params(m.group(4) or "", where)
                    current.own.append(Member(n, "method", name, params, reserved=True))
                continue
            m = split_member(body.strip())
            if not m:
                raise DescriptionError("%s: cannot read member '%s'" % (where, body))
            number_, kind, name, ptext, result, cpp, explicit = m
            params = parse_params(ptext, where)
            if result:
                params.append(Param(result, "result", out=True, retval=True))
            member = Member(int(number_), kind, name, params, cpp=cpp, help_=help_)
            if explicit is not None:
                member.explicit_id = int(explicit, 0)
            if current.events and (kind != "method" or result):
                raise DescriptionError("%s: an event is a method without a result" % where)
            current.own.append(member)
            continue
        if head == "library":
            model.library = words[1]
            model.libid = words[2]
            model.major, model.minor = (int(v) for v in words[3].split("."))
        elif head == "idform":
            model.idform = words[1]
        elif head == "namespace":
            model.namespace = words[1]
        elif head == "source":
            model.source = words[1]
        elif head == "progid":
            model.progid = words[1]
        elif head == "module":
            model.module = words[1]
        elif head == "helpfile":
            model.helpfile = words[1]
        elif head == "enum":
            current = Enum(words[1], help_)
            model.enums.append(current)
        elif head == "constants":
            in_constants = True
        elif head == "coclass":
            # coclass <Name> <xx> : <default> [flags]
            if len(words) < 5 or words[3] != ":":
                raise DescriptionError("%s: cannot read coclass '%s'" % (where, body))
            coclass = Coclass(words[1], words[2], words[4], [w for w in words[5:] if not w.startswith("events=")], help_)
            for w in words[5:]:
                if w.startswith("events="):
                    coclass.source = w[len("events="):]
            model.coclasses.append(coclass)
        elif head == "interface":
            if len(words) != 5 or words[3] != ":":
                raise DescriptionError("%s: cannot read interface '%s'" % (where, body))
            current = Interface(words[1], words[2], words[4], help_)
            model.interfaces.append(current)
        elif head == "events":
            # events <Name> <id>: dispatch-only, no C++ declaration of its own
            if len(words) != 3:
                raise DescriptionError("%s: cannot read events '%s'" % (where, body))
            current = Interface(words[1], words[2], "IDispatch", help_)
            current.events = True
            model.events.append(current)
        else:
            raise DescriptionError("%s: unknown item '%s'" % (where, head))
    resolve(model)
    return model


def resolve(model):
    names = set(SCALARS) | {i.name for i in model.interfaces}
    done = {}

    def members_of(interface, depth=0):
        if interface.name in done:
            return done[interface.name]
        if depth > 20:
            raise DescriptionError("%s: its bases form a cycle" % interface.name)
        if interface.base in ("IDispatch",):
            base = []
        else:
            parent = model.interface(interface.base)
            if parent is None:
                raise DescriptionError("%s: unknown base %s" % (interface.name, interface.base))
            base = members_of(parent, depth + 1)
        expected = len(base) + 1
        for member in interface.own:
            if member.number != expected:
                raise DescriptionError(
                    "%s: member %d comes where member %d belongs"
                    % (interface.name, member.number, expected)
                )
            expected += 1
        interface.all = base + interface.own
        done[interface.name] = interface.all
        return interface.all

    for interface in model.interfaces + model.events:
        members_of(interface)
        for member in interface.own:
            for p in member.params:
                if p.type not in names:
                    raise DescriptionError(
                        "%s.%s: unknown type %s" % (interface.name, member.name, p.type)
                    )
            if member.kind == "get" and (not member.params or not member.params[-1].retval):
                raise DescriptionError("%s.%s: a get needs a result" % (interface.name, member.name))
            if member.kind == "put" and (not member.params or member.params[-1].out):
                raise DescriptionError("%s.%s: a put needs a value" % (interface.name, member.name))
    # DISPIDs: the one the description gives, else the member number of the
    # first member of a name.
    for interface in model.interfaces + model.events:
        first = {}
        for member in interface.all:
            if member.explicit_id is not None:
                member.dispid = str(member.explicit_id)
            elif member.name == "Item":
                member.dispid = "DISPID_VALUE"
            elif member.name == "_NewEnum":
                member.dispid = "DISPID_NEWENUM"
            else:
                first.setdefault(member.name, member.number)
                member.dispid = str(first[member.name])
        cpp = set()
        for member in interface.all:
            key = member.cpp_name()
            if key in cpp:
                raise DescriptionError("%s: two members named %s" % (interface.name, key))
            cpp.add(key)
    for coclass in model.coclasses:
        # A class whose only interfaces are another library's answers IDispatch.
        if coclass.default != "IDispatch" and model.interface(coclass.default) is None:
            raise DescriptionError("coclass %s: unknown interface %s" % (coclass.name, coclass.default))
        if coclass.source is not None and coclass.source not in [e.name for e in model.events]:
            raise DescriptionError("coclass %s: unknown events %s" % (coclass.name, coclass.source))


def ordered(model):
    """Interfaces with every base before the interfaces derived from it."""
    result, seen = [], set()

    def visit(interface):
        if interface.name in seen:
            return
        parent = model.interface(interface.base)
        if parent is not None:
            visit(parent)
        seen.add(interface.name)
        result.append(interface)

    for interface in model.interfaces:
        visit(interface)
    return result


def is_object(model, type_):
    return model.interface(type_) is not None


def cpp_type(model, p):
    if is_object(model, p.type):
        return p.type + ("**" if p.out else "*")
    vt, in_type, out_type = SCALARS[p.type]
    return out_type if p.out or p.inout else in_type


def cpp_signature(model, member, with_names=True):
    parts = []
    for p in member.params:
        t = cpp_type(model, p)
        parts.append("%s %s" % (t, p.name) if with_names else t)
    return ", ".join(parts)


def cpp_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def generated(model):
    return "// Generated by corvane/generate.py from %s: do not edit.\n" % model.source


def guid_expr(model, xx):
    """A C++ constant expression of the id `xx` (two hex digits of the id form, or a whole id)."""
    if not xx.startswith("{"):
        return "%sId(0x%s)" % (model.namespace, xx)
    g = xx.strip("{}").split("-")
    data4 = g[3] + g[4]
    bytes4 = ", ".join("0x%s" % data4[i : i + 2] for i in range(0, 16, 2)).upper().replace("0X", "0x")
    return "GUID{0x%su, 0x%s, 0x%s, {%s}}" % (g[0].upper(), g[1].upper(), g[2].upper(), bytes4)


def own_header_intro(model):
    return [
        "#pragma once\n",
        generated(model),
        "//\n",
        "// %s: the interfaces of the type library %s %d.%d.\n" % (model.namespace, model.library, model.major, model.minor),
        "//\n",
        "// Every interface is dual: its members follow the seven entries of IUnknown\n",
        "// and IDispatch in exactly the order below, because clients that call\n",
        "// through the table rely on it. Late-bound clients reach the same members\n",
        "// by name through IDispatch (InterfaceDispatch<I>) with the DISPIDs the\n",
        "// description gives. A by-reference argument is read before the member\n",
        "// runs and written back after it succeeds; an object passed by reference\n",
        "// arrives as the object. Event interfaces are dispatch-only: their DISPIDs\n",
        "// are the constants below.\n",
        "\n",
        "#include <cstdint>\n\n",
        '#include "platform/com/bstr.h"\n',
        '#include "platform/com/dispatch.h"\n',
        '#include "platform/com/unknown.h"\n',
        '#include "platform/com/variant.h"\n\n',
        "struct SAFEARRAY;\n\n",
        "namespace %s {\n\n" % model.namespace,
    ]


# ---------------------------------------------------------------------------
# The declarations.


def header(model):
    if model.idform is None:
        return own_header(model)
    out = [
        "#pragma once\n",
        generated(model),
        "//\n",
        "// Corvane: the interfaces of the object model that clients of Calvex use.\n",
        "//\n",
        "// Every interface is dual: its members follow the seven entries of IUnknown\n",
        "// and IDispatch in exactly the order below (member n is entry n + 6 of the\n",
        "// table of functions), because clients that call through the table rely on\n",
        "// it. A member without a function keeps its place and answers E_NOTIMPL.\n",
        "// Late-bound clients reach the same members by name through IDispatch\n",
        "// (InterfaceDispatch<I>, generated with these declarations): the DISPID of\n",
        "// a member is its number (a property's put shares its get's), Item is\n",
        "// DISPID_VALUE and _NewEnum DISPID_NEWENUM.\n",
        "//\n",
        "// Results: S_OK; S_FALSE with a null out value when the thing asked for\n",
        "// does not exist; E_POINTER for a null out pointer; E_NOTIMPL; failures\n",
        "// with a text set the thread's error information.\n",
        "\n",
        "#include <cstdint>\n\n",
        '#include "platform/com/bstr.h"\n',
        '#include "platform/com/dispatch.h"\n',
        '#include "platform/com/unknown.h"\n',
        '#include "platform/com/variant.h"\n\n',
        "struct SAFEARRAY;\n\n",
        "namespace Corvane {\n\n",
        "// %s: the form of every id of the model.\n" % model.idform,
        "constexpr GUID CorvaneId(std::uint32_t xx) {\n",
    ]
    g = model.idform.strip("{}").split("-")
    data4 = g[3] + g[4]
    bytes4 = ", ".join("0x%s" % data4[i : i + 2] for i in range(0, 16, 2))
    out.append(
        "    return GUID{0x%sxxu | (xx & 0xFFu), 0x%s, 0x%s, {%s}};\n".replace("xxu", "00u")
        % (g[0][:6], g[1], g[2], bytes4)
    )
    out.append("}\n\n")
    lib = model.libid.strip("{}")
    out.append("// The type library `%s`, version %d.%d.\n" % (model.library, model.major, model.minor))
    out.append(
        "inline constexpr GUID LIBID_%s = CorvaneId(0x%s);\n" % (model.library, lib[6:8])
    )
    out.append("inline constexpr unsigned short kLibraryMajor = %d;\n" % model.major)
    out.append("inline constexpr unsigned short kLibraryMinor = %d;\n" % model.minor)
    out.append("// The ProgID of the running application.\n")
    out.append("inline constexpr const char* kApplicationProgId = %s;\n" % cpp_string(model.progid))
    out.append("// The page of the help folder that error information names.\n")
    out.append("inline constexpr const char* kObjectModelHelpFile = %s;\n\n" % cpp_string(model.helpfile))
    for coclass in model.coclasses:
        out.append("// Coclass %s: %s\n" % (coclass.name, coclass.help))
        out.append("inline constexpr CLSID CLSID_%s = CorvaneId(0x%s);\n" % (coclass.name, coclass.xx))
    out.append("\n")
    for enum in model.enums:
        out.append("// %s\n" % enum.help)
        out.append("enum %s : std::int32_t {\n" % enum.name)
        for name, value, help_ in enum.values:
            out.append("    %s = %d,%s\n" % (name, value, ("  // " + help_) if help_ else ""))
        out.append("};\n\n")
    for name, value, help_ in model.constants:
        out.append("inline constexpr std::int32_t %s = %d;%s\n" % (name, value, ("  // " + help_) if help_ else ""))
    out.append("\n")
    for interface in model.interfaces:
        out.append("struct %s;\n" % interface.name)
    out.append("\n")
    for interface in ordered(model):
        out.append("// %s\n" % interface.help)
        out.append("struct %s : %s {\n" % (interface.name, interface.base))
        out.append("    static constexpr IID kIid = CorvaneId(0x%s);\n" % interface.xx)
        for member in interface.own:
            sig = cpp_signature(model, member)
            if member.reserved:
                out.append(
                    "    virtual HRESULT %s(%s) { return E_NOTIMPL; }  // %d\n"
                    % (member.cpp_name(), cpp_signature(model, member, False), member.number)
                )
            else:
                out.append("    virtual HRESULT %s(%s) = 0;  // %d\n" % (member.cpp_name(), sig, member.number))
        out.append("\n  protected:\n    ~%s() = default;\n};\n\n" % interface.name)
    out.append("}  // namespace Corvane\n\n")
    out.append("// The dispatch tables of the interfaces (the member functions bound by name).\n")
    for interface in model.interfaces:
        out.append(
            "template <>\nstruct InterfaceDispatch<Corvane::%s> {\n"
            "    static const DispatchTable& Table();\n"
            "    static constexpr const IID& Library() { return Corvane::LIBID_%s; }\n"
            "    static constexpr unsigned short kMajor = %d;\n"
            "    static constexpr unsigned short kMinor = %d;\n"
            "    static constexpr const char* kModule = %s;\n"
            "};\n" % (interface.name, model.library, model.major, model.minor, cpp_string(model.module))
        )
    return "".join(out)


def own_header(model):
    """The declarations of a library whose ids are given one by one."""
    ns = model.namespace
    out = own_header_intro(model)
    out.append("// The type library `%s`, version %d.%d.\n" % (model.library, model.major, model.minor))
    out.append("inline constexpr GUID LIBID_%s = %s;\n" % (model.library, guid_expr(model, model.libid)))
    out.append("inline constexpr unsigned short kLibraryMajor = %d;\n" % model.major)
    out.append("inline constexpr unsigned short kLibraryMinor = %d;\n" % model.minor)
    out.append("inline constexpr const char* kLibraryName = %s;\n" % cpp_string(model.library))
    out.append("inline constexpr const char* kHelpFile = %s;\n\n" % cpp_string(model.helpfile))
    for coclass in model.coclasses:
        out.append("// Coclass %s: %s\n" % (coclass.name, coclass.help))
        out.append("inline constexpr CLSID CLSID_%s = %s;\n" % (coclass.name, guid_expr(model, coclass.xx)))
    out.append("\n")
    for enum in model.enums:
        out.append("// %s\n" % enum.help)
        out.append("enum %s : std::int32_t {\n" % enum.name)
        for name, value, help_ in enum.values:
            out.append("    %s = %d,%s\n" % (name, value, ("  // " + help_) if help_ else ""))
        out.append("};\n\n")
    for events in model.events:
        out.append("// %s\n" % events.help)
        out.append("inline constexpr IID DIID_%s = %s;\n" % (events.name, guid_expr(model, events.xx)))
        for member in events.all:
            out.append("inline constexpr DISPID DISPID_%s_%s = %s;\n" % (events.name, member.name, member.dispid))
        out.append("\n")
    for interface in model.interfaces:
        out.append("struct %s;\n" % interface.name)
    out.append("\n")
    for interface in ordered(model):
        out.append("// %s\n" % interface.help)
        out.append("struct %s : %s {\n" % (interface.name, interface.base))
        out.append("    static constexpr IID kIid = %s;\n" % guid_expr(model, interface.xx))
        for member in interface.own:
            out.append(
                "    virtual HRESULT %s(%s) = 0;  // %d, DISPID %s\n"
                % (member.cpp_name(), cpp_signature(model, member), member.number, member.dispid)
            )
        out.append("\n  protected:\n    ~%s() = default;\n};\n\n" % interface.name)
    out.append("}  // namespace %s\n\n" % ns)
    out.append("// The dispatch tables of the interfaces (the member functions bound by name).\n")
    for interface in model.interfaces:
        out.append(
            "template <>\nstruct InterfaceDispatch<%s::%s> {\n"
            "    static const DispatchTable& Table();\n"
            "    static constexpr const IID& Library() { return %s::LIBID_%s; }\n"
            "    static constexpr unsigned short kMajor = %d;\n"
            "    static constexpr unsigned short kMinor = %d;\n"
            "    static constexpr const char* kModule = %s;\n"
            "};\n" % (ns, interface.name, ns, model.library, model.major, model.minor, cpp_string(model.module))
        )
    return "".join(out)


# ---------------------------------------------------------------------------
# The dispatch tables.

GETTER = {
    "long": "GetLong",
    "short": "GetShort",
    "double": "GetDouble",
    "float": "GetFloat",
    "bool": "GetBool",
}


def default_literal(p):
    if p.default is None:
        return None
    if p.type in ("double", "float"):
        return p.default
    if p.type in ("long", "short"):
        return p.default
    if p.type == "bool":
        return "VARIANT_TRUE" if p.default.lower() in ("true", "-1") else "VARIANT_FALSE"
    raise DescriptionError("a default of type %s is not offered" % p.type)


def invoker(model, interface, member, fname):
    ins = [p for p in member.params if not p.out]
    # One template per member, instantiated for every interface that
    # inherits it: `self` is always the pointer of the interface called.
    has_result = any(p.retval for p in member.params)
    lines = [
        "template <class Self>\nHRESULT %s(void* self, DispatchCall& call, VARIANT*%s) {\n"
        % (fname, " result" if has_result else "")
    ]
    lines.append("    auto* object = static_cast<Self*>(self);\n")
    lines.append("    HRESULT hr = S_OK;\n")
    args = []
    retval = None
    for index, p in enumerate(member.params):
        a = "a%d" % index
        if p.retval:
            retval = p
            if is_object(model, p.type):
                lines.append("    %s::%s* %s = nullptr;\n" % (model.namespace, p.type, a))
            elif p.type == "VARIANT":
                lines.append("    Variant %s;\n" % a)
            elif p.type.startswith("SAFEARRAY"):
                lines.append("    SAFEARRAY* %s = nullptr;\n" % a)
            else:
                lines.append("    %s %s{};\n" % (SCALARS[p.type][1], a))
            args.append("&" + a)
            continue
        opt = "true" if p.optional else "false"
        if p.out:
            # The caller's slot (a reference) is checked before the call and
            # written after it; a slot left out gives the member a null pointer.
            vt = "VT_DISPATCH" if is_object(model, p.type) else SCALARS[p.type][0]
            lines.append("    OutSlot o%d;\n" % index)
            lines.append(
                "    if (FAILED(hr = call.Out(%d, %s, %s, &o%d))) return hr;\n" % (index, vt, opt, index)
            )
            if is_object(model, p.type):
                lines.append("    %s::%s* %s = nullptr;\n" % (model.namespace, p.type, a))
            elif p.type == "VARIANT":
                lines.append("    Variant %s;\n" % a)
            elif p.type.startswith("SAFEARRAY"):
                lines.append("    SAFEARRAY* %s = nullptr;\n" % a)
            else:
                lines.append("    %s %s{};\n" % (SCALARS[p.type][1], a))
            args.append("o%d.Wanted() ? &%s : nullptr" % (index, a))
            continue
        if p.inout and not is_object(model, p.type):
            # Read through the caller's reference, then written back on success.
            lines.append("    OutSlot o%d;\n" % index)
            lines.append(
                "    if (FAILED(hr = call.Out(%d, %s, %s, &o%d))) return hr;\n" % (index, SCALARS[p.type][0], opt, index)
            )
            if p.type in GETTER:
                lines.append("    %s %s{};\n" % (SCALARS[p.type][1], a))
                lines.append("    if (FAILED(hr = call.%s(%d, &%s))) return hr;\n" % (GETTER[p.type], index, a))
            elif p.type == "BSTR":
                lines.append("    Variant v%d;\n" % index)
                lines.append("    if (FAILED(hr = call.GetBstr(%d, &v%d, %s))) return hr;\n" % (index, index, opt))
                # The member owns the string while it runs (it may replace it).
                lines.append("    BSTR %s = v%d.bstrVal;\n    v%d.bstrVal = nullptr;\n    v%d.vt = VT_EMPTY;\n" % (a, index, index, index))
            else:
                raise DescriptionError("type %s cannot be passed by reference" % p.type)
            args.append("&" + a)
            continue
        if is_object(model, p.type):
            lines.append("    ComPtr<%s::%s> %s;\n" % (model.namespace, p.type, a))
            lines.append(
                "    if (FAILED(hr = call.GetObject(%d, %s, %s.Receive()))) return hr;\n" % (index, opt, a)
            )
            args.append("%s.Get()" % a)
        elif p.type in GETTER:
            d = default_literal(p)
            lines.append("    %s %s{};\n" % (SCALARS[p.type][1], a))
            if d is not None:
                lines.append(
                    "    if (FAILED(hr = call.%s(%d, &%s, %s))) return hr;\n" % (GETTER[p.type], index, a, d)
                )
            else:
                lines.append("    if (FAILED(hr = call.%s(%d, &%s))) return hr;\n" % (GETTER[p.type], index, a))
            args.append(a)
        elif p.type == "BSTR":
            lines.append("    Variant %s;\n" % a)
            lines.append("    if (FAILED(hr = call.GetBstr(%d, &%s, %s))) return hr;\n" % (index, a, opt))
            args.append("%s.bstrVal" % a)
        elif p.type == "VARIANT":
            lines.append("    Variant %s;\n" % a)
            lines.append("    if (FAILED(hr = call.GetVariant(%d, &%s, %s))) return hr;\n" % (index, a, opt))
            args.append(a)
        elif p.type == "IDispatch":
            lines.append("    ComPtr<IDispatch> %s;\n" % a)
            lines.append(
                "    if (FAILED(hr = call.GetObject(%d, %s, %s.Receive()))) return hr;\n" % (index, opt, a)
            )
            args.append("%s.Get()" % a)
        elif p.type == "IUnknown":
            lines.append("    ComPtr<IUnknown> %s;\n" % a)
            lines.append(
                "    if (FAILED(hr = call.GetUnknown(%d, %s, %s.Receive()))) return hr;\n" % (index, opt, a)
            )
            args.append("%s.Get()" % a)
        elif p.type.startswith("SAFEARRAY"):
            lines.append("    Variant %s;\n" % a)
            lines.append(
                "    if (FAILED(hr = call.GetArray(%d, %s, &%s, %s))) return hr;\n"
                % (index, SCALARS[p.type][0], a, opt)
            )
            args.append("%s.parray" % a)
        else:
            raise DescriptionError("type %s cannot be passed" % p.type)
    lines.append("    call.MarkMemberCalled();\n")
    lines.append("    hr = object->%s(%s);\n" % (member.cpp_name(), ", ".join(args)))
    # Out slots are written on success only; a failed member's values are freed.
    for index, p in enumerate(member.params):
        if (p.out and not p.retval) or (p.inout and not is_object(model, p.type)):
            a = "a%d" % index
            lines.append("    call.WriteOut(hr, o%d, %s);\n" % (index, a))
    if retval is not None:
        a = "a%d" % (len(member.params) - 1)
        if is_object(model, retval.type):
            lines.append("    return call.Return(hr, static_cast<IDispatch*>(%s), result);\n" % a)
        elif retval.type.startswith("SAFEARRAY"):
            lines.append("    return call.ReturnArray(hr, %s, %s, result);\n" % (a, SCALARS[retval.type][0]))
        elif retval.type == "bool":
            lines.append("    return call.ReturnBool(hr, %s, result);\n" % a)
        else:
            lines.append("    return call.Return(hr, %s, result);\n" % a)
    else:
        lines.append("    return hr;\n")
    lines.append("}\n\n")
    return "".join(lines)


def kind_flag(member):
    return {
        "get": "DISPATCH_PROPERTYGET",
        "put": "DISPATCH_PROPERTYPUT",
        "method": "DISPATCH_METHOD",
    }[member.kind]


def dispatch(model, header_name):
    out = [
        generated(model),
        "// The dispatch tables: every member of every interface bound by name for\n",
        "// late-bound calls, with its arguments converted, its [out] arguments\n",
        "// written through the caller's references and its optional arguments\n",
        "// given their defaults.\n\n",
        '#include "%s"\n\n' % header_name,
        "#include <cstdint>\n\n",
        '#include "platform/com/com_ptr.h"\n\n',
        "namespace {\n\n",
    ]
    tables = []
    declared = {}
    for interface in model.interfaces:
        for member in interface.own:
            fname = "Invoke_%s_%d" % (interface.name, member.number)
            declared[(interface.name, member.number)] = fname
            out.append(invoker(model, interface, member, fname))

    def owner(interface, number):
        while (interface.name, number) not in declared:
            interface = model.interface(interface.base)
        return declared[(interface.name, number)]

    for interface in model.interfaces:
        entries = []
        for member in interface.all:
            fname = "%s<%s::%s>" % (owner(interface, member.number), model.namespace, interface.name)
            ins = [p for p in member.params if not p.retval]
            required = len([p for p in ins if not p.optional])
            entries.append(
                "        {%s, %s, %s, %d, &%s, %d},\n"
                % (cpp_string(member.name), member.dispid, kind_flag(member), len(ins), fname, required)
            )
        tables.append(
            "const DispatchTable& InterfaceDispatch<%s::%s>::Table() {\n"
            "    static const DispatchTable table{\n%s    };\n    return table;\n}\n\n"
            % (model.namespace, interface.name, "".join(entries))
        )
    out.append("}  // namespace\n\n")
    out.extend(tables)
    return "".join(out)


# ---------------------------------------------------------------------------
# The type information served by Corvane.so.


def vt_of(model, type_):
    if is_object(model, type_):
        return "VT_DISPATCH"
    return SCALARS[type_][0]


def library(model):
    out = [
        generated(model),
        "// The type information of the library: every interface with its\n",
        "// functions and their parameters, the coclasses and the enumerations.\n\n",
        "#include <iterator>\n\n",
        '#include "platform/com/type_library_data.h"\n\n',
        "namespace {\n\n",
        "using namespace TypeLibraryData;\n\n",
    ]
    types = []
    for enum in model.enums:
        out.append("const Constant k%s[] = {\n" % enum.name)
        for name, value, help_ in enum.values:
            out.append("    {%s, %d, %s},\n" % (cpp_string(name), value, cpp_string(help_)))
        out.append("};\n\n")
        types.append(
            "    {Kind::Enum, %s, nullptr, nullptr, 0, %d, nullptr, k%s, %s},\n"
            % (cpp_string(enum.name), len(enum.values), enum.name, cpp_string(enum.help))
        )
    for interface in model.interfaces + model.events:
        for member in interface.all:
            if not member.params:
                continue
            out.append("const Param k%s_%d[] = {\n" % (interface.name, member.number))
            for p in member.params:
                flags = []
                flags.append("kParamIn | kParamOut" if p.inout else "kParamOut" if p.out else "kParamIn")
                if p.retval:
                    flags.append("kParamRetval")
                if p.optional:
                    flags.append("kParamOptional")
                if p.default is not None:
                    flags.append("kParamHasDefault")
                out.append(
                    "    {%s, %s, %s, %s, %s},\n"
                    % (
                        cpp_string(p.name),
                        vt_of(model, p.type),
                        cpp_string(p.type) if is_object(model, p.type) else "nullptr",
                        " | ".join(flags),
                        cpp_string(p.default) if p.default is not None else "nullptr",
                    )
                )
            out.append("};\n\n")
        out.append("const Function k%s[] = {\n" % interface.name)
        for member in interface.all:
            invoke = {"get": "kInvokeGet", "put": "kInvokePut", "method": "kInvokeFunc"}[member.kind]
            if member.kind == "put" and is_object(model, member.params[-1].type):
                invoke = "kInvokePutRef"
            flags = "kFuncHidden" if member.reserved else "0"
            dispid = {"DISPID_VALUE": "0", "DISPID_NEWENUM": "-4"}.get(member.dispid, member.dispid)
            params = "k%s_%d" % (interface.name, member.number) if member.params else "nullptr"
            out.append(
                "    {%s, %s, %s, %s, %d, %d, %s, %s},\n"
                % (
                    cpp_string(member.name),
                    dispid,
                    invoke,
                    flags,
                    member.number,
                    len(member.params),
                    params,
                    cpp_string(member.help),
                )
            )
        out.append("};\n\n")
        types.append(
            "    {Kind::Interface, %s, %s, %s, %s, %d, k%s, nullptr, %s},\n"
            % (
                cpp_string(interface.name),
                cpp_string(model.guid(interface.xx)),
                cpp_string(interface.base),
                "0" if interface.events else "kTypeDual",
                len(interface.all),
                interface.name,
                cpp_string(interface.help),
            )
        )
    for coclass in model.coclasses:
        flags = []
        if "noncreatable" not in coclass.flags:
            flags.append("kTypeCreatable")
        if "aggregatable" in coclass.flags:
            flags.append("kTypeAggregatable")
        types.append(
            "    {Kind::Coclass, %s, %s, %s, %s, 0, nullptr, nullptr, %s},\n"
            % (
                cpp_string(coclass.name),
                cpp_string(model.guid(coclass.xx)),
                cpp_string(coclass.default),
                " | ".join(flags) if flags else "0",
                cpp_string(coclass.help),
            )
        )
    out.append("const Type kTypes[] = {\n%s};\n\n" % "".join(types))
    out.append("}  // namespace\n\n")
    out.append(
        'extern "C" __attribute__((visibility("default"))) const TypeLibraryData::Library*\n'
        "CalvoraTypeLibrary() {\n"
        "    static const Library library = {\n"
        "        kLayout, %s, %s, %d, %d, %s, kTypes, std::size(kTypes),\n"
        "    };\n"
        "    return &library;\n"
        "}\n"
        % (cpp_string(model.library), cpp_string(model.libid), model.major, model.minor, cpp_string(model.helpfile))
    )
    return "".join(out)


# ---------------------------------------------------------------------------
# Where each member sits in its interface's table of functions, for the
# test that compares declarations and type information.


def slots(model, header_name):
    out = [
        "#pragma once\n",
        generated(model),
        "// Visits every member of every interface with its member number and its\n",
        "// pointer to member function, and every interface with its dispatch\n",
        "// table, so that a test can compare the declared position in the table of\n",
        "// functions and the late-bound members with the type information.\n\n",
        '#include "%s"\n\n' % header_name,
        "namespace Corvane {\n\n",
        "template <class Visitor>\n",
        "void VisitMemberSlots(Visitor&& visit) {\n",
    ]
    for interface in model.interfaces:
        for member in interface.all:
            out.append(
                "    visit(%s, %s::kIid, %s, %d, &%s::%s);\n"
                % (cpp_string(interface.name), interface.name, cpp_string(member.name), member.number, interface.name, member.cpp_name())
            )
    out.append("}\n\n")
    out.append("// Visits every interface with its name, IID and dispatch table.\n")
    out.append("template <class Visitor>\nvoid VisitInterfaces(Visitor&& visit) {\n")
    for interface in model.interfaces:
        out.append(
            "    visit(%s, %s::kIid, InterfaceDispatch<%s>::Table());\n"
            % (cpp_string(interface.name), interface.name, interface.name)
        )
    out.append("}\n\n}  // namespace Corvane\n")
    return "".join(out)


# ---------------------------------------------------------------------------
# Reference pages.

STYLE = (
    "<style>body{font-family:sans-serif;} h1{font-size:150%;} code{font-family:monospace;} "
    "td,th{vertical-align:top;padding-right:1em;text-align:left;}</style>"
)


def page(title, body):
    return (
        '<html><head><meta charset="utf-8"><title>%s</title>%s</head><body>\n%s'
        '<p><a href="index.htm">The object model</a> &middot; <a href="../object_model.htm">'
        "Overview</a></p>\n</body></html>\n" % (html.escape(title), STYLE, body)
    )


def link(model, type_):
    if is_object(model, type_):
        return '<a href="%s.htm"><code>%s</code></a>' % (type_, type_)
    return "<code>%s</code>" % html.escape(type_)


def help_pages(model):
    pages = {}
    rows = []
    for interface in model.interfaces:
        body = ["<h1>%s</h1>\n<p>%s</p>\n" % (interface.name, html.escape(interface.help))]
        body.append(
            "<p>Interface id <code>%s</code>; based on %s.</p>\n"
            % (model.guid(interface.xx), link(model, interface.base))
        )
        body.append(
            "<table>\n<tr><th>No.</th><th>Member</th><th>Kind</th><th>Parameters</th>"
            "<th>Result</th><th>DISPID</th></tr>\n"
        )
        for member in interface.all:
            if member.reserved:
                body.append(
                    "<tr><td>%d</td><td colspan=5>(no function: E_NOTIMPL)</td></tr>\n" % member.number
                )
                continue
            params = []
            result = ""
            for p in member.params:
                if p.retval:
                    result = link(model, p.type)
                    continue
                flags = []
                if p.out:
                    flags.append("out")
                if p.optional:
                    flags.append("optional" + ("" if p.default is None else ", default " + p.default))
                params.append(
                    "%s%s <i>%s</i>"
                    % ("[%s] " % ", ".join(flags) if flags else "", link(model, p.type), p.name)
                )
            dispid = {"DISPID_VALUE": "0", "DISPID_NEWENUM": "-4"}.get(member.dispid, member.dispid)
            body.append(
                "<tr><td>%d</td><td><code>%s</code>%s</td><td>%s</td><td>%s</td><td>%s</td><td>%s</td></tr>\n"
                % (
                    member.number,
                    member.name,
                    (" &mdash; " + html.escape(member.help)) if member.help else "",
                    member.kind,
                    ", ".join(params),
                    result,
                    dispid,
                )
            )
        body.append("</table>\n")
        pages[interface.name + ".htm"] = page(interface.name, "".join(body))
        rows.append(
            '<tr><td><a href="%s.htm"><code>%s</code></a></td><td>%s</td></tr>\n'
            % (interface.name, interface.name, html.escape(interface.help))
        )
    enums = []
    for enum in model.enums:
        enums.append("<h3>%s</h3>\n<p>%s</p>\n<table>\n" % (enum.name, html.escape(enum.help)))
        for name, value, help_ in enum.values:
            enums.append("<tr><td><code>%s</code></td><td>%d</td><td>%s</td></tr>\n" % (name, value, html.escape(help_)))
        enums.append("</table>\n")
    coclasses = "".join(
        "<tr><td><code>%s</code></td><td>%s</td><td>%s</td></tr>\n"
        % (c.name, link(model, c.default), html.escape(c.help))
        for c in model.coclasses
    )
    index = (
        "<h1>The object model: reference</h1>\n"
        "<p>Type library <code>%s</code> %d.%d (<code>%s</code>); clients start from "
        "<code>%s</code>.</p>\n<h2>Classes</h2>\n<table>\n%s</table>\n"
        "<h2>Interfaces</h2>\n<table>\n%s</table>\n<h2>Enumerations</h2>\n%s"
        % (model.library, model.major, model.minor, model.libid, model.progid, coclasses, "".join(rows), "".join(enums))
    )
    pages["index.htm"] = page("The object model: reference", index)
    return pages


# ---------------------------------------------------------------------------
# Typed proxies: every interface over a late-bound object, for objects of
# another process that early-bound code asks for a typed interface.


def proxies(model, header_name):
    out = [
        generated(model),
        "// The typed proxies: each interface implemented by calls through another\n",
        "// object's IDispatch (platform/com/typed_proxy.h).\n\n",
        '#include "corvane/typed_proxies.h"\n\n',
        "#include <atomic>\n\n",
        '#include "%s"\n' % header_name,
        '#include "platform/com/typed_proxy.h"\n\n',
        "namespace Corvane {\nnamespace {\n\n",
    ]
    flags = {"get": "DISPATCH_PROPERTYGET", "put": "DISPATCH_PROPERTYPUT", "method": "DISPATCH_METHOD"}
    for interface in model.interfaces:
        cls = "TypedProxy_%s" % interface.name
        bases = []
        walk = interface
        while walk is not None:
            bases.append(walk.name)
            walk = model.interface(walk.base)
        answered = " || ".join("riid == Corvane::%s::kIid" % b for b in bases)
        out.append("class %s final : public Corvane::%s {\n  public:\n" % (cls, interface.name))
        out.append("    explicit %s(IDispatch* inner) : m_inner(inner) {}\n" % cls)
        out.append(
            "    HRESULT QueryInterface(const IID& riid, void** ppv) override {\n"
            "        if (ppv == nullptr) return E_POINTER;\n"
            "        if (%s) {\n"
            "            *ppv = static_cast<Corvane::%s*>(this);\n"
            "            AddRef();\n"
            "            return S_OK;\n"
            "        }\n"
            "        return m_inner->QueryInterface(riid, ppv);\n"
            "    }\n" % (answered, interface.name)
        )
        out.append(
            "    unsigned long AddRef() override { return ++m_refs; }\n"
            "    unsigned long Release() override {\n"
            "        const unsigned long left = --m_refs;\n"
            "        if (left == 0) delete this;\n"
            "        return left;\n"
            "    }\n"
            "    HRESULT GetTypeInfoCount(unsigned int* count) override { return m_inner->GetTypeInfoCount(count); }\n"
            "    HRESULT GetTypeInfo(unsigned int index, LCID lcid, ITypeInfo** info) override {\n"
            "        return m_inner->GetTypeInfo(index, lcid, info);\n"
            "    }\n"
            "    HRESULT GetIDsOfNames(const IID& riid, LPOLESTR* names, unsigned int count, LCID lcid,\n"
            "                          DISPID* ids) override {\n"
            "        return m_inner->GetIDsOfNames(riid, names, count, lcid, ids);\n"
            "    }\n"
            "    HRESULT Invoke(DISPID id, const IID& riid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,\n"
            "                   VARIANT* result, EXCEPINFO* excep, unsigned int* argErr) override {\n"
            "        return m_inner->Invoke(id, riid, lcid, flags, params, result, excep, argErr);\n"
            "    }\n"
        )
        for member in interface.all:
            if member.reserved:
                continue
            out.append("    HRESULT %s(%s) override {\n" % (member.cpp_name(), cpp_signature(model, member)))
            out.append(
                "        TypedProxyCall call(m_inner.Get(), %s, %s, %s);\n"
                % (member.dispid, flags[member.kind], cpp_string(member.name))
            )
            for p in member.params:
                if p.retval:
                    continue
                if p.out:
                    out.append("        call.Out();\n")
                elif is_object(model, p.type) or p.type == "IDispatch":
                    out.append("        call.In(static_cast<IUnknown*>(%s), VT_DISPATCH);\n" % p.name)
                elif p.type == "IUnknown":
                    out.append("        call.In(%s, VT_UNKNOWN);\n" % p.name)
                elif p.type == "bool":
                    out.append("        call.InBool(%s);\n" % p.name)
                elif p.type.startswith("SAFEARRAY"):
                    out.append("        call.In(%s, %s);\n" % (p.name, SCALARS[p.type][0]))
                else:
                    out.append("        call.In(%s);\n" % p.name)
            out.append("        HRESULT hr = call.Invoke();\n")
            slot = 0
            for p in member.params:
                if not p.out:
                    continue
                index = -1 if p.retval else slot
                if not p.retval:
                    slot += 1
                if is_object(model, p.type):
                    out.append(
                        "        hr = call.Take(hr, %d, Corvane::%s::kIid, reinterpret_cast<void**>(%s));\n"
                        % (index, p.type, p.name)
                    )
                elif p.type in ("IDispatch", "IUnknown"):
                    out.append(
                        "        hr = call.Take(hr, %d, IID_%s, reinterpret_cast<void**>(%s));\n"
                        % (index, p.type, p.name)
                    )
                elif p.type == "bool":
                    out.append("        hr = call.TakeBool(hr, %d, %s);\n" % (index, p.name))
                else:
                    out.append("        hr = call.Take(hr, %d, %s);\n" % (index, p.name))
            out.append("        return hr;\n    }\n")
        out.append(
            "\n  private:\n    ComPtr<IDispatch> m_inner;\n    std::atomic<unsigned long> m_refs{0};\n};\n\n"
        )
    out.append("}  // namespace\n}  // namespace Corvane\n\n")
    out.append("HRESULT Corvane::MakeTypedProxy(IDispatch* inner, const IID& iid, void** out) {\n")
    out.append("    if (out == nullptr) return E_POINTER;\n    *out = nullptr;\n")
    out.append("    if (inner == nullptr) return E_INVALIDARG;\n")
    for interface in model.interfaces:
        out.append(
            "    if (iid == Corvane::%s::kIid) {\n"
            "        auto* proxy = new TypedProxy_%s(inner);\n"
            "        proxy->AddRef();\n"
            "        *out = static_cast<Corvane::%s*>(proxy);\n"
            "        return S_OK;\n"
            "    }\n" % (interface.name, interface.name, interface.name)
        )
    out.append("    return E_NOINTERFACE;\n}\n\n")
    out.append("void Corvane::InstallTypedProxies() { SetTypedProxyFactory(&Corvane::MakeTypedProxy); }\n")
    return "".join(out)


# ---------------------------------------------------------------------------
# The Python type stub (calvora.pyi) that editors read for completion.

PY_TYPES = {
    "long": "int",
    "short": "int",
    "double": "float",
    "float": "float",
    "BSTR": "str",
    "bool": "bool",
    "VARIANT": "Any",
    "IDispatch": "Object",
    "IUnknown": "Any",
}
PY_RESERVED = set(keyword.kwlist)


def py_type(model, type_):
    if type_.startswith("SAFEARRAY"):
        return "list"
    if is_object(model, type_):
        return type_
    return PY_TYPES.get(type_, "Any")


def py_name(name):
    return name + "_" if name in PY_RESERVED else name


def py_docstring(text, indent):
    text = text.replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    return '%s"""%s"""\n' % (indent, text)


def py_body(help_):
    return "\n" + py_docstring(help_, "        ") if help_ else " ...\n"


def py_params(model, params):
    out = []
    for p in params:
        if p.retval or (p.out and not p.inout):
            continue
        text = "%s: %s" % (py_name(p.name), py_type(model, p.type))
        if p.optional:
            text += " = ..."
        out.append(text)
    return out


def py_result(model, params):
    results = [py_type(model, p.type) for p in params if p.retval]
    outs = [py_type(model, p.type) for p in params if (p.out or p.inout) and not p.retval]
    if not outs:
        return results[0] if results else "None"
    return "Tuple[%s]" % ", ".join(results + outs)


def stub(model):
    out = [
        '"""The calvora module: Calvex and other automation servers driven from Python.\n\n',
        "Written by corvane/generate.py from %s: the interfaces of the type\n" % model.source,
        "library %s with their members, for editors' completion. A property\n" % model.library,
        "with arguments reads as obj.Name(args) or obj.Name[arg] and is set as\n",
        'obj.SetName(args, value) or obj.Name[arg] = value."""\n\n',
        "from typing import Any, Iterator, Literal, Tuple, overload\n\n",
        "class ComError(Exception):\n",
        "    hresult: int\n    description: str\n    source: str\n    helpfile: str\n    helpcontext: int\n",
        "    def __init__(self, hresult: int, description: str = ..., source: str = ...,\n",
        "                 helpfile: str = ..., helpcontext: int = ...) -> None: ...\n\n",
        "class MemberNotFound(ComError, AttributeError): ...\n\n",
        "class Member:\n",
        "    def __call__(self, *args: Any) -> Any: ...\n",
        "    def __getitem__(self, index: Any) -> Any: ...\n",
        "    def __setitem__(self, index: Any, value: Any) -> None: ...\n\n",
        "class Object:\n",
        "    def __getattr__(self, name: str) -> Any: ...\n",
        "    def __setattr__(self, name: str, value: Any) -> None: ...\n",
        "    def __getitem__(self, index: Any) -> Any: ...\n",
        "    def __iter__(self) -> Iterator[Any]: ...\n",
        "    def __len__(self) -> int: ...\n",
        "    def __bool__(self) -> bool: ...\n\n",
        "class Enumerator:\n",
        "    def __iter__(self) -> Enumerator: ...\n",
        "    def __next__(self) -> Any: ...\n\n",
        "class EventConnection:\n",
        "    def Disconnect(self) -> None: ...\n\n",
        "@overload\n",
        "def CreateObject(progId: Literal[\"%s\"]) -> IApplication: ...\n" % model.progid,
        "@overload\n",
        "def CreateObject(progId: str) -> Any: ...\n",
        "@overload\n",
        "def GetObject(progId: Literal[\"%s\"]) -> IApplication: ...\n" % model.progid,
        "@overload\n",
        "def GetObject(progId: str) -> Any: ...\n",
        "def Connect(source: Object, events: str, sink: Any) -> EventConnection: ...\n",
        "def ServerStartedHere(obj: Object) -> bool: ...\n\n",
    ]
    for enum in model.enums:
        # Each constant with its value and a docstring, which editors show
        # on completion.
        out.append("# %s: %s\n" % (enum.name, enum.help))
        for name, value, help_ in enum.values:
            out.append("%s: int = %d\n" % (name, value))
            out.append(py_docstring("%s %d%s" % (enum.name, value, ": " + help_ if help_ else ""), ""))
        out.append("\n")
    for interface in model.interfaces:
        base = "Object" if model.interface(interface.base) is None else interface.base
        out.append("\nclass %s(%s):\n" % (interface.name, base))
        if interface.help:
            out.append(py_docstring(interface.help, "    "))
        members = [m for m in interface.own if not m.reserved]
        if not members:
            out.append("    ...\n")
            continue
        puts = {m.name: m for m in members if m.kind == "put"}
        gets = {m.name for m in members if m.kind == "get"}
        # A put shares its meaning with the get of its name.
        meanings = {}
        for m in members:
            if m.help and m.name not in meanings:
                meanings[m.name] = m.help
        for member in members:
            name = py_name(member.name)
            ins = [p for p in member.params if not p.retval and not (p.out and not p.inout)]
            if member.kind == "get" and not ins:
                out.append("    @property\n")
                out.append("    def %s(self) -> %s:%s" % (name, py_result(model, member.params),
                                                          py_body(member.help)))
                put = puts.get(member.name)
                if put is not None and len(put.params) == 1:
                    out.append("    @%s.setter\n" % name)
                    out.append("    def %s(self, value: %s) -> None: ...\n"
                               % (name, py_type(model, put.params[0].type)))
            elif member.kind == "put":
                index = member.params[:-1]
                if not index:
                    if member.name not in gets:
                        out.append("    %s: %s\n"
                                   % (name, py_type(model, member.params[-1].type)))
                        out.append(py_docstring("Write-only. " + meanings.get(member.name, ""),
                                                "    "))
                    continue
                out.append("    def Set%s(self, %s) -> None:\n"
                           % (member.name, ", ".join(py_params(model, member.params))))
                meaning = meanings.get(member.name, "")
                out.append(py_docstring("Sets %s(%s).%s" % (member.name, ", ".join(
                    py_name(p.name) for p in index), " " + meaning if meaning else ""),
                    "        "))
            else:
                params = ["self"] + py_params(model, member.params)
                out.append("    def %s(%s) -> %s:%s"
                           % (name, ", ".join(params), py_result(model, member.params),
                              py_body(member.help)))
    return "".join(out)



def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("description")
    parser.add_argument("--header")
    parser.add_argument("--header-include", default="corvane/corvane.h")
    parser.add_argument("--dispatch")
    parser.add_argument("--library")
    parser.add_argument("--slots")
    parser.add_argument("--proxies")
    parser.add_argument("--stub")
    parser.add_argument("--help-dir")
    parser.add_argument("--check-help")
    args = parser.parse_args()
    try:
        model = parse(args.description)
    except DescriptionError as e:
        print("generate.py: %s" % e, file=sys.stderr)
        return 1
    if args.header:
        write_if_changed(args.header, header(model))
    if args.dispatch:
        write_if_changed(args.dispatch, dispatch(model, args.header_include))
    if args.library:
        write_if_changed(args.library, library(model))
    if args.slots:
        write_if_changed(args.slots, slots(model, args.header_include))
    if args.proxies:
        write_if_changed(args.proxies, proxies(model, args.header_include))
    if args.stub:
        write_if_changed(args.stub, stub(model))
    if args.help_dir:
        for name, text in help_pages(model).items():
            write_if_changed(os.path.join(args.help_dir, name), text)
    if args.check_help:
        for name, text in sorted(help_pages(model).items()):
            path = os.path.join(args.check_help, name)
            try:
                with open(path, encoding="utf-8") as f:
                    current = f.read()
            except OSError:
                current = None
            if current != text:
                print(
                    "generate.py: %s is not the page the description gives; run "
                    "corvane/generate.py corvane/object_model.odl --help-dir %s"
                    % (path, args.check_help),
                    file=sys.stderr,
                )
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
