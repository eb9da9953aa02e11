/*
 * Lets automation clients solve a problem, reach its related documents, and read or change its
 * settings. Nearly all calls run the same way: Problem checks that the document is usable and
 * hands it out, arguments are tested, then a field is read or written. Setters compare with the
 * present value first, so writing the same value leaves the document unmodified; real changes
 * mostly go through Changed, which marks the document, stamps it if results are affected, and
 * updates the views. PutChoice serves integer choices and PutFloat serves single-precision fields.
 * Calls that depend on finished results ask Status first, and those that would replace documents
 * in use refuse while a solve is running.
 */
#include "automation/problem_object.h"

#include <cmath>
#include <string>

#include "automation/automation_errors.h"
#include "automation/labels/labels.h"
#include "automation/links.h"
#include "circuit/circuit_doc.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_driver.h"
#include "problem/solving_state.h"

namespace Automation {

namespace {

// Message ids that Fail reports for a rejected setting or for a state that does not allow the
// call.
constexpr std::uint32_t kIdsTimeValue = 1025;
constexpr std::uint32_t kIdsNegativeFrequency = 4000;
constexpr std::uint32_t kIdsDepth = 4017;
constexpr std::uint32_t kIdsProblemKind = 10002;
constexpr std::uint32_t kIdsClass = 10003;
constexpr std::uint32_t kIdsLengthUnit = 10008;
constexpr std::uint32_t kIdsPlaneStrain = 10009;
constexpr std::uint32_t kIdsCoordinates = 10010;
constexpr std::uint32_t kIdsNotSolved = 10011;
constexpr std::uint32_t kIdsLabelKind = 10012;
constexpr std::uint32_t kIdsPrecision = 10031;

const IID& ProblemIid() { return Corvane::IProblem::kIid; }

// Returns the reporter's result, so a caller can record the error and leave in one statement.
HRESULT Fail(std::uint32_t id) { return ReportErrorId(ProblemIid(), id); }

// Automation's true is -1, not 1, so a C++ bool cannot simply be cast.
VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// A change of the problem through automation: modified, stamped when it
// changes the results, and the problem's windows told.
void Changed(CProblemDoc& problem, bool stamp) {
    problem.SetModifiedFlag(true);
    // Stamped before the views are told, so a view that looks at the stamp while updating sees the
    // new one.
    if (stamp) problem.StampTime();
    problem.UpdateAllViews(nullptr);
}

// An integer setting in [low, high] else error `id`; `apply` runs when the
// value differs from `current`.
template <class Apply>
HRESULT PutChoice(std::int32_t value, std::int32_t current, std::int32_t low, std::int32_t high,
                  std::uint32_t id, Apply apply) {
    // The range is tested before equality, so a bad value is an error even if the document already
    // holds it. For the length unit, with range 0 to 7, writing 8 fails, and writing 3 over 3
    // returns S_OK without running `apply`.
    if (value < low || value > high) return Fail(id);
    if (value != current) apply();
    return S_OK;
}

// The status code of the problem's results (links included): 0 solved and
// up to date, -1 to be solved, -2 a file is missing, -3 a link is not ready.
int Status(CProblemDoc& problem) { return problem.CheckStatus(nullptr, true); }

}  // namespace

// The factor that turns a length in the given unit into metres. Unit 0 and any number not listed
// fall to the default and count as metres, so the result is never 0 and can be divided by.
double MetresPerUnit(std::int32_t unit) {
    switch (unit) {
        case 1:
            return 0.001;
        case 2:
            return 0.01;
        case 3:
            return 1000.0;
        case 4:
            return 0.0254;
        case 5:
            return 0.3048;
        case 6:
            return 1609.0;  // the program's mile
        case 7:
            return 0.000001;
        default:
            return 1.0;
    }
}

// The cast is unchecked: it relies on a problem document being what is attached to this object.
// Without an attached document the result is null.
CProblemDoc* CProblemThunk::GetProblem() const {
    return static_cast<CProblemDoc*>(GetAttachedDocument());
}

// On S_OK the caller may use the document without a further null test; any other answer, S_FALSE
// included, has to be returned at once. The pointer is borrowed and is not kept beyond the call.
HRESULT CProblemThunk::Problem(CProblemDoc** problem) const {
    *problem = nullptr;
    if (const HRESULT hr = Usable(ProblemIid()); hr != S_OK) return hr;
    *problem = GetProblem();
    return S_OK;
}

// The form for getters: the client's out pointer is passed to the usability check as well, so a
// getter writes through it only after S_OK.
template <class R>
HRESULT CProblemThunk::Problem(R* value, CProblemDoc** problem) const {
    *problem = nullptr;
    if (const HRESULT hr = Usable(value, ProblemIid()); hr != S_OK) return hr;
    *problem = GetProblem();
    return S_OK;
}

// `field` is a reference into the live document, so the caller must have passed Problem first; the
// document is fetched here without a test. Callers also reject NaN and infinity beforehand, since
// NaN never equals itself and would count as a change each time.
HRESULT CProblemThunk::PutFloat(float& field, double value, bool stamp) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        const float stored = static_cast<float>(value);
        // Compared after narrowing: 0.1 written twice gives the same float both times, so the
        // second write changes nothing. Comparing the double with the field would find a
        // difference every time.
        if (stored == field) return S_OK;
        field = stored;
        Changed(*GetProblem(), stamp);
        return S_OK;
    });
}

