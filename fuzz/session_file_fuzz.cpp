// The study program's session file (.aks): the input is the whole file. A
// refused file must say why and leave the session empty; a file that reads
// must write, and what it writes must read and write again to the same
// bytes (nothing read that the writer cannot write back, nothing written
// that the reader takes differently).

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "study/atelion/session_doc.h"

namespace {

std::string SessionFuzzDate() { return "12/15/26"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The date line is the only thing a writer takes from outside the
    // session.
    Atelion::SessionDoc::DateText = &SessionFuzzDate;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Atelion::SessionDoc doc;
    std::string error;
    if (!doc.Read(bytes, error)) {
        if (error.empty()) fuzz::Fault("a session file refused without a message");
        if (!doc.DLLName.empty() || doc.AllParams->Count() != 0 || doc.ResValues->AllCount() != 0 ||
            doc.VaryCount != 0 || !doc.PointErrors.empty())
            fuzz::Fault("a refused session file left a part of the session");
        return 0;
    }
    std::string first;
    if (!doc.Write(first, error)) fuzz::Fault("a session that read cannot be written: " + error);
    Atelion::SessionDoc again;
    if (!again.Read(first, error)) fuzz::Fault("a written session does not read: " + error);
    std::string second;
    if (!again.Write(second, error)) fuzz::Fault("a session read back cannot be written: " + error);
    if (second != first) fuzz::Fault("a session read back writes other bytes");
    if (again.AllParams->Count() != doc.AllParams->Count() ||
        again.ResValues->AllCount() != doc.ResValues->AllCount() ||
        again.PointErrors != doc.PointErrors || again.VaryCount != doc.VaryCount)
        fuzz::Fault("a session read back holds another session");
    return 0;
}
