#pragma once
// The head of the circuit file: the common file header ("KY", " 500")
// followed by the circuit's time stamp (int32, seconds since 1970, low 32
// bits), ten bytes written straight to the file ahead of everything the
// archive writes. Problems read the stamp alone to decide whether their
// results are older than the circuit.

#include <cstdint>

class CFile;

inline constexpr const char* kCircuitSignature = "KY";
inline constexpr const char* kCircuitVersion = " 500";
inline constexpr unsigned kCircuitHeaderSize = 10;

// Writes "KY", " 500" and the stamp (little-endian) at the file's position.
void WriteCircuitHeader(std::int32_t stamp, CFile& file);

// Reads the header at the file's position and answers the stamp. Another
// signature or a version above " 500": CArchiveException(badIndex = 5); a
// file that ends early: CFileException(endOfFile = 14) with the file's path.
std::int32_t ReadCircuitStamp(CFile& file);