// ---- Solving and results ----

HRESULT CProblemThunk::SolveProblem(VARIANT_BOOL async, Corvane::SolvingState** state) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        // The state object is optional; a client that passes null just starts the solve.
        if (state != nullptr) *state = nullptr;
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        IDispatch* made = nullptr;
        // The driver is given a place for the state object only when the client wants one, so no
        // unwanted reference is made.
        const HRESULT hr = ProblemSpace::SolveProblem(*problem, async == VARIANT_TRUE,
                                                      state != nullptr ? &made : nullptr);
        // The driver hands out the solving state's SolvingState interface.
        if (state != nullptr)
            *state = static_cast<Corvane::SolvingState*>(made);
        else if (made != nullptr)
            made->Release();
        // Returned only after the state object has been handed over or released, so its reference
        // is accounted for on a failing result too.
        return hr;
    });
}

HRESULT CProblemThunk::AnalyzeResults() {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        // Results are opened only when they are up to date, with the linked problems taken into
        // account.
        if (Status(*problem) != 0) return Fail(kIdsNotSolved);
        ProblemSpace::ScopedUnattended quiet(true);
        // Emptied first, so a reason read below belongs to this attempt and not to an earlier one.
        problem->m_strResultOpenError.clear();
        // The check just made found them current.
        ProblemSpace::AnalyzeCurrentResults(*problem);
        // The results did not open (a refused file, no post-processor in
        // this build): the client hears why instead of a success.
        if (problem->m_pResultDoc == nullptr) {
            const std::string why = problem->m_strResultOpenError;
            return ReportFreeText(ProblemIid(),
                                  why.empty() ? "The results could not be opened." : why);
        }
        return S_OK;
    });
}

// The answer does not say whether a model was opened; get_Model tells that, with S_FALSE when
// there is no model document.
HRESULT CProblemThunk::LoadModel() {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        ProblemSpace::ScopedUnattended quiet(true);
        problem->LoadModel();
        return S_OK;
    });
}

HRESULT CProblemThunk::get_Solved(VARIANT_BOOL* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = ToVariantBool(Status(*problem) == 0);
        return S_OK;
    });
}

HRESULT CProblemThunk::get_CanSolve(VARIANT_BOOL* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        // Kept in a variable so that the status, which involves the links too, is worked out once
        // for both comparisons. Status -1 merely needs a solve and counts as solvable; -2 and -3,
        // a missing file or a link that is not ready, do not.
        const int status = Status(*problem);
        *value = ToVariantBool(status == 0 || status == -1);
        return S_OK;
    });
}

