#pragma once
// The shared vocabulary of the study library: parameter kinds, the error
// numbers exploring objects report, the no-value mark, the version text,
// and the errors the library's own operations raise.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace AK {

enum class ParamType : std::int32_t {
    akGeometrical = 0,
    akPhysical = 1,
    akPostprocess = 2,
    akProblem = 3,
    akOutput = 16,
};

// Error numbers an exploring object passes to Messenger::SetError: the low
// 14 bits are the code, akCritical marks a critical error.
namespace AKErr {
inline constexpr std::int32_t akCritical = -32768;
inline constexpr std::int32_t akErrorCode = 16383;
inline constexpr std::int32_t akNoError = 0;
inline constexpr std::int32_t akUnknown = 4095;
inline constexpr std::int32_t akErrorCVLaunch = 1;
inline constexpr std::int32_t akServerError = 2;
inline constexpr std::int32_t akProblemAlreadyOpened = 4097;
inline constexpr std::int32_t akModelAlreadyOpened = 4098;
inline constexpr std::int32_t akNoWorkFolder = 17;
inline constexpr std::int32_t akNoBasicModel = 18;
inline constexpr std::int32_t akNoBasicData = 19;
inline constexpr std::int32_t akErrorCopyModel = 34;
inline constexpr std::int32_t akErrorCopyData = 35;
inline constexpr std::int32_t akProblemNotSolved = 65;
inline constexpr std::int32_t akModelNotLoaded = 66;
inline constexpr std::int32_t akModelNotSaved = 68;
inline constexpr std::int32_t akShapesNotMeshed = 69;
}  // namespace AKErr

// The value of a result point's position that holds nothing.
inline constexpr double kNoValue = 1.7e308;
// What every CVAK_Version property answers.
inline constexpr const char* kVersionText = "CVAK 5.2";

// A failed operation of the library: the run-time error number and its
// description, as automation clients receive them.
class Error : public std::runtime_error {
  public:
    Error(int number, const std::string& description)
        : std::runtime_error(description), m_number(number) {}
    int Number() const { return m_number; }

    static constexpr int kInvalidArgument = 5;  // a missing item of a collection
    static constexpr int kOverflow = 6;
    static constexpr int kSubscriptOutOfRange = 9;
    static constexpr int kDuplicateKey = 457;

    static Error MissingItem() {
        return Error(kInvalidArgument, "Invalid procedure call or argument");
    }
    static Error DuplicateKey() {
        return Error(kDuplicateKey, "This key is already associated with an element of this collection");
    }
    static Error OutOfRange() { return Error(kSubscriptOutOfRange, "Subscript out of range"); }
    static Error Overflow() { return Error(kOverflow, "Overflow"); }

  private:
    int m_number;
};

}  // namespace AK
