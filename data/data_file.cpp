// The data file: the label record reader and writer and CDataDoc::Serialize.

#include "data/data_file.h"

#include <set>
#include <string>

#include "base/binary_io.h"
#include "base/file_header.h"
#include "data/data_doc.h"
#include "data/label_kinds.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/text_encoding.h"

namespace {

std::uint16_t LoadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t LoadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string Describe(const DataEditor::Item& record) {
    return "label \"" + record.name + "\" of list " + std::to_string(record.list);
}

// Refuses, before anything is written, a document the file layout cannot
// hold: so every file written reads back as it was.
void CheckWritable(const CDataDoc& doc, int lists, const std::string& path) {
    for (int i = 0; i < lists; ++i) {
        const DataEditor::ItemList& list = *doc.GetLabelList(i);
        if (list.GetCount() > kMaxLabelsPerFileList) {
            throw CArchiveException(
                CArchiveException::genericException, path,
                "list " + std::to_string(i) + " holds " + std::to_string(list.GetCount()) +
                    " labels, a data file at most " + std::to_string(kMaxLabelsPerFileList));
        }
        for (const DataEditor::Item& record : list) {
            if (record.body.size() > kMaxLabelBodySize) {
                throw CArchiveException(
                    CArchiveException::genericException, path,
                    Describe(record) + " has a body of " + std::to_string(record.body.size()) +
                        " bytes, a data file holds at most " + std::to_string(kMaxLabelBodySize));
            }
        }
    }
}

void WriteDataFile(CDataDoc& doc, CFile& file) {
    int lists = 3;
    for (int i = 3; i < CDataDoc::kListCount; ++i) {
        if (!doc.GetLabelList(i)->IsEmpty()) lists = CDataDoc::kListCount;
    }
    CheckWritable(doc, lists, file.GetFilePath());

    FileHeader header{kDataFileSignature,
                      lists == CDataDoc::kListCount ? kDataFileVersion600 : kDataFileVersion300};
    WriteFileSignature(file, header);
    const std::uint64_t head = file.GetPosition();
    // Room for time stamp, kind, zero, table and trailing zero, written last.
    file.Seek(static_cast<std::int64_t>(DataFileHeadSize(lists) - 6), CFile::current);

    std::uint32_t offsets[CDataDoc::kListCount] = {};
    std::uint16_t counts[CDataDoc::kListCount] = {};
    for (int i = 0; i < lists; ++i) {
        const std::uint64_t position = file.GetPosition();
        if (position > 0xFFFFFFFFu) {
            throw CArchiveException(CArchiveException::genericException, file.GetFilePath(),
                                    "list " + std::to_string(i) +
                                        " would start beyond the 32-bit offsets of a data file");
        }
        offsets[i] = static_cast<std::uint32_t>(position);
        for (const DataEditor::Item& record : *doc.GetLabelList(i)) {
            WriteLabelRecord(record, file);
            ++counts[i];
        }
    }
    const std::uint64_t end = file.GetPosition();

    std::uint32_t stamp = doc.GetTimeStamp();
    if (doc.IsModified()) {
        stamp = CDataDoc::CurrentTimeStamp();
        doc.SetTimeStamp(stamp);
    }
    file.Seek(static_cast<std::int64_t>(head), CFile::begin);
    BinaryWriter out(file);
    out.WriteU32(stamp);
    out.WriteI16(static_cast<std::int16_t>(doc.GetProblemKind()));
    out.WriteI16(0);
    for (int i = 0; i < lists; ++i) {
        out.WriteU16(counts[i]);
        out.WriteU32(offsets[i]);
    }
    out.WriteU16(0);
    file.Seek(static_cast<std::int64_t>(end), CFile::begin);
}

// Data files are written as "KD". The same layout also reaches us under
// "DD", the letters the program's older table of file kinds gives data
// files; both are read. Any other signature is refused by the header check.
constexpr char kDataFileOtherSignature[] = "DD";

// The signature to check the header against: "DD" when the file begins
// with it, else "KD". Leaves the file where it was; a file too short for
// the two letters fails as the header check would (end of file).
const char* ExpectedSignature(CFile& file) {
    const std::uint64_t start = file.GetPosition();
    char lead[2];
    ReadFileExact2(file, lead);
    file.Seek(static_cast<std::int64_t>(start), CFile::begin);
    return lead[0] == kDataFileOtherSignature[0] && lead[1] == kDataFileOtherSignature[1]
               ? kDataFileOtherSignature
               : kDataFileSignature;
}

// Decodes every label of the editable lists by its kind's record, so that a
// damaged body (an item that runs past it, a payload too short for its code,
// a code the kind does not define) refuses the file with the file, the label
// and the item named, before any reader takes the label. A label that no
// reader could take whole must not be taken in part by one of them: the
// solver would solve without it and report success.
void CheckLabelBodies(const CDataDoc& doc, const std::string& path) {
    for (int list = 0; list < CDataDoc::kEditableLists; ++list) {
        for (const DataEditor::Item& record : *doc.GetLabelList(list)) {
            try {
                DecodeLabel(doc.GetProblemKind(), record);
            } catch (const CArchiveException& e) {
                // The record names the label where the file would stand.
                ThrowBadIndex(path, e.m_strFileName.empty() ? e.m_detail
                                                            : e.m_strFileName + ": " + e.m_detail);
            }
        }
    }
}

void ReadDataFile(CDataDoc& doc, CFile& file) {
    FileHeader header{ExpectedSignature(file), kDataFileHighestVersion};
    CheckFileHeader(file, header);
    const int lists = header.versionNumber > 300 ? CDataDoc::kListCount : 3;

    std::uint8_t fixed[8];
    ReadFileExact8(file, fixed);
    std::uint8_t table[6 * CDataDoc::kListCount];
    ReadFileExact(file, table, 6 * static_cast<std::size_t>(lists));
    std::uint8_t trailing[2];
    ReadFileExact2(file, trailing);

    const auto kind = static_cast<std::int16_t>(LoadU16(fixed + 4));
    if (!SameDataKind(kind, doc.GetProblemKind())) {
        throw CArchiveException(CArchiveException::badIndex, {},
                                "data file of problem kind " + std::to_string(kind) +
                                    " opened as data of problem kind " +
                                    std::to_string(doc.GetProblemKind()));
    }
    doc.SetTimeStamp(LoadU32(fixed));

    for (int i = 0; i < lists; ++i) {
        // Read as signed: a count above 32767 reads as negative and so as
        // no records, as the file layout has always read it.
        const auto count = static_cast<std::int16_t>(LoadU16(table + 6 * i));
        DataEditor::ItemList& list = *doc.GetLabelList(i);
        // Every lookup by name takes the first label of a name, so a second
        // one would be kept but never used: refused. Names are compared as
        // stored, after the 8-bit reading and the cut to the name length.
        std::set<std::string, std::less<>> names;
        for (int n = 0; n < count; ++n) {
            const DataEditor::Item& record = ReadLabelRecord(list, file);
            if (!names.insert(record.name).second) {
                ThrowBadIndex(file.GetFilePath(), "record " + std::to_string(n) + " of list " +
                                                      std::to_string(i) + " repeats the name \"" +
                                                      record.name + "\"");
            }
        }
    }
    // The last list ends the file (the writer writes nothing after it):
    // bytes after it are what record lengths damaged in the file did not
    // account for, a body cut short and the rest of its label's items left
    // unread. Such a file is refused rather than read with a label that lost
    // its items.
    if (file.GetPosition() != file.GetLength()) {
        ThrowBadIndex(file.GetFilePath(), std::to_string(file.GetLength() - file.GetPosition()) +
                                              " bytes follow the last list");
    }
    CheckLabelBodies(doc, file.GetFilePath());
}

}  // namespace