HRESULT CProblemThunk::get_Solving(VARIANT_BOOL* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = ToVariantBool(problem->m_bSolving.load());
        return S_OK;
    });
}

HRESULT CProblemThunk::RefineMesh(VARIANT_BOOL* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        // Refinement works from current results, so an unsolved or outdated problem is refused
        // with an error. A refinement that fails later is reported as false with S_OK.
        if (Status(*problem) != 0) return Fail(kIdsNotSolved);
        ProblemSpace::ScopedUnattended quiet(true);
        *value = ToVariantBool(problem->RefineMeshAndRerun());
        return S_OK;
    });
}

HRESULT CProblemThunk::NodeCount(std::int32_t* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        problem->GetNodeCount(*value);
        return S_OK;
    });
}

// ---- Related documents ----

HRESULT CProblemThunk::get_Model(Corvane::IModel** value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        ModelSpace::CModelDoc* model = problem->GetModelDocument();
        // Only a model that is already there is handed out; nothing is loaded here, and a missing
        // one is S_FALSE rather than an error.
        return model != nullptr ? GetDocumentObject(*model, value) : S_FALSE;
    });
}

HRESULT CProblemThunk::get_DataDoc(Corvane::IDataDoc** value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        // The first of the document's two data documents; get_LibraryDoc returns the second in the
        // same way.
        CDataDoc* data = problem->GetDataDoc1();
        return data != nullptr ? GetDocumentObject(*data, value) : S_FALSE;
    });
}

HRESULT CProblemThunk::get_LibraryDoc(Corvane::IDataDoc** value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        CDataDoc* data = problem->GetDataDoc2();
        return data != nullptr ? GetDocumentObject(*data, value) : S_FALSE;
    });
}

HRESULT CProblemThunk::get_Result(Corvane::IResult** value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        // The document holds its results through a more general pointer, so the type is tested at
        // run time. No results, or results of another type, both give null and so S_FALSE.
        auto* results = dynamic_cast<CFloatDoc*>(problem->m_pResultDoc);
        if (results == nullptr) return S_FALSE;
        return GetDocumentObject(*results, value);
    });
}

HRESULT CProblemThunk::get_Circuit(Corvane::ICircuit** value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        // As with the model, this hands out what is present and loads nothing; LoadCircuit is the
        // call for that.
        CCircuitDoc* circuit = problem->GetCircuitDocument();
        if (circuit == nullptr) return S_FALSE;
        return GetDocumentObject(*circuit, value);
    });
}

HRESULT CProblemThunk::LoadCircuit() {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        ProblemSpace::ScopedUnattended quiet(true);
        problem->LoadCircuit();
        return S_OK;
    });
}

HRESULT CProblemThunk::get_Labels(std::int32_t kind, Corvane::Labels** value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        // Label kinds count from 1 to 3. The document is tested first, so an unusable problem is
        // reported ahead of a bad kind.
        if (kind < 1 || kind > 3) return Fail(kIdsLabelKind);
        return CoLabels::CreateForProblem(problem, kind, value);
    });
}

HRESULT CProblemThunk::get_Links(Corvane::Links** value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        // Every call makes a new collection with its own enumeration position, so loops over
        // separately fetched collections do not disturb each other. A failed creation is softened
        // to S_FALSE.
        return SUCCEEDED(CoLinks::Create(this, value)) ? S_OK : S_FALSE;
    });
}

// ---- Settings ----

HRESULT CProblemThunk::get_ProblemType(std::int32_t* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = problem->m_nKind;
        return S_OK;
    });
}

