"""A user's script reads the AC slab's vector potential at its centre in the
part the field window shows: it solves a copy of examples/ac_slab, sets the
window's picture to the instantaneous value (at a phase), the RMS value or
the amplitude, and exports the grid (IResult.Export) and samples a contour
(Contour.GetValuesArray) each time, in a private registry and runtime
folder. At the centre A = 1 / cosh((1 + j) d / delta) (d = 10 mm, copper at
50 Hz), whose real part is the instantaneous value at 0 degrees, its
imaginary part the value at 90 degrees, |A| the amplitude and |A| / sqrt 2
the RMS value."""

import cmath
import math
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
os.environ["XDG_RUNTIME_DIR"] = private
os.environ["HOME"] = private
os.environ["QT_QPA_PLATFORM"] = "offscreen"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def near(value, expected, tolerance, what):
    check(abs(value - expected) <= tolerance,
          "%s: %.6g (expected %.6g)" % (what, value, expected))


MU0 = 4e-7 * math.pi
SIGMA, FREQUENCY, D = 5.8e7, 50.0, 0.01
delta = 1.0 / math.sqrt(math.pi * FREQUENCY * MU0 * SIGMA)
centre = 1.0 / cmath.cosh(complex(1.0, 1.0) * D / delta)

# (what, ColorComponent, phase in degrees, value at the centre, word the
# exported column title holds)
ROWS = [
    ("RMS", 1, 0.0, abs(centre) / math.sqrt(2.0), "RMS"),
    ("amplitude", 2, 0.0, abs(centre), "amplitude"),
    ("instantaneous at 0 degrees", 0, 0.0, centre.real, "at_0"),
    ("instantaneous at 90 degrees", 0, 90.0, centre.imag, "at_90"),
    # The phase turned, the part RMS: the phase does not enter.
    ("RMS at 90 degrees", 1, 90.0, abs(centre) / math.sqrt(2.0), "RMS"),
    ("amplitude at 90 degrees", 2, 90.0, abs(centre), "amplitude"),
]
# The mesh's error at the centre is about 2e-4 of |A|.
TOLERANCE = 2e-3 * abs(centre)


def exported_centre(result, path):
    """The grid export of quantity 0 (A) from x = 0 along y = 5 mm: the
    title of A's column and A at x = 0."""
    settings = result.CreateExportSettings()
    settings.Left = 0.0
    settings.Right = 0.002
    settings.Bottom = 0.005
    settings.Top = 0.005
    settings.StepX = 0.001
    settings.StepY = 0.001
    settings.Format = 0
    settings.Binary = False
    settings.Separator = 0
    # Titles of symbols and units joined by "_", after the count line.
    settings.Options = 8 | 32 | 64 | 128
    settings.FileName = path
    result.Export(settings, None)
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").split("\r\n")
    titles = lines[1].split("\t")
    first = [float(cell) for cell in lines[2].split("\t")]
    return titles[2] if len(titles) > 2 else "", first


try:
    subprocess.run([calvex, "/Regserver"], check=True)
    folder = os.path.join(private, "ac_slab")
    shutil.copytree(os.path.join(examples, "ac_slab"), folder,
                    ignore=shutil.ignore_patterns("*.res"))

    import calvora

    app = calvora.CreateObject("Calvora.Application")
    problem = app.Problems.Open(os.path.join(folder, "ac_slab.pbm"))
    problem.SolveProblem(False)
    check(problem.Solved is True, "the AC slab is solved")
    problem.AnalyzeResults()
    result = problem.Result
    window = result.GetFieldWindow(1)
    check(app.ActiveWindow.Type == 3, "the results open in the active field window")
    # A contour from the centre to the face, whose first piece starts at
    # the centre.
    contour = window.Contour
    contour.Delete(True)
    contour.AddLineTo(app.PointXY(0.0, 0.005), 0.0)
    check(contour.AddLineTo(app.PointXY(D, 0.005), 0.0) is True, "a contour to sample")

    for what, component, phase, expected, word in ROWS:
        picture = window.Picture
        picture.ColorMap = 0
        picture.ColorComponent = component
        picture.Phase = phase
        window.Picture = picture
        shown = window.Picture
        check(shown.ColorComponent == component, "%s: the window shows component %d"
              % (what, shown.ColorComponent))

        title, first = exported_centre(result, os.path.join(folder, "grid.txt"))
        check(len(first) == 3 and first[0] == 0.0, "%s: the first point is the centre: %r"
              % (what, first))
        if len(first) == 3:
            near(first[2], expected, TOLERANCE, "%s: Export at the centre" % what)
        check(word in title, "%s: the column title %r names the part" % (what, title))

        (pieces,) = contour.GetValuesArray([1002, 0])
        check(len(pieces) > 0 and pieces[0][0][0] == 0.0,
              "%s: the contour's first piece starts at the centre" % what)
        if pieces:
            near(pieces[0][1][0], expected, TOLERANCE, "%s: GetValues at the centre" % what)

    # The contour's table in front: it shows the part of the field window
    # it was made from.
    picture = window.Picture
    picture.ColorComponent = 2
    picture.Phase = 0.0
    window.Picture = picture
    table = result.GetTableWindow(contour)
    check(app.ActiveWindow.Type == 5, "the table window is the active one")
    _, first = exported_centre(result, os.path.join(folder, "grid.txt"))
    check(len(first) == 3, "an export with the table in front: %r" % (first,))
    if len(first) == 3:
        near(first[2], abs(centre), TOLERANCE, "the table in front: Export is the amplitude")
    table.Close(False, "")
    table = None

    # With no field window left, the export is of RMS values, whatever the
    # last window showed.
    window.Close(False, "")
    check(app.Windows.Count == 0, "the field window is gone")
    _, first = exported_centre(result, os.path.join(folder, "grid.txt"))
    check(len(first) == 3, "an export without a window: %r" % (first,))
    if len(first) == 3:
        near(first[2], abs(centre) / math.sqrt(2.0), TOLERANCE,
             "without a window: Export at the centre is RMS")

    app.Quit()
finally:
    private_folder.remove(private)

sys.exit(1 if failures else 0)
