// The comparison of one solved example with its analytic answer
// (examples/example_check.h).

#include "examples/example_check.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>

#include "examples/example_results.h"
#include "examples/example_set.h"

namespace {

// The circuit current of the last layer, relative to its answer.
constexpr double kCircuitTolerance = 0.001;
// The current of a current-flow example from its field, relative to its
// answer (the linear answers come back to the rounding of the floats).
constexpr double kCurrentTolerance = 0.001;

// A current-flow example whose current runs along x through layers of known
// resistivity (ohm m), each spanning x0 < x < x1 over the whole width w and
// depth t, under the voltage U.
struct CurrentCheck {
    // A layer left at its defaults has resistivity 0, which marks an unused slot. CheckExample
    // skips such a slot, so an example with one layer can still fill the two-element array.
    struct Layer {
        double x0 = 0, x1 = 0, resistivity = 0;
    };
    // Compared as text with the example's name to pick the row that applies. An example without a
    // row gets no current check.
    const char* example;
    Layer layers[2];
    // The voltage serves only the printed resistance; the verdict rests on the current. That
    // current must be positive, because the relative error divides by it as it stands.
    double width, depth, voltage, current;
};

// The layers of a row lie in series, so one expected current holds for each of them. In the second
// row the layers meet at kLayersL1, and both are checked against kLayersI.
constexpr CurrentCheck kCurrentChecks[] = {
    {"conductor",
     {{0, Examples::Setup::kBarL, Examples::Setup::kBarRho}, {}},
     Examples::Setup::kBarW,
     Examples::Setup::kBarDepth,
     Examples::Setup::kBarU,
     Examples::Setup::kBarU / Examples::Setup::kBarR},
    {"two_layers",
     {{0, Examples::Setup::kLayersL1, Examples::Setup::kLayersRho1},
      {Examples::Setup::kLayersL1, Examples::Setup::kLayersL, Examples::Setup::kLayersRho2}},
     Examples::Setup::kLayersW,
     Examples::Setup::kLayersDepth,
     Examples::Setup::kLayersU,
     Examples::Setup::kLayersI},
};

// An AC example whose first conductor carries a prescribed current I: its
// impedance per metre from the conductor value (the source current density
// J_s) is J_s / (sigma I). The meshed polygon's area is a little smaller than
// the circle's, which moves the resistance by about 0.1 percent.
struct ImpedanceCheck {
    const char* example;
    double sigma, current;
    // Called only once the row's example is being checked. It answers the exact impedance in ohm
    // per metre, and neither part may be zero since each is a divisor of its own error.
    std::complex<double> (*impedance)();
    double realTolerance, imagTolerance;
};

// The tolerances are for the real part and then the imaginary part. The 0.004 for the resistance
// leaves room for the roughly 0.1 percent that the polygon's smaller area costs.
const ImpedanceCheck kImpedanceChecks[] = {
    {"round_wire", Examples::Setup::kCopperSigma, Examples::Setup::kWireI,
     Examples::Setup::WireImpedance, 0.004, 0.01},
};

}  // namespace

