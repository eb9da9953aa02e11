"""A mesh the computer cannot hold, asked for by a script in another
process: a new model (in metres) with two circles of radii 10 and 20, its
length unit made millimetres and every vertex given a spacing of 1 (mm),
then BuildMesh. That is about 1.6e9 nodes: the call fails at once with a
text that names the spacing and the estimated node count, no node is made,
and the program answers the next calls; with a spacing of 1000 mm the same
model meshes. It runs in a private registry and runtime folder and quits
the program it started."""

import math
import os
import subprocess
import sys
import tempfile

import private_folder

calvex = os.environ["CALVORA_CALVEX"]
private = tempfile.mkdtemp(prefix="calvora-mesh-size-")
os.chmod(private, 0o700)
os.environ["CALVORA_REGISTRY_ROOT"] = os.path.join(private, "registry")
# Registration writes desktop files: into a home of the run's own.
os.environ["HOME"] = private
os.environ["XDG_DATA_HOME"] = os.path.join(private, "data")
os.environ["XDG_CONFIG_HOME"] = os.path.join(private, "config")
os.environ["XDG_RUNTIME_DIR"] = private
os.environ["QT_QPA_PLATFORM"] = "offscreen"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


app = None
try:
    subprocess.run([calvex, "/Regserver"], check=True)

    import calvora

    app = calvora.CreateObject("Calvora.Application")
    model = app.Models.Add()
    shapes = model.Shapes
    for r in (10.0, 20.0):
        shapes.AddEdge(app.PointXY(r, 0.0), app.PointXY(-r, 0.0), math.pi)
        shapes.AddEdge(app.PointXY(-r, 0.0), app.PointXY(r, 0.0), math.pi)
    model.LengthUnits = calvora.cvMillimeters
    shapes.Vertices.Spacing = 1

    try:
        shapes.BuildMesh()
        check(False, "BuildMesh at 1 mm was refused")
    except calvora.ComError as error:
        check(error.hresult < 0 or error.hresult >= 0x80000000, "a failing HRESULT: %r" % error)
        text = error.description
        check("spacing of 1 mm" in text, "the text names the spacing: %s" % text)
        # 1.3 x area / spacing^2 of the ring and the disc: 1.3 pi 20000^2 / 1^2 mm^2.
        check("about 1,633," in text, "the text names the estimate: %s" % text)
    check(shapes.Meshed == calvora.cvNotMeshed, "no mesh (%d)" % shapes.Meshed)
    check(shapes.Vertices.Count == 4 and shapes.Edges.Count == 4,
          "the model is whole (%d vertices, %d edges)"
          % (shapes.Vertices.Count, shapes.Edges.Count))

    shapes.Vertices.Spacing = 1000
    shapes.BuildMesh()
    check(shapes.Meshed == calvora.cvAllMeshed, "meshed at 1000 mm (%d)" % shapes.Meshed)

    app.Quit()
    app = None
finally:
    if app is not None:
        try:
            app.Quit()
        except Exception:
            pass
    private_folder.remove(private)

sys.exit(1 if failures else 0)
