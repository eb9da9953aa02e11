#pragma once
// The COM classes of the Random plug-in: `random` (ProgID Iterator.random)
// and `linear` (ProgID Iterator.linear), both `_Iterator` of CVAK over the
// C++ iterators; `random` also answers `_random`, whose ClickOK and
// ClickCancel its settings window calls.

#include <string>

#include "platform/com/unknown.h"

// A new object of `clsid` answering `iid`; `pluginFolder` is where the
// plug-in's library lies (its help is found from there).
// CLASS_E_CLASSNOTAVAILABLE for another class.
HRESULT CreateRandomPluginObject(const CLSID& clsid, const IID& iid, void** out,
                                 const std::string& pluginFolder);
