#pragma once
// ExploringObject: what the study program asks of an exploring object, the
// plug-in that builds and solves one problem of the main program per point.
// The program reaches a registered object through its COM class
// ("ExpObj." + the library's base name, com_exploring_object.h); tests and
// the point solver may give any implementation.
//
// Members raise ObjectError when the object fails (the automation error's
// text); the program reports it and loses nothing it holds.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "study/ak/messenger.h"
#include "study/ak/parameters.h"
#include "study/ak/result_table.h"

namespace Atelion {

class ObjectError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What an exploring object that works asynchronously offers besides: the
// host starts each point with Solve and returns to its loop; the object asks
// for long operations through its messenger, and the host answers each
// successful one with the matching call below. Members raise ObjectError.
class AsynchronousObject {
  public:
    virtual ~AsynchronousObject() = default;
    virtual void Solve(const AK::Parameters& prms) = 0;
    virtual void Solved() = 0;
    virtual void Meshed() = 0;
    virtual void Loaded() = 0;
    virtual void Saved() = 0;
    // The integrals, in the order of the ids asked for.
    virtual void Calculated(const std::vector<double>& values) = 0;
};

class ExploringObject {
  public:
    virtual ~ExploringObject() = default;
    virtual std::string Author() = 0;
    virtual std::string Name() = 0;
    virtual std::string Version() = 0;
    // Path of the object's sketch picture ("" when it has none).
    virtual std::string Sketch() = 0;
    // The object's work folder.
    virtual std::string Path() = 0;
    // The object's input parameters, a new collection each call.
    virtual std::shared_ptr<AK::Parameters> Parameters() = 0;
    // Whether the inputs are acceptable; `errMsg` says why not.
    virtual bool Validate(const AK::Parameters& prms, std::string& errMsg) = 0;
    // The range the object allows for input `name` given the inputs.
    virtual std::shared_ptr<AK::VarParameter> GetMinMax(const AK::Parameters& prms,
                                                        const std::string& name) = 0;
    virtual std::shared_ptr<AK::Parameters> ResultNames() = 0;
    // Solves one point: `pt` holds the varied values and receives results.
    virtual void GetResult(const AK::Parameters& prms, AK::ResultPoint& pt) = 0;
    virtual bool Visible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void Init(std::shared_ptr<AK::Messenger> messenger) = 0;
    // The same object as an asynchronous one; null for an object that
    // solves each point within GetResult.
    virtual std::shared_ptr<AsynchronousObject> Asynchronous() { return nullptr; }
};

}  // namespace Atelion