HRESULT CProblemThunk::put_ProblemType(std::int32_t value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        // Kinds run from 0 to kProblemKindCount - 1.
        if (value < 0 || value >= kProblemKindCount) return Fail(kIdsProblemKind);
        // Ahead of the busy test, so writing the present kind succeeds even during a solve.
        if (value == problem->m_nKind) return S_OK;
        // The kind closes the data documents and opens those of the new kind.
        if (problem->m_bSolving.load()) return Fail(kIdsBusySolving);
        ProblemSpace::ScopedUnattended quiet(true);
        problem->SetKind(value);
        // SetKind is followed by the stamp alone, not by Changed, because results of the former
        // kind no longer fit the problem.
        problem->StampTime();
        return S_OK;
    });
}

HRESULT CProblemThunk::get_Class(std::int32_t* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = problem->m_nClass;
        return S_OK;
    });
}

HRESULT CProblemThunk::put_Class(std::int32_t value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        // Only 0 and 1 are accepted. The class affects the results, so the change is stamped.
        return PutChoice(value, problem->m_nClass, 0, 1, kIdsClass, [&] {
            problem->m_nClass = value;
            Changed(*problem, true);
        });
    });
}

HRESULT CProblemThunk::get_PlaneStrain(std::int32_t* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = (problem->m_nFlags & kProblemPlaneStrain) != 0 ? 1 : 0;
        return S_OK;
    });
}

HRESULT CProblemThunk::put_PlaneStrain(std::int32_t value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        const std::int32_t current = (problem->m_nFlags & kProblemPlaneStrain) != 0 ? 1 : 0;
        return PutChoice(value, current, 0, 1, kIdsPlaneStrain, [&] {
            // Toggling is right only because PutChoice runs this when the wanted value differs
            // from the present bit: with the bit 0 and 1 wanted it becomes 1. Run without that
            // comparison, a second write of 1 would clear the bit.
            problem->m_nFlags ^= kProblemPlaneStrain;
            Changed(*problem, true);
        });
    });
}

HRESULT CProblemThunk::get_LengthUnits(std::int32_t* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = problem->m_nLengthUnit;
        return S_OK;
    });
}

HRESULT CProblemThunk::put_LengthUnits(std::int32_t value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        return PutChoice(value, problem->m_nLengthUnit, 0, 7, kIdsLengthUnit, [&] {
            problem->m_nLengthUnit = value;
            // Not stamped, so a change of unit does not outdate the results. Nothing is rescaled
            // either: the depth is stored in metres, and only its reading through get_Depth
            // changes.
            Changed(*problem, false);
        });
    });
}

HRESULT CProblemThunk::get_Coordinates(std::int32_t* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = (problem->m_nFlags & kProblemPolar) != 0 ? 1 : 0;
        return S_OK;
    });
}

HRESULT CProblemThunk::put_Coordinates(std::int32_t value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        const std::int32_t current = (problem->m_nFlags & kProblemPolar) != 0 ? 1 : 0;
        return PutChoice(value, current, 0, 1, kIdsCoordinates, [&] {
            // The same toggle as for plane strain, and equally dependent on PutChoice's
            // comparison. The choice of coordinates leaves the results valid, so there is no
            // stamp.
            problem->m_nFlags ^= kProblemPolar;
            Changed(*problem, false);
        });
    });
}

HRESULT CProblemThunk::get_ReferencedFile(std::int32_t kind, BSTR* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        // Kinds 0 to 2 name a file in any problem, while kind 3 does so only where a circuit is
        // allowed, by the same test as get_CircuitAllowed. Any other kind reads as an empty string
        // with S_OK, whereas the setter answers S_FALSE for it.
        const bool named =
            (kind >= 0 && kind <= 2) || (kind == 3 && problem->IsACMagneticOrTransient());
        *value = BstrFromUtf8(named ? problem->GetFileName(kind).str() : std::string());
        return *value != nullptr ? S_OK : E_OUTOFMEMORY;
    });
}

