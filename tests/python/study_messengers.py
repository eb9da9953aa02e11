"""A script meets the study library late-bound, as a host or plug-in
written in Python would: AK and Random are registered with calvora-regsvr
in a private registry, a Python object hears a messenger's events and
answers through their by-reference arguments, collections enumerate, and
failures carry the collection's error number and text."""

import atexit
import os
import subprocess
import sys
import tempfile

import private_folder

private = tempfile.mkdtemp(prefix="calvora-study-")
# The run's registry and home go with it, whatever the checks found.
atexit.register(private_folder.remove, private)
os.environ["CALVORA_REGISTRY_ROOT"] = os.path.join(private, "registry")
# Registration writes desktop files: into a home of the run's own.
os.environ["HOME"] = private
os.environ["XDG_DATA_HOME"] = os.path.join(private, "data")
os.environ["XDG_CONFIG_HOME"] = os.path.join(private, "config")
os.environ["QT_QPA_PLATFORM"] = "offscreen"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


for module in (os.environ["CALVORA_AK_MODULE"], os.environ["CALVORA_RANDOM_MODULE"]):
    subprocess.run([os.environ["CALVORA_REGSVR"], "/s", module], check=True)

import calvora


class Host:
    """What a study program does with the messenger's events."""

    def __init__(self):
        self.told = []

    def State(self, text, cancel):
        self.told.append(("State", text, cancel))
        return True  # Cancel

    def Error(self, number, text, cancel):
        self.told.append(("Error", number, text))
        return (99, False)  # ErrNum (the sink's own copy), Cancel

    def AsyncSolve(self, name):
        self.told.append(("AsyncSolve", name))


messenger = calvora.CreateObject("CVAK.Messenger")
check(messenger.CVAK_Version == "CVAK 5.2", "the version text")
host = Host()
connection = calvora.Connect(messenger, "__Messenger", host)
check(messenger.SetState("Meshing", False) == (True,), "a sink's Cancel reaches SetState's caller")
check(messenger.SetError(65, "not solved", False) == (False,), "SetError's Cancel comes back")
messenger.SolveAsync()
check(host.told == [("State", "Meshing", False), ("Error", 65, "not solved"), ("AsyncSolve", "")],
      "the events in order with their arguments: %r" % host.told)
connection.Disconnect()
messenger.SetDone()
check(len(host.told) == 3, "no event after Disconnect")


class Dialog:
    def OK(self, change):
        return True


iterator_messenger = calvora.CreateObject("CVAK.IteratorMessenger")
calvora.Connect(iterator_messenger, "__IteratorMessenger", Dialog())
check(iterator_messenger.OK(False) == (True,), "OK(False) answered True returns True")

parameters = calvora.CreateObject("CVAK.Parameters")
parameters.AddResult("Flux", 1.0)
parameters.AddResult("flux", 2.0)
parameters.AddNew(0, "Gap", "g", "mm", 0.5)
check(len(parameters) == 3, "AddResult twice with one name keeps both")
check([p.Description for p in parameters] == ["Flux", "flux", "Gap"], "enumeration in order")
check(parameters["GAP"].Value == 0.5, "a key differing in case finds the item")
check(parameters[0] is None and parameters[4] is None, "Item at 0 and past Count is null")
check(parameters.Clone().Count == 3, "Clone keeps the unkeyed duplicate")
try:
    parameters.Remove("Width")
    check(False, "removing an unknown key fails")
except calvora.ComError as error:
    check(error.hresult & 0xFFFF == 5, "the collection's error number: 0x%08X" % error.hresult)
    check(error.description == "Invalid procedure call or argument", "its text: %r" % error.description)
try:
    parameters.AddNew(0, "gap", "x", "")
    check(False, "a taken key fails")
except calvora.ComError as error:
    check(error.hresult & 0xFFFF == 457, "the duplicate-key number: 0x%08X" % error.hresult)

random = calvora.CreateObject("Iterator.random")
check(random.Name == "Random", "the Random iterator's name")
check(random.LoadData("random 0 1 3 Smooth 0 1 ;.25;")[0] is False, "a lower-case head is refused")
check(random.LoadData("Random 0 1 3 Smooth 0 1 ;.25;")[0] is True, "a points text is taken")
check(random.SaveData() == "Random 0 1 3 Smooth 0 1 ;.25;", "the points text round-trips")
linear = calvora.CreateObject("Iterator.linear")
step = calvora.CreateObject("CVAK.VarParameter")
step.Min, step.Max, step.Step = 0.0, 1.0, 0.0
accepted, message = linear.SetParam(0, step, "")
check(accepted is False and message != "", "a step of 0 is refused with a reason")

for module in (os.environ["CALVORA_AK_MODULE"], os.environ["CALVORA_RANDOM_MODULE"]):
    subprocess.run([os.environ["CALVORA_REGSVR"], "/s", "/u", module], check=True)

if failures:
    sys.exit(1)
print("study library late-bound: all checks passed")
