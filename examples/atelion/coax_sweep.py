"""The sweep of an Atelion session without Atelion's window: the exploring
object of the session (coax_sweep.aks: the shipped object Coax, the coaxial
capacitor) is made and driven through its own interface as the study
program's loop drives it (Init with a messenger, the session's inputs, one
GetResult per point of the varied input), each point solved by Calvex, and
every capacitance is checked against 2 pi eps0 / ln(b / a).

    python3 coax_sweep.py [SESSION.aks]

The object must be registered: the installed package registers its shipped
objects for every user; for a build tree see README.md. Exit 0 when every
point with a < b agrees within 0.5 % and the point a = b fails (no region is
left between the conductors); 1 otherwise.
"""

import math
import os
import sys

import calvora

EPS0 = 8.8541878128e-12  # F/m


def read_session(path):
    """The session's object, inputs (description, value) and varied input
    (description, from, to, step) from its text sections."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = [line.strip() for line in f.read().splitlines()]
    dll, inputs, varied, section, current = None, [], None, None, None
    for line in lines:
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
            current = {}
            if section == "PARAMETER":
                inputs.append(current)
            elif section == "VARIABLE":
                varied = current
            continue
        if "=" not in line or current is None:
            continue
        key, value = line.split("=", 1)
        if section == "GENERAL" and key == "DLL":
            dll = value
        elif section in ("PARAMETER", "VARIABLE"):
            current[key] = value
    if not dll or not varied:
        raise SystemExit("%s: not a session of one exploring object with a varied input" % path)
    return dll, inputs, varied


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    session = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "coax_sweep.aks")
    dll, inputs, varied = read_session(session)
    if varied.get("TYPE", "Linear") != "Linear":
        raise SystemExit("only a linear sweep is run here")
    start, stop, step = (float(varied[k]) for k in ("FROM", "TO", "STEP"))

    obj = calvora.CreateObject("ExpObj." + dll)
    messenger = calvora.CreateObject("CVAK.Messenger")
    obj.Init(messenger)
    parameters = obj.Parameters
    for given in inputs:
        parameters.Item(given["DESCRIPTION"]).Value = float(given["VALUE"])
    outer = float(next(p["VALUE"] for p in inputs if p["DESCRIPTION"] == "Outer radius"))
    results = obj.ResultNames.Count

    failures = 0
    count = int(round((stop - start) / step)) + 1
    print("object ExpObj.%s, %d points of %s" % (dll, count, varied["DESCRIPTION"]))
    for i in range(count):
        a = start + i * step
        parameters.Item(varied["DESCRIPTION"]).Value = a
        point = calvora.CreateObject("CVAK.ResultPoint")
        point.Init(results, a)
        try:
            obj.GetResult(parameters, point)
            solved = point.Value(1)
        except calvora.ComError as error:
            solved = None
            why = str(error)
        if a < outer:
            analytic = 2 * math.pi * EPS0 / math.log(outer / a) * 1e12  # pF/m
            if solved is None:
                print("a = %g mm: failed: %s" % (a, why))
                failures += 1
                continue
            deviation = (solved - analytic) / analytic
            ok = abs(deviation) <= 0.005
            failures += 0 if ok else 1
            print("a = %g mm: C = %.4f pF/m, 2 pi eps0 / ln(b/a) = %.4f pF/m, %+.3f %%%s"
                  % (a, solved, analytic, 100 * deviation, "" if ok else "  OUT OF 0.5 %"))
        else:
            # No region is left between the conductors: the solve is refused.
            print("a = %g mm: %s" % (a, "refused as it must be: " + why if solved is None
                                     else "solved, but no region is left: WRONG"))
            failures += 0 if solved is None else 1
    del point, parameters, obj, messenger
    print("sweep: %s" % ("passed" if failures == 0 else "%d point(s) wrong" % failures))
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