HRESULT CProblemThunk::put_ReferencedFile(std::int32_t kind, BSTR name) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        if (kind < 0 || kind > 3 || (kind == 3 && !problem->IsACMagneticOrTransient()))
            return S_FALSE;
        // A new file closes the document the solve may be reading.
        if (problem->m_bSolving.load()) return Fail(kIdsBusySolving);
        ProblemSpace::ScopedUnattended quiet(true);
        // The document decides whether the new name is taken; a refusal comes back as S_FALSE
        // without an error record.
        return problem->ChangeFile(kind, Utf8FromBstr(name)) ? S_OK : S_FALSE;
    });
}

HRESULT CProblemThunk::get_Frequency(double* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = problem->m_fFrequency;
        return S_OK;
    });
}

HRESULT CProblemThunk::put_Frequency(double value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        // Finite is tested before the sign, because NaN is not less than 0 and would otherwise be
        // stored. A frequency of 0 is accepted.
        if (!std::isfinite(value)) return Fail(kIdsNotFinite);
        if (value < 0) return Fail(kIdsNegativeFrequency);
        return PutFloat(problem->m_fFrequency, value, true);
    });
}

HRESULT CProblemThunk::get_Depth(double* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = problem->m_fDepth / MetresPerUnit(problem->m_nLengthUnit);
        return S_OK;
    });
}

HRESULT CProblemThunk::put_Depth(double value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        // The inverse of the getter: 50 with unit 2 becomes 0.5 m.
        const double metres = value * MetresPerUnit(problem->m_nLengthUnit);
        // Both forms are tested, since a value such as 1e39 m is finite as a double but too large
        // for the float field.
        if (!std::isfinite(value) || !std::isfinite(static_cast<float>(metres)))
            return Fail(kIdsNotFinite);
        // The second test catches a positive depth too small for a float: 1e-50 m would be rounded
        // to 0, and the stored depth has to stay above 0.
        if (value <= 0 || static_cast<float>(metres) <= 0.0f) return Fail(kIdsDepth);
        return PutFloat(problem->m_fDepth, metres, true);
    });
}

HRESULT CProblemThunk::get_Precision(std::int32_t* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = problem->m_nPrecision;
        return S_OK;
    });
}

HRESULT CProblemThunk::put_Precision(std::int32_t value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        // Accepts 0, 1 or 2. Precision affects the results, so a change is stamped.
        return PutChoice(value, problem->m_nPrecision, 0, 2, kIdsPrecision, [&] {
            problem->m_nPrecision = value;
            Changed(*problem, true);
        });
    });
}

HRESULT CProblemThunk::get_Nonlinear(VARIANT_BOOL* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        // The flag is derived from the problem's contents, so it is brought up to date before it
        // is read; this getter may therefore alter the document's flags.
        problem->CheckConsistency();
        *value = ToVariantBool((problem->m_nFlags & kProblemNonlinear) != 0);
        return S_OK;
    });
}

HRESULT CProblemThunk::get_TimeHarmonic(VARIANT_BOOL* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = ToVariantBool(problem->IsAC());
        return S_OK;
    });
}

HRESULT CProblemThunk::get_CircuitAllowed(VARIANT_BOOL* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = ToVariantBool(problem->IsACMagneticOrTransient());
        return S_OK;
    });
}

HRESULT CProblemThunk::get_HasCircuit(VARIANT_BOOL* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = ToVariantBool(problem->HasCircuit());
        return S_OK;
    });
}

// ---- Time settings ----

HRESULT CProblemThunk::get_TimeStep(double* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = problem->m_StepTimes.m_fInterval;
        return S_OK;
    });
}

HRESULT CProblemThunk::put_TimeStep(double value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        if (!std::isfinite(value)) return Fail(kIdsNotFinite);
        // Refusing negative values also keeps -1 out, so the automatic step can be chosen only
        // through put_AutoTimeStep. Zero is accepted and leaves get_TimeStepping false.
        if (value < 0) return Fail(kIdsTimeValue);
        // Stamped only for a transient problem; for other kinds the step is kept, but results
        // already computed stay current.
        return PutFloat(problem->m_StepTimes.m_fInterval, value, problem->IsTransient());
    });
}