namespace Examples {

// The verdict gathers in ok, and a failed check does not stop the later ones, so the report shows
// every deviation. Only unreadable results end the function early. Errors are tested with <=,
// which is false for NaN, so a value that could not be computed counts as a failure.
bool CheckExample(const Example& example, const std::string& folder, std::FILE* out) {
    std::fprintf(out, "%s\n", example.title);
    ExampleResults results;
    try {
        results = ReadLastLayer(example, folder);
    } catch (const std::exception& e) {
        std::fprintf(out, "  no results: %s\n\n", e.what());
        return false;
    }
    const std::vector<NodeResult>& nodes = results.nodes;
    bool ok = true;
    if (!example.layerTimes.empty()) {
        // Wrong layer times fail the example, yet the last layer is still compared and printed.
        const bool sameTimes = SameLayerTimes(results.times, example.layerTimes);
        std::fprintf(out, "  %d layers at t =", results.layers);
        for (float t : results.times) std::fprintf(out, " %g", t);
        std::fprintf(out, " s %s; the last is compared\n",
                     sameTimes ? "(as asked)" : "NOT THE OUTPUT TIMES ASKED FOR");
        ok = ok && sameTimes;
    }
    // The probes are printed for the reader and leave the verdict alone. The exact answer is
    // evaluated at the node's own coordinates, not the probe's, so the distance between the two
    // does not show up as an error.
    for (const Point& probe : example.probes) {
        const NodeResult* n = NearestNode(nodes, probe);
        if (n == nullptr) break;
        if (example.IsStress()) {
            const Vector2 u = example.displacement({n->x, n->y});
            const Strain e = example.strain({n->x, n->y});
            std::fprintf(
                out,
                "  at (%.4f, %.4f) m: displacement (%.5g, %.5g) computed (%.5g, %.5g) exact "
                "m; strain (%.5g, %.5g, %.5g) computed (%.5g, %.5g, %.5g) exact\n",
                n->x, n->y, n->displacement.x, n->displacement.y, u.x, u.y, n->strain.xx,
                n->strain.yy, n->strain.xy, e.xx, e.yy, e.xy);
            continue;
        }
        // The %+ formats force a sign on the imaginary part, so that real and imaginary parts
        // print as one number such as 1.5-0.2j.
        if (example.IsHarmonic()) {
            const Point at{n->x, n->y};
            const Vector2 f = example.field(at), g = example.fieldIm(at);
            std::fprintf(out,
                         "  at (%.4f, %.4f) m: %-5s %.5g%+.5gj computed %.5g%+.5gj exact; field "
                         "(%.5g%+.5gj, %.5g%+.5gj) computed (%.5g%+.5gj, %.5g%+.5gj) exact %s\n",
                         n->x, n->y, example.valueUnit, n->value, n->valueIm, example.value(at),
                         example.valueIm(at), n->field.x, n->fieldIm.x, n->field.y, n->fieldIm.y,
                         f.x, g.x, f.y, g.y, example.fieldUnit);
            continue;
        }
        const Vector2 f = example.field({n->x, n->y});
        std::fprintf(out,
                     "  at (%.4f, %.4f) m: %-5s %11.5g computed %11.5g exact; field (%.5g, %.5g) "
                     "computed (%.5g, %.5g) exact %s\n",
                     n->x, n->y, example.valueUnit, n->value, example.value({n->x, n->y}),
                     n->field.x, n->field.y, f.x, f.y, example.fieldUnit);
    }
    const Comparison c = Compare(example, nodes, 2 * example.spacing);
    // Two figures decide here: the largest value error and the root-mean-square field error. The
    // other two are only printed.
    ok = ok && c.maxValueError <= example.valueTolerance &&
         c.rmsFieldError <= example.fieldTolerance;
    std::fprintf(out,
                 "  %d %snodes: %s error max %.2e, rms %.2e; %s error (%d inner nodes) max "
                 "%.2e, rms %.2e (relative) %s\n",
                 c.nodes, example.compared != nullptr ? "compared " : "",
                 example.IsStress() ? "displacement" : "potential", c.maxValueError,
                 c.rmsValueError, example.IsStress() ? "strain" : "field", c.fieldNodes,
                 c.maxFieldError, c.rmsFieldError, ok ? "ok" : "OUT OF TOLERANCE");
    for (const ComponentCheck& check : example.checks) {
        const double computed = CheckedComponent(check, nodes);
        // The expected value must not be zero: the division would then give infinity or NaN, and
        // the check would fail. For 2.01e-6 computed against 2e-6 expected the error is 0.005.
        const double error = std::fabs(computed - check.expected) / std::fabs(check.expected);
        const bool checkOk = error <= check.tolerance;
        std::fprintf(out, "  %s: %.5g computed, %.5g exact, error %.2e (relative) %s\n", check.what,
                     computed, check.expected, error, checkOk ? "ok" : "OUT OF TOLERANCE");
        ok = ok && checkOk;
    }
    if (example.refinements > 0) {
        const double ratio = RefinementRatio(example, nodes);
        const bool refinedOk = ratio >= example.refined.ratio;
        std::fprintf(
            out,
            "  %zu nodes after %d refinement(s); within %.4g m of (%.4g, %.4g) %.3g times as "
            "dense as within it of (%.4g, %.4g) (at least %.3g) %s\n",
            nodes.size(), example.refinements, example.refined.radius, example.refined.at.x,
            example.refined.at.y, ratio, example.refined.away.x, example.refined.away.y,
            example.refined.ratio, refinedOk ? "ok" : "NOT REFINED THERE");
        ok = ok && refinedOk;
    }
    if (example.HasCircuit()) {
        // A negative index would turn into a huge unsigned one, which the size tests below reject.
        const auto element = static_cast<std::size_t>(example.circuitElement);
        // AC circuits hold complex currents: the error is the modulus of
        // the difference.
        const std::complex<double> exact(example.circuitCurrent, example.circuitCurrentIm);
        // Stays NaN when the results hold no such circuit element; the error is then NaN too and
        // the check fails.
        std::complex<double> current(NAN, NAN);
        if (example.IsHarmonic() && element < results.acCircuit.size())
            current = std::complex<double>(results.acCircuit[element].second);
        else if (!example.IsHarmonic() && element < results.circuit.size())
            current = results.circuit[element].second;
        // With 3+4j A expected and 3+4.004j A computed, the difference is 0.004 and the modulus 5,
        // so the error is 0.0008 and passes.
        const double error = std::abs(current - exact) / std::abs(exact);
        const bool currentOk = error <= kCircuitTolerance;
        if (example.IsHarmonic())
            std::fprintf(out,
                         "  circuit current %.6g%+.6gj A (exact %.6g%+.6gj A), error %.2e "
                         "(relative) %s\n",
                         current.real(), current.imag(), exact.real(), exact.imag(), error,
                         currentOk ? "ok" : "OUT OF TOLERANCE");
        else
            std::fprintf(out, "  circuit current %.6g A (exact %.6g A), error %.2e (relative) %s\n",
                         current.real(), exact.real(), error,
                         currentOk ? "ok" : "OUT OF TOLERANCE");
        ok = ok && currentOk;
    }
    for (const ImpedanceCheck& check : kImpedanceChecks) {
        if (std::string(example.name) != check.example) continue;
        // Z = J_s / (sigma I), J_s the conductor's source current
        // density; the real and the imaginary part each within the
        // tolerance of their own size.
        const bool present = !results.conductors.empty();
        // The first conductor is read only if there is one; otherwise NaN carries through to both
        // errors and fails the check.
        const std::complex<double> js = present ? std::complex<double>(results.conductors[0].first,
                                                                       results.conductors[0].second)
                                                : std::complex<double>(NAN, NAN);
        const std::complex<double> z = js / (check.sigma * check.current);
        const std::complex<double> exact = check.impedance();
        // Separate errors keep a deviation in the smaller part from being hidden by the larger
        // one.
        const double re = std::fabs(z.real() - exact.real()) / std::fabs(exact.real());
        const double im = std::fabs(z.imag() - exact.imag()) / std::fabs(exact.imag());
        const bool zOk = re <= check.realTolerance && im <= check.imagTolerance;
        std::fprintf(out,
                     "  impedance %.5g%+.5gj ohm/m (exact %.5g%+.5gj ohm/m), errors %.2e, %.2e "
                     "(relative) %s\n",
                     z.real(), z.imag(), exact.real(), exact.imag(), re, im,
                     zOk ? "ok" : "OUT OF TOLERANCE");
        ok = ok && zOk;
    }
    for (const CurrentCheck& check : kCurrentChecks) {
        if (std::string(example.name) != check.example) continue;
        // Each layer: I = E w t / rho from the mean field of its inner
        // part; every layer carries the whole current.
        for (const CurrentCheck::Layer& layer : check.layers) {
            if (layer.resistivity == 0) continue;
            double sum = 0;
            int count = 0;
            // Leaves out a fifth of the layer at each end: a layer from 0 to 0.1 m is averaged
            // over 0.02 < x < 0.08. Nodes at the joint of two layers stay out, since the field
            // jumps there with the resistivity.
            const double margin = 0.2 * (layer.x1 - layer.x0);
            for (const NodeResult& n : nodes) {
                // Only x is tested, because a layer spans the whole width. Each node counts
                // equally in the mean.
                if (n.x > layer.x0 + margin && n.x < layer.x1 - margin) {
                    sum += n.field.x;
                    ++count;
                }
            }
            // A mean field of 2 V/m, a width of 0.1 m, a depth of 0.01 m and 0.001 ohm m give 2 A.
            // A layer without inner nodes gives NaN and fails.
            const double current =
                count ? (sum / count) * check.width * check.depth / layer.resistivity : NAN;
            // The sign matters: a current of the right size flowing the wrong way has an error of
            // 2.
            const double error = std::fabs(current - check.current) / check.current;
            const bool currentOk = error <= kCurrentTolerance;
            std::fprintf(
                out,
                "  current through %.4f < x < %.4f m: %.6g A (exact %.6g A), resistance %.6g "
                "ohm (exact %.6g ohm), error %.2e (relative) %s\n",
                layer.x0, layer.x1, current, check.current, check.voltage / current,
                check.voltage / check.current, error, currentOk ? "ok" : "OUT OF TOLERANCE");
            ok = ok && currentOk;
        }
    }
    std::fprintf(out, "\n");
    return ok;
}

}  // namespace Examples
