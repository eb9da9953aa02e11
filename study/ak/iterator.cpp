/*
 * Supplies the neutral defaults of the iterator interface, two of which matter to a caller's loop:
 * EndIteration answers false, so an iterator that leaves it alone never reports a last value, and
 * SetParam refuses a binding without writing errMsg.
 */
#include "study/ak/iterator.h"

namespace AK {

void Iterator::Value(ResultPoint&) {}
void Iterator::NextValue(ResultPoint&, const ResultList*) {}
bool Iterator::EndIteration() const { return false; }
void Iterator::Rewind(double, double) {}
std::shared_ptr<VarParameter> Iterator::GetParam(int) const { return nullptr; }
bool Iterator::SetParam(int, std::shared_ptr<VarParameter>, std::string&) { return false; }
void Iterator::SetResNames(const Parameters&) {}
std::string Iterator::SaveData() const { return ""; }
bool Iterator::LoadData(std::string&) { return false; }
bool Iterator::Doubled() const { return false; }
std::string Iterator::Name() const { return ""; }
bool Iterator::RequestInfo(const std::string&, std::string&) const { return false; }
void Iterator::OnClick(std::shared_ptr<IteratorMessenger>) {}

}  // namespace AK
