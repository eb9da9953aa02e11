#pragma once
// The header that begins every binary document file (model, data, problem,
// results, circuit, picture state): a two-letter signature naming the file
// kind, followed at once by a four-character version text (a blank and three
// digits, " 311"). No terminators, lengths or padding: six bytes.
//
// Reads fail through the framework's exceptions, so a document's load is
// abandoned cleanly:
// - fewer bytes than asked for: CFileException(endOfFile = 14, osError -1,
//   the file's full path);
// - another signature, or a version text greater than the highest the
//   reader accepts: CArchiveException(badIndex = 5, the file's full path).
// After a failure nothing is read back or skipped: the file position stays
// where the failed read left it.

#include <cstddef>
#include <cstdint>

class CFile;

struct FileHeader {
    // The signature to write or expect (NUL-terminated).
    const char* signature = nullptr;
    // The version text to write or, when reading, the highest one accepted.
    const char* version = nullptr;
    // Filled in by CheckFileHeader: the version read, as a number (311).
    std::int32_t versionNumber = 0;
};

// Writes the signature's characters, then the version's, through the file's
// Write; returns the file.
CFile& WriteFileSignature(CFile& file, const FileHeader& header);

// Reads as many bytes as the expected signature has and as many as the
// accepted version text has, then checks them: the signature must match
// exactly (case included); the version text read must not compare greater,
// byte by byte as unsigned characters, than the accepted one. Version texts
// compare as texts, not numbers; all in use have the same four-character
// form, so the orders agree. On success stores the number the version text
// reads as (C library parsing with automatic base, leading blanks skipped)
// in header.versionNumber and returns the file.
CFile& CheckFileHeader(CFile& file, FileHeader& header);

// The same check for callers that only want the version number.
std::int32_t CheckFileHeader(CFile& file, const char* signature, const char* highestVersion);

// Reads exactly `count` bytes into `buffer` with one read request; any other
// result throws the end-of-file file exception. Returns the file, so that
// reads chain field after field. The bytes are stored as they stand in the
// file; interpreting them is the caller's.
CFile& ReadFileExact(CFile& file, void* buffer, std::size_t count);

template <std::size_t N>
CFile& ReadFileExactN(CFile& file, void* buffer) {
    return ReadFileExact(file, buffer, N);
}

// The fixed sizes the file formats use.
inline CFile& ReadFileExact1(CFile& file, void* buffer) { return ReadFileExactN<1>(file, buffer); }
inline CFile& ReadFileExact2(CFile& file, void* buffer) { return ReadFileExactN<2>(file, buffer); }
inline CFile& ReadFileExact4(CFile& file, void* buffer) { return ReadFileExactN<4>(file, buffer); }
inline CFile& ReadFileExact8(CFile& file, void* buffer) { return ReadFileExactN<8>(file, buffer); }
inline CFile& ReadFileExact10(CFile& file, void* buffer) {
    return ReadFileExactN<10>(file, buffer);
}
inline CFile& ReadFileExact12(CFile& file, void* buffer) {
    return ReadFileExactN<12>(file, buffer);
}
inline CFile& ReadFileExact16(CFile& file, void* buffer) {
    return ReadFileExactN<16>(file, buffer);
}
inline CFile& ReadFileExact18(CFile& file, void* buffer) {
    return ReadFileExactN<18>(file, buffer);
}
inline CFile& ReadFileExact20(CFile& file, void* buffer) {
    return ReadFileExactN<20>(file, buffer);
}
inline CFile& ReadFileExact22(CFile& file, void* buffer) {
    return ReadFileExactN<22>(file, buffer);
}
inline CFile& ReadFileExact28(CFile& file, void* buffer) {
    return ReadFileExactN<28>(file, buffer);
}
inline CFile& ReadFileExact30(CFile& file, void* buffer) {
    return ReadFileExactN<30>(file, buffer);
}
inline CFile& ReadFileExact38(CFile& file, void* buffer) {
    return ReadFileExactN<38>(file, buffer);
}
