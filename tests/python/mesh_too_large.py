"""A mesh the computer cannot hold, asked for by a script in another
process: a new model (in metres) with two circles of radii 10 and 20, its
length unit made millimetres and every vertex given a spacing of 1 (mm),
then BuildMesh. That is about 1.6e9 nodes: the call fails at once with a
text that names the spacing and the estimated node count, no node is made,
and the program answers the next calls; with a spacing of 1000 mm the same
model meshes. Then the same model at a spacing the computer's memory
could hold but the program's own address-space limit cannot (set with
setrlimit here, inherited by the program this script starts): refused at
once in words that name that limit. It runs in a private registry and
runtime folder and quits the programs it started."""

import math
import os
import resource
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
# The address space the second program may take: room to start and to mesh
# small models, far less than a mesh of millions of nodes needs.
ADDRESS_SPACE = 4 << 30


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

    # A program that may take ADDRESS_SPACE bytes of address space. At 10 mm
    # the model is estimated at 1.3 pi 20000^2 / 10^2 = 16.3 million nodes:
    # some 6.5 GB, within half the memory of most computers that run this
    # test, far past what the limit leaves.
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, hard))
    try:
        app = calvora.CreateObject("Calvora.Application")
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
    model = app.Models.Add()
    shapes = model.Shapes
    for r in (10.0, 20.0):
        shapes.AddEdge(app.PointXY(r, 0.0), app.PointXY(-r, 0.0), math.pi)
        shapes.AddEdge(app.PointXY(-r, 0.0), app.PointXY(r, 0.0), math.pi)
    model.LengthUnits = calvora.cvMillimeters
    shapes.Vertices.Spacing = 10
    try:
        shapes.BuildMesh()
        check(False, "BuildMesh at 10 mm under the address-space limit was not refused")
    except calvora.ComError as error:
        text = error.description
        check("The mesh was not built" in text, "refused before meshing: %s" % text)
        check("about 16,336," in text, "the text names the estimate: %s" % text)
        check("of address space this program may use" in text,
              "the text names the limit that refused it: %s" % text)
    check(shapes.Meshed == calvora.cvNotMeshed, "no mesh (%d)" % shapes.Meshed)
    shapes.Vertices.Spacing = 1000
    shapes.BuildMesh()
    check(shapes.Meshed == calvora.cvAllMeshed,
          "meshed at 1000 mm under the limit (%d)" % shapes.Meshed)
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