HRESULT CProblemThunk::get_EndTime(double* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = problem->m_StepTimes.m_fEnd;
        return S_OK;
    });
}

HRESULT CProblemThunk::put_EndTime(double value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        if (!std::isfinite(value)) return Fail(kIdsNotFinite);
        if (value < 0) return Fail(kIdsTimeValue);
        const float stored = static_cast<float>(value);
        // The end time lives in two places, so the write is skipped only when both already match.
        // With step end 1 and output end 2, writing 1 still goes on and brings the output end into
        // line.
        if (stored == problem->m_StepTimes.m_fEnd && stored == problem->m_OutputTimes.m_fEnd)
            return S_OK;
        problem->m_StepTimes.m_fEnd = stored;
        problem->m_OutputTimes.m_fEnd = stored;
        Changed(*problem, problem->IsTransient());
        return S_OK;
    });
}

HRESULT CProblemThunk::get_OutputStep(double* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = problem->m_OutputTimes.m_fInterval;
        return S_OK;
    });
}

HRESULT CProblemThunk::put_OutputStep(double value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        if (!std::isfinite(value)) return Fail(kIdsNotFinite);
        // Unlike the time step, an output interval of 0 is refused, as is any negative value.
        if (value <= 0) return Fail(kIdsTimeValue);
        return PutFloat(problem->m_OutputTimes.m_fInterval, value, problem->IsTransient());
    });
}

HRESULT CProblemThunk::get_OutputStart(double* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = problem->m_OutputTimes.m_fStart;
        return S_OK;
    });
}

HRESULT CProblemThunk::put_OutputStart(double value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        if (!std::isfinite(value)) return Fail(kIdsNotFinite);
        // Zero is allowed, so output may begin at the very start.
        if (value < 0) return Fail(kIdsTimeValue);
        return PutFloat(problem->m_OutputTimes.m_fStart, value, problem->IsTransient());
    });
}

HRESULT CProblemThunk::get_AutoTimeStep(VARIANT_BOOL* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        *value = ToVariantBool(problem->m_StepTimes.m_fInterval == -1.0f);
        return S_OK;
    });
}

HRESULT CProblemThunk::put_AutoTimeStep(VARIANT_BOOL value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(&problem); hr != S_OK) return hr;
        // References, so the assignments below write straight into the document. Both intervals
        // are switched together, although get_AutoTimeStep looks only at the step.
        float& step = problem->m_StepTimes.m_fInterval;
        float& output = problem->m_OutputTimes.m_fInterval;
        // Turning automatic off leaves both intervals at 0, not at the values held before, so a
        // client has to set its own steps afterwards. With step -1 and output 0.5, turning it off
        // makes both 0.
        float wanted = 0.0f;
        if (value == VARIANT_TRUE) {
            wanted = -1.0f;
        } else if (step != -1.0f && output != -1.0f) {
            return S_OK;  // neither is automatic: nothing to turn off
        }
        // Reached when automatic is wanted, or when at least one interval is automatic; writing
        // true twice changes nothing the second time.
        if (step == wanted && output == wanted) return S_OK;
        step = wanted;
        output = wanted;
        // Stamped for every kind of problem, where the separate interval setters stamp only
        // transient ones.
        Changed(*problem, true);
        return S_OK;
    });
}

HRESULT CProblemThunk::get_TimeStepping(VARIANT_BOOL* value) {
    return Guarded(ProblemIid(), [&]() -> HRESULT {
        CProblemDoc* problem = nullptr;
        if (const HRESULT hr = Problem(value, &problem); hr != S_OK) return hr;
        // A step counts when it is positive or automatic (-1). A step of 0, as left by turning
        // automatic off, makes the answer false even for a transient problem.
        const float step = problem->m_StepTimes.m_fInterval;
        *value = ToVariantBool(problem->IsTransient() && (step > 0.0f || step == -1.0f));
        return S_OK;
    });
}

}  // namespace Automation
