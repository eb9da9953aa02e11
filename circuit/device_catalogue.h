#pragma once
// DeviceCatalogue: the prototype of each device kind, from which new
// devices are copied. Prototype k (1 to 6) is horizontal with pin 0 at the
// origin, value text "1", third text "0", and the kind's default name
// prefix: line 3 of resource string 5036 + k, whose lines 0 to 2 are the
// kind's caption, value symbol and unit (KindText below).
//
// A process-wide singleton, built on first use and read-only afterwards (so
// the solve thread's hidden documents may share it); Destroy frees it at
// exit and a later Get builds it again.

#include <cstdint>
#include <memory>
#include <string>

#include "circuit/circuit_element.h"

class DeviceCatalogue {
  public:
    static const DeviceCatalogue& Get();
    static void Destroy();

    // Prototype of a code 1..6; the unused default device for any other.
    const CCircDevice& Prototype(std::int32_t code) const;
    // A new copy of the prototype (null for a code outside 1..6).
    std::unique_ptr<CCircDevice> CreateDevice(std::int32_t code) const;

  private:
    DeviceCatalogue();
    CCircDevice m_prototypes[7];
};

// Resource string 5036 + code: "caption\nvalue symbol\nunit\nname prefix\n".
inline constexpr unsigned kCircuitKindTextBase = 5036;
// Line `line` of the kind's resource text (empty for other codes).
std::string CircuitKindText(std::int32_t code, int line);
