// The point solver's request and result files and a worker slot's object
// file: the first byte chooses the file (its two low bits both set: a slot
// object; else even: a request, odd: a result), the rest is its text. A refusal
// says why; what reads writes back, and that reads and writes again to the
// same bytes. Every number that becomes an integer is checked on the way
// in (the sanitizers report a cast of one out of range).

#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "study/atelion/point_files.h"

namespace {

template <class Record, class Reader, class Writer>
void PointRoundTrip(const std::string& text, Reader read, Writer write) {
    Record first;
    std::string error;
    if (!read(text, &first, &error)) {
        if (error.empty()) fuzz::Fault("a point file refused without a message");
        return;
    }
    const std::string written = write(first);
    Record second;
    if (!read(written, &second, &error)) fuzz::Fault("a written point file does not read: " + error);
    if (write(second) != written) fuzz::Fault("a point file read back writes other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 3) == 3)
        PointRoundTrip<Atelion::SlotObject>(text, Atelion::ReadSlotObject,
                                            Atelion::WriteSlotObject);
    else if ((data[0] & 1) == 0)
        PointRoundTrip<Atelion::PointRequest>(text, Atelion::ReadPointRequest,
                                              Atelion::WritePointRequest);
    else
        PointRoundTrip<Atelion::PointResult>(text, Atelion::ReadPointResult,
                                             Atelion::WritePointResult);
    return 0;
}
