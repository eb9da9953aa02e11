"""The result windows of three examples read by a script.

1. The coaxial capacitor (examples/coaxial): a radial contour from 12 mm to
   18 mm between the conductors, its contour table with 11 rows and its XY
   plot. Every row's potential is compared with V(r) = U ln(b/r) / ln(b/a).
2. The transient slab (examples/transient_slab), solved in steps of 5 s:
   the time layers of its results, the temperature at x = 50 mm at each of
   them against the series solution, and the time table of that point.
3. The coil in a circuit (examples/coil_circuit), solved in steps of 10 us:
   the devices of the solved
   circuit, each with its current (V / (R + Lz / (sigma S)) = 10000 A in
   series) and Voltage = Potential1 - Potential2.
4. Lame's thick cylinder (examples/thick_cylinder): the stress field
   window's picture restyled (the displacement in 8 colours over the mesh,
   the crosses of the principal stresses, a larger deformation); the colour
   range of the displacement holds the bore's u(a) = 9.533e-5 m.

Run it with the calvora module on PYTHONPATH and CALVORA_CALVEX naming the
program (and CALVORA_EXAMPLES the examples folder); it exits with 1 when a
value is off. Under the tests (CALVORA_TEST set) it uses a private registry
and runtime folder.
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile
import time

from calvex_session import leave, started_here

here = os.path.dirname(os.path.abspath(__file__))
examples = os.environ.get("CALVORA_EXAMPLES", os.path.dirname(here))
private = tempfile.mkdtemp(prefix="calvora-result-windows-")
failures = []


def check(condition, what):
    print(("ok     " if condition else "FAILED ") + what)
    if not condition:
        failures.append(what)


def near(value, expected, tolerance, what):
    check(abs(value - expected) <= tolerance, "%s: %.7g (expected %.7g)" % (what, value, expected))


def solved_results(app, name, problem_file, time_step=None):
    """A copy of an example, solved (with a longer time step when given),
    with its results open."""
    folder = os.path.join(private, name)
    shutil.copytree(os.path.join(examples, name), folder, ignore=shutil.ignore_patterns("*.res"))
    problem = app.Problems.Open(os.path.join(folder, problem_file))
    if time_step is not None:
        problem.TimeStep = time_step
    problem.SolveProblem(False)
    check(problem.Solved is True, name + " is solved")
    problem.AnalyzeResults()
    return problem.Result


def slab_temperature(x, t):
    """T(x, t) of the slab heated on one face: L = 0.1 m, alpha = k / (rho c)."""
    length, alpha = 0.1, 50.0 / (7800.0 * 500.0)
    total = 0.0
    for n in range(200):
        k = (2 * n + 1) * math.pi / (2 * length)
        total += 4.0 / ((2 * n + 1) * math.pi) * math.sin(k * x) * math.exp(-k * k * alpha * t)
    return 100.0 * (1.0 - total)


app = None
try:
    if os.environ.get("CALVORA_TEST"):
        os.chmod(private, 0o700)
        os.environ["CALVORA_REGISTRY_ROOT"] = os.path.join(private, "registry")
        # Registration writes desktop files: into a home of the run's own.
        os.environ["HOME"] = private
        os.environ["XDG_DATA_HOME"] = os.path.join(private, "data")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(private, "config")
        os.environ["XDG_RUNTIME_DIR"] = private
        os.environ["QT_QPA_PLATFORM"] = "offscreen"
        subprocess.run([os.environ["CALVORA_CALVEX"], "/Regserver"], check=True)

    import calvora

    app = calvora.CreateObject("Calvora.Application")
    if started_here(app):
        # Room for the pictures in the script's own Calvex: a contour point
        # snaps within two pixels.
        main = app.MainWindow
        main.WindowState = 2
        main.Width = 1400
        main.Height = 1000
    else:
        # The running Calvex's window is its user's: its place, size and
        # state stay as they are, and the pictures take the room it has.
        print("Calvex runs already: its window keeps its place and size for the pictures.")

    # ---- 1. A table and a plot along a radius of the coaxial capacitor ----
    U, A, B = 100.0, 0.01, 0.02
    result = solved_results(app, "coaxial", "coaxial.pbm")
    contour = result.GetFieldWindow(1).Contour
    contour.Delete(True)
    r0, r1 = 0.012, 0.018
    contour.AddLineTo(app.PointXY(0.0, r0), 0.0)
    contour.AddLineTo(app.PointXY(0.0, r1), 0.0)
    near(contour.Length, r1 - r0, 1e-7, "the radial contour's length (m)")

    table = result.GetTableWindow(contour)
    check(table.Type == 5, "the table window's type")
    rows = table.Rows
    rows.SetCount(11, False)
    check(rows.Count == 11, "11 rows from the start to the end")
    for i in range(1, rows.Count + 1):
        row = rows.Item(i)
        point = row.FieldPoint
        r = point.Y
        near(row.Distance, r - r0, 1e-6, "row %d: distance (m)" % i)
        near(point.Potential, U * math.log(B / r) / math.log(B / A), 0.5,
             "row %d: U at r = %.4f m (V)" % (i, r))
    columns = table.Columns
    check(columns.Item(1, 0).QuantityId == 1002, "the distance is the first column")

    plot = result.GetXYPlotWindow(contour)
    check(plot.Type == 4, "the XY plot window's type")
    picture = plot.Picture
    # The x range is the stretch of the contour the plot spans, not the
    # axis rounded out to whole ticks.
    near(picture.XRange(0), 0.0, 1e-9, "the plot's x range starts at the contour's start (m)")
    near(picture.XRange(1), r1 - r0, 1e-7, "the plot's x range ends at the contour's length (m)")
    check(picture.CurrentQuantity == 0, "the plot shows the potential")
    check(picture.YRange(1) >= U * math.log(B / r0) / math.log(B / A),
          "the y range holds the potential at the inner end")

    # ---- 2. The transient slab's temperatures over time at x = 50 mm ----
    # Steps of 5 s in place of the example's 0.5 s: a tenth of the solve, a
    # few tenths of a kelvin further from the series.
    result = solved_results(app, "transient_slab", "transient_slab.pbm", 5.0)
    x, y = 0.05, 0.025
    times = list(result.TimeLayers)
    check(times == [60.0, 120.0, 180.0, 240.0, 300.0], "the layers are the output times")
    for t in times:
        result.Time = t
        near(result.GetLocalValues(app.PointXY(x, y)).Potential, slab_temperature(x, t), 1.0,
             "T(50 mm, %g s)" % t)
    timetable = result.GetTimeTableWindow(app.PointXY(x, y))
    check(timetable.Type == 8, "the time table window's type")
    near(timetable.Point.X, x, 1e-6, "the time table's point")
    timetable.Select(0, 2)

    # ---- 3. The coil's circuit ----
    # Steps of 10 us: the eddy currents (12.7 us) are gone long before
    # 200 us all the same.
    result = solved_results(app, "coil_circuit", "coil_circuit.pbm", 1e-5)
    result.Time = result.TimeLayers[-1]
    devices = result.CircuitResult.Devices
    check(devices.Count == 3, "the source, the resistor and the conductor")
    for i in range(1, devices.Count + 1):
        device = devices.Item(i)
        near(abs(device.Current.Re), 10000.0, 10.0, device.Name + ": current (A)")
        near(device.Voltage.Re, device.Potential1.Re - device.Potential2.Re, 1e-9,
             device.Name + ": Voltage = Potential1 - Potential2 (V)")

    # ---- 4. The stress field window's picture ----
    result = solved_results(app, "thick_cylinder", "thick_cylinder.pbm")
    window = result.GetFieldWindow(1)
    picture = window.Picture
    check(picture.ColorMap == 202 and picture.DeformedBoundary is True,
          "a stress window opens on von Mises over the deformed boundary")
    picture.ColorMap = 200
    upper = picture.ColorRange(1)
    check(9.533e-5 * 0.99 <= upper <= 2 * 9.533e-5,
          "the displacement's colour range holds u(a) = 9.533e-5 m (upper %.4g m)" % upper)
    try:
        picture.ColorMap = 221
        check(False, "a stress against a contour's normal has no colour map")
    except calvora.ComError:
        check(True, "a stress against a contour's normal has no colour map")
    picture.ColorLevels = 8
    picture.Mesh = True
    picture.DeformedMesh = False
    picture.Tensors = 206
    picture.DeformationScale = 500.0
    window.Picture = picture
    shown = window.Picture
    check(shown.ColorMap == 200 and shown.ColorLevels == 8 and shown.Mesh is True and
          shown.DeformedMesh is False and shown.Tensors == 206,
          "the stress window shows the restyled picture")
    near(shown.DeformationScale, 500.0, 1e-9, "the deformation scale")

finally:
    # The user's own Calvex loses nothing, and a failure above leaves no
    # document of this script open in it: its files go next.
    if app is not None:
        try:
            leave(app, private)
        except calvora.ComError as error:
            print("FAILED leaving Calvex: %s" % (error,))
            failures.append("leaving Calvex")
    # A Calvex still ending may write its settings into the folder as it
    # goes: the removal is tried again until the folder is gone.
    for _ in range(50):
        shutil.rmtree(private, ignore_errors=True)
        if not os.path.lexists(private):
            break
        time.sleep(0.01)

sys.exit(1 if failures else 0)
