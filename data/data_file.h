#pragma once
// The data file ("KD"): one data document's problem kind, time stamp and
// label lists. All fields little-endian; n is 3 lists in version " 300" and
// 7 in " 600".
//
//   0        2  "KD"
//   2        4  version text " 300" or " 600"
//   6        4  time stamp, unsigned seconds since 1970-01-01 UTC
//   10       2  problem kind of the document, signed
//   12       2  zero
//   14       6n list table: per list a 16-bit record count (read as
//               signed) and the 32-bit file offset of its first record
//   14 + 6n  2  zero (ignored when reading)
//   16 + 6n     the records of list 0, then of list 1, and so on
//
// Label record, also the record of the clipboard payload:
//   0   2        L = 16 + body size, unsigned
//   2   16       name, zero-terminated when shorter than 16 bytes
//   18  L - 16   body (none when L is 16 or less)
//
// CDataDoc::Serialize (data_file.cpp) writes " 600" only when a reserved
// list 3-6 holds a record. Reading accepts every version text up to " 600";
// above 300 seven lists are read. The stored offsets are not used on
// reading: the records are read one after the other. A list that names two
// records alike (after the 8-bit name reading) is refused with archive
// exception 5: every lookup by name would find only the first.
//
// The data file "KD" (written as "KD"; a file signed "DD" is read alike, any other signature
// refused; " 300" with three lists, " 600" with seven when a reserved list is used):
// `CDataDoc::Serialize`, `ReadLabelRecord`/`WriteLabelRecord` (also the clipboard record). Short
// files give file exception 14, a wrong signature, newer version, foreign kind or a name repeated
// within a list archive exception 5; so does a label of lists 0-2 whose body its kind's record
// refuses (data/label_kinds.h: an item that runs past the body, a payload too short for its code,
// a code the kind does not define), naming the file, the label and the item. The writer refuses
// bodies above 65519 bytes and lists above 32767 labels before writing anything.

#include <cstddef>
#include <cstdint>
#include <string>

class CDataDoc;
class CFile;

namespace DataEditor {
class ItemList;
struct Item;
}  // namespace DataEditor

inline constexpr char kDataFileSignature[] = "KD";
inline constexpr char kDataFileVersion300[] = " 300";
inline constexpr char kDataFileVersion600[] = " 600";
// The highest version text read.
inline constexpr char kDataFileHighestVersion[] = " 600";

// Size of the name field of a record.
inline constexpr std::size_t kLabelNameField = 16;
// The largest body a record holds (L is 16-bit) and the most records a
// list holds in a file (the count is read as signed 16-bit).
inline constexpr std::size_t kMaxLabelBodySize = 0xFFFF - kLabelNameField;
inline constexpr int kMaxLabelsPerFileList = 0x7FFF;

// Bytes of a data file's head before the records: signature, version,
// fixed fields, the list table and the trailing zero.
constexpr std::size_t DataFileHeadSize(int lists) {
    return 16 + 6 * static_cast<std::size_t>(lists);
}

// Reads one record at the file's position and appends it to `list` (with
// the list's index). A file too short for the length field or the name
// throws CFileException(endOfFile) with the file's path; too short for the
// body, the same without a path (nothing is added then).
DataEditor::Item& ReadLabelRecord(DataEditor::ItemList& list, CFile& file);

// Writes one record at the file's position. A body above kMaxLabelBodySize
// bytes cannot be stored and throws CArchiveException(genericException)
// with the file's path before anything is written. A name longer than the
// field is cut at a character boundary.
void WriteLabelRecord(const DataEditor::Item& record, CFile& file);

// The bytes WriteLabelRecord writes for a record.
std::size_t LabelRecordSize(const DataEditor::Item& record);

// Reads the data file at `path` into `doc` as opening the document reads it,
// without reporting anything: throws what the open would report, the file's
// CFileException (endOfFile for an empty file, which ends before its
// header) or the reader's CArchiveException. For saying why a file gave no
// document.
void ReadDataFileAt(CDataDoc& doc, const std::string& path);
