"""The description generator on libraries whose ids come item by item:
each row is a small description and what the generator must make of it
(a text the output holds, or the error it must refuse the description
with)."""

import atexit
import os
import shutil
import subprocess
import sys
import tempfile

GENERATOR = sys.argv[1]

HEAD = """library Tiny {11111111-2222-3333-4444-555555555555} 1.0
namespace Tiny
source tiny.odl
module Tiny.so
"""

ROWS = [
    # (name, description body, output, expected text or None, expected error or None)
    ("a given DISPID reaches the dispatch table and the type information",
     "interface _A {AAAAAAAA-0000-0000-0000-000000000001} : IDispatch \"a\"\n"
     "  1 get Name -> BSTR id=0x68030007\nend\n",
     "library", "{\"Name\", %d, kInvokeGet" % 0x68030007, None),
    ("a whole id becomes a GUID constant",
     "interface _A {AAAAAAAA-0000-0000-0000-000000000001} : IDispatch \"a\"\n"
     "  1 method Go id=1\nend\ncoclass A {BBBBBBBB-0000-0000-0000-0000000000FF} : _A \"a\"\n",
     "header", "CLSID_A = GUID{0xBBBBBBBBu, 0x0000, 0x0000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}}", None),
    ("an in-out text is a pointer the member may replace",
     "interface _A {AAAAAAAA-0000-0000-0000-000000000001} : IDispatch \"a\"\n"
     "  1 method Ask ([inout] BSTR Text) -> bool id=2\nend\n",
     "header", "virtual HRESULT Ask(BSTR* Text, VARIANT_BOOL* result) = 0;", None),
    ("an in-out argument is read and written back",
     "interface _A {AAAAAAAA-0000-0000-0000-000000000001} : IDispatch \"a\"\n"
     "  1 method Ask ([inout] bool Flag) id=2\nend\n",
     "dispatch", "call.WriteOut(hr, o0, a0);", None),
    ("an in-out argument is flagged both ways in the type information",
     "interface _A {AAAAAAAA-0000-0000-0000-000000000001} : IDispatch \"a\"\n"
     "  1 method Ask ([inout] long N) id=2\nend\n",
     "library", "kParamIn | kParamOut", None),
    ("an event interface gives DISPID constants",
     "events __E {EEEEEEEE-0000-0000-0000-000000000001} \"e\"\n"
     "  1 method Done id=3\nend\n",
     "header", "inline constexpr DISPID DISPID___E_Done = 3;", None),
    ("an event interface is dispatch-only in the type information",
     "events __E {EEEEEEEE-0000-0000-0000-000000000001} \"e\"\n"
     "  1 method Done id=3\nend\n",
     "library", "{Kind::Interface, \"__E\", \"{EEEEEEEE-0000-0000-0000-000000000001}\", \"IDispatch\", 0,", None),
    ("an event with a result is refused",
     "events __E {EEEEEEEE-0000-0000-0000-000000000001} \"e\"\n"
     "  1 method Ask -> bool id=1\nend\n",
     None, None, "an event is a method without a result"),
    ("a coclass naming unknown events is refused",
     "interface _A {AAAAAAAA-0000-0000-0000-000000000001} : IDispatch \"a\"\n"
     "  1 method Go id=1\nend\ncoclass A {BBBBBBBB-0000-0000-0000-0000000000FF} : _A events=__Nope \"a\"\n",
     None, None, "unknown events __Nope"),
    ("an in-out object arrives as the object",
     "interface _A {AAAAAAAA-0000-0000-0000-000000000001} : IDispatch \"a\"\n"
     "  1 method Take ([inout] _A Other) id=1\nend\n",
     "header", "virtual HRESULT Take(_A* Other) = 0;", None),
]

failures = 0
folder = tempfile.mkdtemp(prefix="calvora-generate-")
atexit.register(shutil.rmtree, folder, ignore_errors=True)
for name, body, output, text, error in ROWS:
    description = os.path.join(folder, "tiny.odl")
    with open(description, "w", encoding="utf-8") as f:
        f.write(HEAD + body)
    outputs = {k: os.path.join(folder, k + ".out") for k in ("header", "dispatch", "library")}
    for path in outputs.values():
        if os.path.exists(path):
            os.remove(path)
    run = subprocess.run(
        [sys.executable, GENERATOR, description, "--header", outputs["header"], "--header-include", "tiny.h",
         "--dispatch", outputs["dispatch"], "--library", outputs["library"]],
        capture_output=True, text=True)
    if error is not None:
        if run.returncode == 0 or error not in run.stderr:
            failures += 1
            print("FAILED: %s: wanted the error %r, got %d %r" % (name, error, run.returncode, run.stderr))
        continue
    if run.returncode != 0:
        failures += 1
        print("FAILED: %s: %s" % (name, run.stderr))
        continue
    with open(outputs[output], encoding="utf-8") as f:
        produced = f.read()
    if text not in produced:
        failures += 1
        print("FAILED: %s: %r is not in the %s" % (name, text, output))

sys.exit(1 if failures else 0)
