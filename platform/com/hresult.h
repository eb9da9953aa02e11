#pragma once
// HRESULT: the 32-bit result code of every automation call. Bit 31 is the
// severity (1 = failure), bits 16-26 the facility, bits 0-15 the code. The
// numeric values below are the standard ones: clients test them by number
// and scripts print them, so they must never change.

#include <cstdint>
#include <string>

using HRESULT = std::int32_t;
using SCODE = std::int32_t;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr std::uint32_t SEVERITY_SUCCESS = 0;
constexpr std::uint32_t SEVERITY_ERROR = 1;

constexpr std::uint32_t FACILITY_NULL = 0;
constexpr std::uint32_t FACILITY_RPC = 1;
constexpr std::uint32_t FACILITY_DISPATCH = 2;
constexpr std::uint32_t FACILITY_STORAGE = 3;
constexpr std::uint32_t FACILITY_ITF = 4;
constexpr std::uint32_t FACILITY_WIN32 = 7;

// Composes a result from severity (0 or 1), facility (11 bits) and code
// (16 bits); excess bits of the facility and code are dropped.
constexpr HRESULT MAKE_HRESULT(std::uint32_t severity, std::uint32_t facility, std::uint32_t code) {
    return static_cast<HRESULT>(((severity & 1u) << 31) | ((facility & 0x7FFu) << 16) |
                                (code & 0xFFFFu));
}
constexpr std::uint32_t HRESULT_CODE(HRESULT hr) {
    return static_cast<std::uint32_t>(hr) & 0xFFFFu;
}
constexpr std::uint32_t HRESULT_FACILITY(HRESULT hr) {
    return (static_cast<std::uint32_t>(hr) >> 16) & 0x7FFu;
}
constexpr std::uint32_t HRESULT_SEVERITY(HRESULT hr) {
    return static_cast<std::uint32_t>(hr) >> 31;
}

// A failure of the interface's own range: severity error, facility ITF, code id.
// Automation errors with a resource text are reported as CustomErrorResult(id),
// so resource text 10000 gives 0x80042710.
constexpr HRESULT CustomErrorResult(std::uint32_t id) {
    return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, id);
}

namespace hresult_detail {
constexpr HRESULT HResultOf(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
}  // namespace hresult_detail

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;

constexpr HRESULT E_NOTIMPL = hresult_detail::HResultOf(0x80004001u);
constexpr HRESULT E_NOINTERFACE = hresult_detail::HResultOf(0x80004002u);
constexpr HRESULT E_POINTER = hresult_detail::HResultOf(0x80004003u);
constexpr HRESULT E_ABORT = hresult_detail::HResultOf(0x80004004u);
constexpr HRESULT E_FAIL = hresult_detail::HResultOf(0x80004005u);
constexpr HRESULT E_UNEXPECTED = hresult_detail::HResultOf(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = hresult_detail::HResultOf(0x80070005u);
constexpr HRESULT E_HANDLE = hresult_detail::HResultOf(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = hresult_detail::HResultOf(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = hresult_detail::HResultOf(0x80070057u);

constexpr HRESULT CLASS_E_NOAGGREGATION = hresult_detail::HResultOf(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult_detail::HResultOf(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = hresult_detail::HResultOf(0x80040154u);
constexpr HRESULT CO_E_OBJISREG = hresult_detail::HResultOf(0x800401FCu);
// Activation: an in-process server's library cannot be loaded, or lacks its
// entry point; a local server cannot be started or did not serve its class.
constexpr HRESULT CO_E_DLLNOTFOUND = hresult_detail::HResultOf(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = hresult_detail::HResultOf(0x800401F9u);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = hresult_detail::HResultOf(0x80080005u);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hresult_detail::HResultOf(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresult_detail::HResultOf(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = hresult_detail::HResultOf(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = hresult_detail::HResultOf(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = hresult_detail::HResultOf(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = hresult_detail::HResultOf(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = hresult_detail::HResultOf(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = hresult_detail::HResultOf(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = hresult_detail::HResultOf(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = hresult_detail::HResultOf(0x8002000Bu);
constexpr HRESULT DISP_E_UNKNOWNLCID = hresult_detail::HResultOf(0x8002000Cu);
constexpr HRESULT DISP_E_ARRAYISLOCKED = hresult_detail::HResultOf(0x8002000Du);
constexpr HRESULT DISP_E_BADPARAMCOUNT = hresult_detail::HResultOf(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hresult_detail::HResultOf(0x8002000Fu);
constexpr HRESULT DISP_E_BADCALLEE = hresult_detail::HResultOf(0x80020010u);
constexpr HRESULT DISP_E_NOTACOLLECTION = hresult_detail::HResultOf(0x80020011u);
constexpr HRESULT DISP_E_DIVBYZERO = hresult_detail::HResultOf(0x80020012u);

constexpr HRESULT TYPE_E_LIBNOTREGISTERED = hresult_detail::HResultOf(0x8002801Du);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = hresult_detail::HResultOf(0x80029C4Au);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hresult_detail::HResultOf(0x8002802Bu);

constexpr HRESULT STG_E_FILENOTFOUND = hresult_detail::HResultOf(0x80030002u);
constexpr HRESULT STG_E_PATHNOTFOUND = hresult_detail::HResultOf(0x80030003u);
constexpr HRESULT STG_E_READFAULT = hresult_detail::HResultOf(0x8003001Eu);
constexpr HRESULT STG_E_CANTSAVE = hresult_detail::HResultOf(0x80030103u);

// The call reached an object whose server disconnected it from its clients.
constexpr HRESULT RPC_E_DISCONNECTED = hresult_detail::HResultOf(0x80010108u);
// An outgoing call refused because the caller is inside an input-synchronous call.
constexpr HRESULT RPC_E_CANTCALLOUT_ININPUTSYNCCALL = hresult_detail::HResultOf(0x8001010Du);

// The symbolic name of a result ("E_POINTER"), or its value as "0x%08X" when it
// has no name here. For messages and test output only.
std::string HResultName(HRESULT hr);
