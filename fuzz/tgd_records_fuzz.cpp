// The label varier's analysis records: the input is three control bytes
// (analysis kind, old format flag, which record list) and the bytes of that
// list as an analysis file holds it. A list that loads must store and load
// again to the same records; a damaged count or a cut record must be
// refused cleanly, before anything is allocated for it.

#include <cstdint>
#include <functional>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "labeltool/engine/change.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/label_records.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/step_records.h"
#include "labeltool/engine/value_descr.h"
#include "labeltool/engine/variation.h"
#include "platform/archive.h"
#include "platform/mem_file.h"

namespace {

template <class List>
void TgdRoundTrip(const std::vector<std::uint8_t>& input,
                  const std::function<void(List&, CArchive&)>& serialize) {
    List first;
    const bool loaded = fuzz::Refusable([&] {
        CMemFile file;
        file.Attach(input);
        CArchive ar(&file, CArchive::load);
        serialize(first, ar);
    });
    if (!loaded) return;
    // What loaded stores in the current format, reads back and stores to
    // the same bytes (compared as bytes: a NaN read from the input is no
    // fault).
    const int version = g_nLoadingVersion;
    g_nLoadingVersion = kAnalysisFormatVersion;
    auto store = [&serialize](List& list) {
        CMemFile out;
        {
            CArchive ar(&out, CArchive::store);
            serialize(list, ar);
            ar.Close();
        }
        return out.Detach();
    };
    const std::vector<std::uint8_t> stored = store(first);
    List second;
    {
        CMemFile in;
        in.Attach(stored);
        CArchive ar(&in, CArchive::load);
        serialize(second, ar);
    }
    g_nLoadingVersion = version;
    if (store(second) != stored) fuzz::Fault("a record list does not read back as it was stored");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    g_nAnalysisKind = data[0] % 3;
    g_nLoadingVersion = (data[1] & 1) != 0 ? kOldAnalysisFormatVersion : kAnalysisFormatVersion;
    const std::vector<std::uint8_t> input(data + 3, data + size);
    switch (data[2] % 6) {
        case 0:
            TgdRoundTrip<std::vector<CLStep>>(input, SerializeSteps);
            break;
        case 1:
            TgdRoundTrip<std::vector<CLValDescr>>(input, SerializeValues);
            break;
        case 2:
            TgdRoundTrip<std::vector<CLVariation>>(input, SerializeVariations);
            break;
        case 3:
            TgdRoundTrip<std::vector<CLContour>>(input, SerializeContours);
            break;
        case 4:
            TgdRoundTrip<std::vector<CLResult>>(input, SerializeResults);
            break;
        default:
            TgdRoundTrip<std::vector<CLChange>>(input, SerializeChanges);
            break;
    }
    return 0;
}
