#pragma once
// The frame of a generated exploring object: what its class implements
// (`CalvoraStudy::ExploringClass`), the COM object over it that the study
// program creates by the ProgID "ExpObj." + the class name, and the entry
// points of the library that holds it.
//
// The COM object reads the study program's parameters and result points
// through their CVAK interfaces (whoever implemented them), hands the class
// the study library's C++ values, and gives the class a messenger whose
// calls reach the study program's messenger. A std::exception that leaves
// a member of the class becomes the call's failure, with its what() as the
// error information's description, so the study program shows the text.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/unknown.h"
#include "study/ak/messenger.h"
#include "study/ak/parameters.h"
#include "study/ak/result_table.h"

namespace CVAK {
struct _Parameters;
}

// Exploring objects spell the study library's error codes as AK::akCritical,
// AK::akServerError, ...
namespace AK {
using namespace AKErr;
}

namespace CalvoraStudy {

// One bound of an input parameter: `known` when the class has a bound for
// that name; `exclusive` when the value must lie strictly beyond it (a
// geometric size that must be positive).
struct ParameterBound {
    bool known = false;
    double value = 0;
    bool exclusive = false;
    std::string errMsg;
};

class ExploringClass {
  public:
    virtual ~ExploringClass() = default;
    virtual std::string Author() = 0;
    virtual std::string Name() = 0;
    virtual std::string Version() = 0;
    virtual std::string Sketch() = 0;
    virtual std::string Path() = 0;
    // A fresh list of the inputs with their default values.
    virtual std::shared_ptr<AK::Parameters> Parameters() = 0;
    virtual void SetParameters(std::shared_ptr<AK::Parameters> prms) = 0;
    // The values by description, in the study's order.
    virtual bool ValidateValues(const std::vector<std::pair<std::string, double>>& values,
                                std::string& errMsg) = 0;
    virtual std::pair<double, double> GetMinMaxValues(const std::string& paramName) = 0;
    virtual std::shared_ptr<AK::Parameters> ResultNames() = 0;
    virtual void GetResult(const AK::Parameters& prms, AK::ResultPoint& pt) = 0;
    virtual bool Visible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void Init(std::shared_ptr<AK::Messenger> messenger) = 0;
    // When the study program lets go of the object.
    virtual void Terminate() = 0;

    // Asynchronous solving: offered (the object answers the Asynchronous
    // interface) only when Asynchronous() is true.
    virtual bool Asynchronous() const { return false; }
    virtual void AsyncSolve(const AK::Parameters&) {}
    virtual void AsyncLoaded() {}
    virtual void AsyncMeshed() {}
    virtual void AsyncSaved() {}
    virtual void AsyncSolved() {}
    virtual void AsyncCalculated() {}
};

// What the library's entry points need of its one class.
struct ExploringClassInfo {
    const char* progId;  // "ExpObj." + the class name
    CLSID clsid;
    std::unique_ptr<ExploringClass> (*make)();
    // Whether the study program may solve several points at once, each in a
    // process of its own with a main program of its own.
    bool parallel = false;
};

// The entry points' work (DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer, DllUnregisterServer). Registration writes the ProgID
// and the class id with this library's path, and the class key's value
// "Parallel" ("1" or "0"), which the study program reads when it registers
// the object.
HRESULT GetClassObject(const ExploringClassInfo& info, const CLSID& clsid, const IID& iid,
                       void** out);
HRESULT CanUnloadNow();
HRESULT RegisterServer(const ExploringClassInfo& info);
HRESULT UnregisterServer(const ExploringClassInfo& info);

// The path of the library this frame is linked into, and its folder (which
// holds the work folder "<name>_Files").
std::string ModulePath();
std::string ModuleFolder();

// The value of the parameter `description` of `prms`; throws
// std::runtime_error naming it when there is none.
double ParameterValue(const std::shared_ptr<AK::Parameters>& prms, const std::string& description);

// The C++ value of a CVAK parameter list, read through its interface.
std::shared_ptr<AK::Parameters> ReadParameters(CVAK::_Parameters* prms);

}  // namespace CalvoraStudy
