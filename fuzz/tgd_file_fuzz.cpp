// The label varier's whole analysis file: the first byte chooses the kind
// (0 serial .tgd, 1 tolerance .kta, 2 optimisation .kva, by its remainder
// by 3), the rest is the file. A file that opens is saved beside it; that
// file must open, and save again to the same bytes. Paths stored relative
// to the document's folder resolve against the folder both files share.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/engine/engine_globals.h"

namespace {

std::unique_ptr<CTGDDoc> TgdFuzzDocument(int kind) {
    std::unique_ptr<CTGDDoc> doc;
    if (kind == 0)
        doc = std::make_unique<CSADoc>();
    else if (kind == 1)
        doc = std::make_unique<CTADoc>();
    else
        doc = std::make_unique<COPDoc>();
    // The target owns the documents; nothing closes them.
    doc->m_bAutoDelete = false;
    return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::InstallServices();
    const int kind = data[0] % 3;
    const char* extension = kind == 0 ? ".tgd" : kind == 1 ? ".kta" : ".kva";
    const std::filesystem::path folder = fuzz::WorkFolder() / "analysis";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    const std::string input = (folder / (std::string("input") + extension)).string();
    const std::string first = (folder / (std::string("first") + extension)).string();
    const std::string second = (folder / (std::string("second") + extension)).string();
    fuzz::WriteFile(input, fuzz::Bytes(data + 1, size - 1));

    auto doc = TgdFuzzDocument(kind);
    const int loadingVersion = g_nLoadingVersion;
    if (!doc->OnOpenDocument(input)) {
        g_nLoadingVersion = loadingVersion;
        return 0;
    }
    if (!doc->OnSaveDocument(first)) fuzz::Fault("an analysis that opened cannot be saved");
    auto again = TgdFuzzDocument(kind);
    if (!again->OnOpenDocument(first)) fuzz::Fault("a saved analysis does not open");
    if (!again->OnSaveDocument(second)) fuzz::Fault("an analysis read back cannot be saved");
    if (fuzz::ReadFile(second) != fuzz::ReadFile(first))
        fuzz::Fault("an analysis saved, opened and saved again changes");
    g_nLoadingVersion = loadingVersion;
    return 0;
}
