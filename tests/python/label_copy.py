"""A script copies every label of each shipped example's data file into a new
data document of another process with AddCopy and saves it: the saved file
equals the example's byte for byte, but for the time of the save."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

import private_folder

calvex = os.environ["CALVORA_CALVEX"]
examples = os.environ["CALVORA_EXAMPLES"]
private = tempfile.mkdtemp(prefix="calvora-python-")
os.chmod(private, 0o700)
os.environ["CALVORA_REGISTRY_ROOT"] = os.path.join(private, "registry")
# Registration writes desktop files: into a home of the run's own.
os.environ["HOME"] = private
os.environ["XDG_DATA_HOME"] = os.path.join(private, "data")
os.environ["XDG_CONFIG_HOME"] = os.path.join(private, "config")
os.environ["XDG_RUNTIME_DIR"] = private
os.environ["QT_QPA_PLATFORM"] = "offscreen"
failures = []

# The data file's extension names the problem kind whose data documents open it.
KIND_OF_EXTENSION = {".des": 0, ".dms": 1, ".dht": 2, ".dsa": 4, ".dcf": 5, ".dhe": 6, ".dec": 8}
# The header's time stamp follows the 6-byte signature.
STAMP = slice(6, 10)


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def without_stamp(data):
    data = bytearray(data)
    data[STAMP] = b"\0" * 4
    return bytes(data)


try:
    subprocess.run([calvex, "/Regserver"], check=True)
    import calvora

    app = calvora.CreateObject("Calvora.Application")
    copied = 0
    for shipped in sorted(glob.glob(os.path.join(examples, "*", "*.d??"))):
        extension = os.path.splitext(shipped)[1]
        if extension not in KIND_OF_EXTENSION:
            continue
        kind = KIND_OF_EXTENSION[extension]
        name = os.path.relpath(shipped, examples)
        source_path = os.path.join(private, name.replace(os.sep, "_"))
        shutil.copyfile(shipped, source_path)
        documents = app.DataDocs(kind)
        source = documents.Open(source_path)
        target = documents.Add()
        for label_kind in (1, 2, 3):
            into = target.Labels(label_kind)
            for label in source.Labels(label_kind):
                into.AddCopy(label)
        saved_path = source_path + ".copy" + extension
        target.SaveAs(saved_path)
        with open(shipped, "rb") as f:
            expected = f.read()
        with open(saved_path, "rb") as f:
            saved = f.read()
        check(len(saved) == len(expected) and without_stamp(saved) == without_stamp(expected),
              "%s: the copy saves to the same bytes (%d against %d)" % (name, len(saved), len(expected)))
        target.Close(False, "")
        source.Close(False, "")
        copied += 1
    check(copied >= 20, "every example's data file was copied (%d)" % copied)
    app.Quit()
finally:
    private_folder.remove(private)

sys.exit(1 if failures else 0)
