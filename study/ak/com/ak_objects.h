#pragma once
// The COM classes of the type library CVAK over the study library's C++
// classes: every object wraps a shared C++ object, so a collection's item
// and the object a client added are one object, whichever wrapper reaches
// it. Failures of the C++ classes (AK::Error) reach the client as
// 0x800A0000 | number with the error's text as error information.
//
// CreateAkObject makes a new object of a creatable class; the module's
// class factories and the tests call it.

#include <memory>

#include "platform/com/unknown.h"
#include "study/ak/cvak.h"
#include "study/ak/parameters.h"
#include "study/ak/result_table.h"

namespace AK {

// A new object of the creatable class `clsid` answering `iid`:
// CLASS_E_CLASSNOTAVAILABLE for a class that is not creatable or unknown.
HRESULT CreateAkObject(const CLSID& clsid, const IID& iid, void** out);

// Wrappers of existing C++ objects (one new reference each).
CVAK::_FixParameter* WrapFixParameter(std::shared_ptr<FixParameter> parameter);
CVAK::_VarParameter* WrapVarParameter(std::shared_ptr<VarParameter> parameter);
CVAK::_Parameters* WrapParameters(std::shared_ptr<Parameters> parameters);
CVAK::_ResultPoint* WrapResultPoint(std::shared_ptr<ResultPoint> point);
CVAK::_ResultList* WrapResultList(std::shared_ptr<ResultList> list);

// The C++ object behind an interface: the very object when it is one of
// this library's, else a copy read through the interface (null for null).
std::shared_ptr<FixParameter> FixParameterOf(CVAK::_FixParameter* parameter);
std::shared_ptr<VarParameter> VarParameterOf(CVAK::_VarParameter* parameter);
std::shared_ptr<Parameters> ParametersOf(CVAK::_Parameters* parameters);
// Null when the point is not one of this library's (a point is filled in
// place, so a copy would lose what was written).
std::shared_ptr<ResultPoint> ResultPointOf(CVAK::_ResultPoint* point);
std::shared_ptr<ResultList> ResultListOf(CVAK::_ResultList* list);

// The HRESULT of a run-time error number, and the error information set
// for it (source "CVAK").
HRESULT AkFailure(int number, const std::string& description);

}  // namespace AK
