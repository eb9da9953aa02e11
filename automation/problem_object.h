#pragma once
// CProblemThunk: the problem object, the automation face of one open
// problem document (IProblem, whose first 36 members are IDocument's).
//
// It holds no state of its own: every member asks the document for its
// current values. A member of IProblem on an object without a document
// (the document closed, or an object of the creatable class Problem)
// fails with error 10032, as IDocument's members do.
//
// Settings. Every put checks its value first and changes nothing when it is
// refused: out of range (the Part's error ids), not a finite number (error
// 10046), a file or kind change while the problem is being solved (error
// 10047: those settings close and open documents the solve reads). A put
// compares the new value with the stored one after rounding it to the
// stored float, so putting a value twice changes (and stamps) the problem
// once. Changes mark the problem modified; those that change the results
// renew its time stamp (kind, class, plane strain, frequency, depth,
// precision; the time settings of transient problems, AutoTimeStep
// included).
//
// Solving. SolveProblem runs the solve driver's automation solve (waiting,
// or on a worker thread with a SolvingState the client polls); the
// unattended flag is as it was before the call on every way out, refused
// calls included.
//
// Labels gives a new collection of the labels the problem uses
// (automation/labels/labels.h). Result is the object of the problem's open
// results document (automation/results/result_object.h), S_FALSE with
// Nothing while none is open.

#include <cstdint>

#include "automation/document_objects.h"

class CProblemDoc;

namespace Automation {

class CProblemThunk : public IDocumentThunk<CProblemThunk, Corvane::IProblem> {
  public:
    // The attached problem, or null.
    CProblemDoc* GetProblem() const;

    HRESULT SolveProblem(VARIANT_BOOL async, Corvane::SolvingState** state) override;
    HRESULT AnalyzeResults() override;
    HRESULT LoadModel() override;
    HRESULT get_Solved(VARIANT_BOOL* value) override;
    HRESULT get_Model(Corvane::IModel** value) override;
    HRESULT get_DataDoc(Corvane::IDataDoc** value) override;
    HRESULT get_LibraryDoc(Corvane::IDataDoc** value) override;
    HRESULT get_Result(Corvane::IResult** value) override;
    HRESULT get_CanSolve(VARIANT_BOOL* value) override;
    HRESULT get_Labels(std::int32_t kind, Corvane::Labels** value) override;
    HRESULT get_Solving(VARIANT_BOOL* value) override;
    HRESULT get_ProblemType(std::int32_t* value) override;
    HRESULT put_ProblemType(std::int32_t value) override;
    HRESULT get_Class(std::int32_t* value) override;
    HRESULT put_Class(std::int32_t value) override;
    HRESULT get_PlaneStrain(std::int32_t* value) override;
    HRESULT put_PlaneStrain(std::int32_t value) override;
    HRESULT get_LengthUnits(std::int32_t* value) override;
    HRESULT put_LengthUnits(std::int32_t value) override;
    HRESULT get_Coordinates(std::int32_t* value) override;
    HRESULT put_Coordinates(std::int32_t value) override;
    HRESULT get_ReferencedFile(std::int32_t kind, BSTR* value) override;
    HRESULT put_ReferencedFile(std::int32_t kind, BSTR name) override;
    HRESULT get_Frequency(double* value) override;
    HRESULT put_Frequency(double value) override;
    HRESULT get_Links(Corvane::Links** value) override;
    HRESULT get_TimeStep(double* value) override;
    HRESULT put_TimeStep(double value) override;
    HRESULT get_EndTime(double* value) override;
    HRESULT put_EndTime(double value) override;
    HRESULT get_OutputStep(double* value) override;
    HRESULT put_OutputStep(double value) override;
    HRESULT get_OutputStart(double* value) override;
    HRESULT put_OutputStart(double value) override;
    HRESULT get_AutoTimeStep(VARIANT_BOOL* value) override;
    HRESULT put_AutoTimeStep(VARIANT_BOOL value) override;
    HRESULT get_TimeStepping(VARIANT_BOOL* value) override;
    HRESULT get_Nonlinear(VARIANT_BOOL* value) override;
    HRESULT get_Precision(std::int32_t* value) override;
    HRESULT put_Precision(std::int32_t value) override;
    HRESULT RefineMesh(VARIANT_BOOL* value) override;
    HRESULT NodeCount(std::int32_t* value) override;
    HRESULT get_TimeHarmonic(VARIANT_BOOL* value) override;
    HRESULT get_CircuitAllowed(VARIANT_BOOL* value) override;
    HRESULT get_HasCircuit(VARIANT_BOOL* value) override;
    HRESULT get_Circuit(Corvane::ICircuit** value) override;
    HRESULT LoadCircuit() override;
    HRESULT get_Depth(double* value) override;
    HRESULT put_Depth(double value) override;

  private:
    // S_OK with the problem in *problem while the object serves one.
    HRESULT Problem(CProblemDoc** problem) const;
    template <class R>
    HRESULT Problem(R* value, CProblemDoc** problem) const;
    // A checked float setting: `field` takes `value` (rounded to float)
    // when it differs; the problem is then marked modified and, with
    // `stamp`, stamped.
    HRESULT PutFloat(float& field, double value, bool stamp);
};

// Metres per unit of length unit 0-7 (1 for any other value).
double MetresPerUnit(std::int32_t unit);

}  // namespace Automation