DataEditor::Item& ReadLabelRecord(DataEditor::ItemList& list, CFile& file) {
    std::uint8_t length[2];
    ReadFileExact2(file, length);
    std::uint8_t name[kLabelNameField];
    ReadFileExact16(file, name);

    const std::size_t recordLength = LoadU16(length);
    LabelBody body;
    if (recordLength > kLabelNameField) {
        const std::size_t size = recordLength - kLabelNameField;
        const std::uint64_t position = file.GetPosition();
        const std::uint64_t fileLength = file.GetLength();
        const std::uint64_t remaining = fileLength > position ? fileLength - position : 0;
        if (size > remaining) ThrowEndOfFile({});
        body.resize(size);
        if (file.Read(body.data(), static_cast<unsigned>(size)) != size) ThrowEndOfFile({});
    }

    std::size_t nameLength = 0;
    while (nameLength < kLabelNameField && name[nameLength] != 0) ++nameLength;
    const std::string text =
        Utf8FromCp1252OrUtf8(std::string_view(reinterpret_cast<const char*>(name), nameLength));
    return list.Add(text, std::move(body));
}

void WriteLabelRecord(const DataEditor::Item& record, CFile& file) {
    if (record.body.size() > kMaxLabelBodySize) {
        throw CArchiveException(
            CArchiveException::genericException, file.GetFilePath(),
            Describe(record) + " has a body of " + std::to_string(record.body.size()) +
                " bytes, a label record holds at most " + std::to_string(kMaxLabelBodySize));
    }
    BinaryWriter out(file);
    out.WriteU16(static_cast<std::uint16_t>(kLabelNameField + record.body.size()));
    out.WriteFixedText(record.name, kLabelNameField, TextFieldEnd::mayFill);
    if (!record.body.empty()) out.WriteBytes(record.body.data(), record.body.size());
}

std::size_t LabelRecordSize(const DataEditor::Item& record) {
    return 2 + kLabelNameField + record.body.size();
}

void ReadDataFileAt(CDataDoc& doc, const std::string& path) {
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) throw error;
    if (file.GetLength() == 0) ThrowEndOfFile(path);
    CArchive ar(&file, CArchive::load);
    doc.Serialize(ar);
    ar.Close();
}

void CDataDoc::Serialize(CArchive& ar) {
    // The file is worked on directly, field by field, from where the
    // archive stands.
    ar.Flush();
    CFile& file = *ar.GetFile();
    if (ar.IsStoring()) {
        WriteDataFile(*this, file);
    } else {
        ReadDataFile(*this, file);
    }
}
