#pragma once
// LabelPropertyAccess: one property of one object of a generated problem (a
// data label, a circuit device or the problem itself) bound for reading and
// writing through the main program. Binding shows its message and fails
// when the object or property cannot be found. A write changes a copy of
// the label's content and puts it back, so a value the main program refuses
// (its COM error passes to the caller) leaves the label as it was. A
// component that selects no member reads nothing (`ok` false) and writes
// nothing; a property of another owner than the bound one (a problem
// property on a label) neither reads nor writes.

#include <string>

#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/label_records.h"
#include "labeltool/engine/variation.h"

class CLProperty;
struct CLProblem;

class LabelPropertyAccess {
  public:
    // Takes the generated problem (its main-program object must be open).
    void CopyProblem(CLProblem& problem);
    bool Bind(const CLLabel& label, int propertyCode);
    // The value; kCannotCalculate when it cannot be read (`ok` false), the
    // formula and nonlinear markers (kFormulaValue, kNonlinearValue) for a
    // value that is no number. Main-program failures throw ComError.
    double GetValue(bool* ok = nullptr);
    bool SetValue(double value);

  private:
    CLProblem* m_problem = nullptr;
    int m_owner = 0;
    CvObject m_label;
    CvObject m_device;
    int m_code = 0;
    int m_component = 0;
    const CLProperty* m_property = nullptr;
};

// A NominalReader over the base problem: binds a LabelPropertyAccess to
// `problem` for every read.
class ProblemNominalReader : public NominalReader {
  public:
    explicit ProblemNominalReader(CLProblem& problem) : m_problem(problem) {}
    bool ReadNominal(const CLLabel& label, int propertyCode, double& value) override;

  private:
    CLProblem& m_problem;
};
