#pragma once
// Iterator: the contract of an iterator, which feeds a study the values of
// a varied parameter. This class is the interface class: every member does
// nothing and answers an empty value, so an iterator overrides what it
// offers. What the host asks of each member is in the comments.

#include <memory>
#include <string>

#include "study/ak/messenger.h"
#include "study/ak/parameters.h"
#include "study/ak/result_table.h"

namespace AK {

class Iterator {
  public:
    virtual ~Iterator() = default;
    // Writes the current value into parameter value `order` of the point.
    virtual void Value(ResultPoint& point);
    // Advances and writes the new value; `results` is the table so far.
    virtual void NextValue(ResultPoint& point, const ResultList* results);
    // True when the current value is the sweep's last.
    virtual bool EndIteration() const;
    // Starts a sweep; a range with newMin < newMax is adopted.
    virtual void Rewind(double newMin = 0, double newMax = -1);
    // A copy of the bound parameter, null when none is bound.
    virtual std::shared_ptr<VarParameter> GetParam(int order = 0) const;
    // Binds the parameter of position `order` (null: unbinds). The answer
    // says whether the binding is accepted; `errMsg` why not.
    virtual bool SetParam(int order, std::shared_ptr<VarParameter> parameter, std::string& errMsg);
    virtual void SetResNames(const Parameters& names);
    virtual std::string SaveData() const;
    virtual bool LoadData(std::string& buffer);
    virtual bool Doubled() const;
    virtual std::string Name() const;
    // "ISEDIT", "ISBUTTON", "TEXT1", "TEXT2".
    virtual bool RequestInfo(const std::string& key, std::string& value) const;
    // The user pressed the iterator's settings button; the iterator later
    // calls OK or Cancel of the messenger.
    virtual void OnClick(std::shared_ptr<IteratorMessenger> messenger);
};

}  // namespace AK
