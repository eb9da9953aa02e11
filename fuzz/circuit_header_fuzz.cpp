// The circuit file's head: the header check and the stamp, read alone and
// through the circuit document as a problem opens it. A head that reads
// must hold the signature and the stamp answered, and the version it was
// taken for must never be newer than the newest one written.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/file_header.h"
#include "circuit/circuit_doc.h"
#include "circuit/circuit_file_header.h"
#include "fuzz/fuzz_support.h"
#include "platform/archive.h"
#include "platform/mem_file.h"

namespace {

std::unique_ptr<CMemFile> FileOf(const std::uint8_t* data, std::size_t size) {
    auto file = std::make_unique<CMemFile>();
    file->Attach(std::vector<std::uint8_t>(data, data + size));
    file->SetFilePath("fuzz.kcr");
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::int32_t stamp = 0;
    const bool read = fuzz::Refusable([&] { stamp = ReadCircuitStamp(*FileOf(data, size)); });
    if (read) {
        if (size < kCircuitHeaderSize || std::memcmp(data, kCircuitSignature, 2) != 0)
            fuzz::Fault("a head without the signature or the stamp was read");
        std::int32_t stored;
        std::memcpy(&stored, data + 6, 4);  // as stored: little-endian, as every host here
        if (stored != stamp) fuzz::Fault("the stamp read is not the stamp stored");
    }

    fuzz::Refusable([&] {
        FileHeader header{kCircuitSignature, kCircuitVersion, 0};
        CheckFileHeader(*FileOf(data, size), header);
        if (header.versionNumber > 500)
            fuzz::Fault("a head of version " + std::to_string(header.versionNumber) +
                        " was taken for one not newer than 500");
    });

    fuzz::Refusable([&] {
        const std::unique_ptr<CMemFile> file = FileOf(data, size);
        CArchive ar(file.get(), CArchive::load);
        CCircuitDoc doc(true);
        doc.m_bAutoDelete = false;
        doc.Serialize(ar);
        if (doc.GetTimeStamp() != stamp) fuzz::Fault("the document's stamp differs");
    });
    return 0;
}
