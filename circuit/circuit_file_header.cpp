/*
 * Handles the circuit header directly on the file: signature and version come first, and the stamp
 * is read only after their check.
 */
#include "circuit/circuit_file_header.h"

#include "base/binary_io.h"
#include "base/file_header.h"
#include "platform/file.h"

void WriteCircuitHeader(std::int32_t stamp, CFile& file) {
    FileHeader header{kCircuitSignature, kCircuitVersion};
    WriteFileSignature(file, header);
    BinaryWriter(file).WriteI32(stamp);
}

std::int32_t ReadCircuitStamp(CFile& file) {
    CheckFileHeader(file, kCircuitSignature, kCircuitVersion);
    return BinaryReader(file).ReadI32();
}
