#pragma once
// The study program's bridges to COM: exploring objects and iterators
// created by their ProgIDs and met through the CVAK interfaces, and the
// messengers the program hands them, whose calls reach the controller's
// C++ messengers. A failing call of an object raises ObjectError with the
// object's own error text.

#include <memory>
#include <string>

#include "study/atelion/exploring_object.h"
#include "study/atelion/iterator_manager.h"
#include "study/atelion/study_controller.h"

namespace CVAK {
struct _ExploringObject;
}

namespace Atelion {

// Exploring objects by the ProgID "ExpObj." + the library's base name.
ObjectFactory ComObjectFactory();
// Iterators by the catalogue's "Class" (a ProgID such as Iterator.linear).
IteratorFactory ComIteratorFactory();

// The object behind a ProgID; raises ObjectError saying why not.
std::shared_ptr<ExploringObject> CreateComExploringObject(const std::string& progId);
// An exploring object already at hand (the bridge keeps a reference).
std::shared_ptr<ExploringObject> WrapComExploringObject(CVAK::_ExploringObject* object);

}  // namespace Atelion
