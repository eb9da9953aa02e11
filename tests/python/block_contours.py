"""A script builds block contours of adjacent blocks through the calvora
module in another process: on a solved copy of the two_layers example
(Carbon 0 <= x <= 50 mm and Graphite 50 <= x <= 100 mm, 20 mm wide, 10 mm
deep, 10 V across), the field window's contour made of one layer, of both,
and of one again after the other is removed, against the bar's geometry
and its analytic Joule power E J in each layer, and the edits the contour's
state refuses. It runs in a private registry and runtime folder and quits
the program it started."""

import os
import shutil
import subprocess
import sys
import tempfile

import private_folder

calvex = os.environ["CALVORA_CALVEX"]
examples = os.environ["CALVORA_EXAMPLES"]
private = tempfile.mkdtemp(prefix="calvora-blocks-")
os.chmod(private, 0o700)
os.environ["CALVORA_REGISTRY_ROOT"] = os.path.join(private, "registry")
# Registration writes desktop files: into a home of the run's own.
os.environ["HOME"] = private
os.environ["XDG_DATA_HOME"] = os.path.join(private, "data")
os.environ["XDG_CONFIG_HOME"] = os.path.join(private, "config")
os.environ["XDG_RUNTIME_DIR"] = private
os.environ["QT_QPA_PLATFORM"] = "offscreen"
failures = []

# The bar (metres, volts, ohm metres).
L, L1, W, DEPTH, U = 0.1, 0.05, 0.02, 0.01, 10.0
RHO1, RHO2 = 0.01, 0.001
J = U / (RHO1 * L1 + RHO2 * (L - L1))           # 18182 A/m^2 through both layers
P1 = RHO1 * J * J * L1 * W * DEPTH              # 33.06 W in Carbon
P2 = RHO2 * J * J * (L - L1) * W * DEPTH        # 3.306 W in Graphite


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, file=sys.stderr)


def near(value, expected, relative, what):
    check(abs(value - expected) <= relative * abs(expected),
          "%s: %.7g (expected %.7g)" % (what, value, expected))


app = None
try:
    subprocess.run([calvex, "/Regserver"], check=True)
    folder = os.path.join(private, "two_layers")
    shutil.copytree(os.path.join(examples, "two_layers"), folder,
                    ignore=shutil.ignore_patterns("*.res"))

    import calvora

    app = calvora.CreateObject("Calvora.Application")
    problem = app.Problems.Open(os.path.join(folder, "two_layers.pbm"))
    problem.SolveProblem(False)
    check(problem.Solved is True, "the bar is solved")
    problem.AnalyzeResults()
    result = problem.Result
    contour = result.GetFieldWindow(1).Contour
    contour.Delete(True)

    # Each step: what it does, its answer, then the contour it leaves:
    # length (m), area (m^2) and the Joule power over its region (W).
    steps = [
        ("Carbon's boundary", lambda: contour.AddLabelBlocks("Carbon"), True,
         2 * (L1 + W), L1 * W, P1),
        ("Graphite beside it: one loop round the bar",
         lambda: contour.AddLabelBlocks("Graphite"), True, 2 * (L + W), L * W, P1 + P2),
        ("Graphite again adds nothing", lambda: contour.AddLabelBlocks("Graphite"), False,
         2 * (L + W), L * W, P1 + P2),
        ("Carbon taken out leaves Graphite", lambda: contour.RemoveLabelBlocks("Carbon"), True,
         2 * (L - L1 + W), (L - L1) * W, P2),
        ("Carbon added back", lambda: contour.AddLabelBlocks("Carbon"), True,
         2 * (L + W), L * W, P1 + P2),
        ("Graphite taken out leaves Carbon", lambda: contour.RemoveLabelBlocks("Graphite"), True,
         2 * (L1 + W), L1 * W, P1),
        ("Graphite is no longer there to take out",
         lambda: contour.RemoveLabelBlocks("Graphite"), False, 2 * (L1 + W), L1 * W, P1),
    ]
    for name, edit, answer, length, area, power in steps:
        check(edit() is answer, "%s: answers %s" % (name, answer))
        check(contour.BranchCount == 1, "%s: one branch (%d)" % (name, contour.BranchCount))
        check(contour.Closed is True, "%s: closed" % name)
        near(contour.Length, length, 1e-6, name + ": Length")
        near(contour.Area, area, 1e-6, name + ": Area")
        near(result.GetIntegral(5011, contour).Abs, power, 1e-3, name + ": Joule power")
        near(result.GetIntegral(5503, contour).Abs, area, 1e-6, name + ": cross-section")

    # The whole power is U I: 10 V times 3.6364 A.
    contour.AddLabelBlocks("Graphite")
    near(result.GetIntegral(5011, contour).Abs, U * J * W * DEPTH, 1e-3, "U I over the bar")

    # Blocks join no contour drawn point by point.
    contour.Delete(True)
    contour.AddLineTo(app.PointXY(0.01, 0.005), 0.0)
    contour.AddLineTo(app.PointXY(0.02, 0.005), 0.0)
    check(contour.AddLabelBlocks("Carbon") is False, "a drawn piece refuses blocks")
    check(contour.RemoveLabelBlocks("Carbon") is False, "and their removal")
    check(contour.BranchCount == 1 and contour.Closed is False, "the piece stays as it was")
finally:
    if app is not None:
        try:
            app.Quit()
        except Exception as error:  # the program may already be gone
            print("Quit:", error, file=sys.stderr)
    private_folder.remove(private)

sys.exit(1 if failures else 0)
