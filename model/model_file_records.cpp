// The header and the plain records of the model file, read and written
// field by field on a bare file.

#include <string>

#include "base/binary_io.h"
#include "base/file_header.h"
#include "model/model_file.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/text_encoding.h"

namespace ModelSpace {

namespace {

// A count, index or reference of the layout: 16 bits (0xFFFF is -1) in a
// narrow record, 32 in a wide one.
int32_t ReadIndexField(BinaryReader& in, bool wide) {
    if (wide) return in.ReadI32();
    // The unsigned read keeps the upper half of the range positive: 0x9C40 comes back as 40000,
    // where a signed 16-bit read would give -25536. In the narrow layout, -1 is therefore the sole
    // negative result.
    const uint16_t value = in.ReadU16();
    return value == 0xFFFF ? -1 : static_cast<int32_t>(value);
}

// A narrow field holds -1 (as 0xFFFF) and 0..0xFFFE; anything else would be
// cut into another value, so it is refused.
void WriteIndexField(BinaryWriter& out, bool wide, int32_t value, const char* what) {
    if (wide) {
        out.WriteI32(value);
        return;
    }
    // The upper bound stops at 0xFFFE because 65535 would read back as -1. Without the check,
    // 70000 would be stored as 4464.
    if (value < -1 || value > 0xFFFE) {
        // The exception leaves in mid-record: the fields ahead of this one have already been
        // handed to the writer.
        throw CArchiveException(
            CArchiveException::genericException, out.GetFile().GetFilePath(),
            std::string(what) + " " + std::to_string(value) + " does not fit the 16-bit layout");
    }
    out.WriteU16(value == -1 ? uint16_t{0xFFFF} : static_cast<uint16_t>(value));
}

}  // namespace

// The object is built on the first call and lives until the program ends. Callers get a reference
// to the same instance, so a hook set through it is seen by later callers.
ModelFileHooks& GetModelFileHooks() {
    static ModelFileHooks hooks;
    return hooks;
}

// ---------------------------------------------------------------------------
// Header

void ModelFileHeader::ChooseVersion() {
    // One flag governs the width of every count and index, so a single count over its limit widens
    // the whole file. The mesh node total has no part in this because it takes 32 bits in both
    // layouts.
    const bool needsWide =
        edgeCount > ModelFile::kNarrowEdgeLimit || nodeCount > ModelFile::kNarrowRecordLimit ||
        areaCount > ModelFile::kNarrowRecordLimit || labelCount > ModelFile::kNarrowRecordLimit;
    if (!needsWide) {
        wide = false;
        versionNumber = 300;
    } else {
        wide = true;
        // Within the wide layout, a positive attribute group count or reserved value selects 311.
        // A narrow header gets 300 whatever these two fields hold.
        versionNumber = (attributeGroupCount > 0 || reserved > 0) ? 311 : 310;
    }
}

std::string ModelFileHeader::VersionText() const { return " " + std::to_string(versionNumber); }

// The record sizes follow the current layout flag, so this gives the right total only after Read
// or ChooseVersion has set it.
uint64_t ModelFileHeader::RecordBytes(int64_t edges, int64_t nodes, int64_t areas) const {
    const uint64_t edgeSize =
        wide ? ModelFileEdgeRecord::kWideSize : ModelFileEdgeRecord::kNarrowSize;
    const uint64_t nodeSize =
        wide ? ModelFileNodeRecord::kWideSize : ModelFileNodeRecord::kNarrowSize;
    const uint64_t areaSize =
        wide ? ModelFileAreaRecord::kWideSize : ModelFileAreaRecord::kNarrowSize;
    // Each count passes through 32 unsigned bits before the 64-bit multiplication, so large
    // products do not wrap at 32 bits. A count of -1 becomes 4294967295 and yields a huge total,
    // not a negative one.
    return uint64_t(uint32_t(edges)) * edgeSize + uint64_t(uint32_t(nodes)) * nodeSize +
           uint64_t(uint32_t(areas)) * areaSize;
}

void ModelFileHeader::Read(CFile& file) {
    BinaryReader in(file);
    Read(in);
}

void ModelFileHeader::Read(BinaryReader& in) {
    FileHeader check{ModelFile::kSignature, ModelFile::kHighestVersion, 0};
    CheckFileHeader(in.GetFile(), check);
    versionNumber = check.versionNumber;
    // The layout has to be known before the first count is read, since it decides whether that
    // count takes two bytes or four.
    wide = versionNumber >= ModelFile::kFirstWideVersion;
    timeStamp = in.ReadI32();
    problemClass = in.ReadI16();
    edgeCount = ReadIndexField(in, wide);
    nodeCount = ReadIndexField(in, wide);
    areaCount = ReadIndexField(in, wide);
    labelCount = ReadIndexField(in, wide);
    labelOffset = in.ReadU32();
    viewSquare.x0 = in.ReadF32();
    viewSquare.y0 = in.ReadF32();
    viewSquare.x1 = in.ReadF32();
    viewSquare.y1 = in.ReadF32();
    lengthScale = in.ReadF64();
    // These two bytes are read and dropped to keep the following fields in place; Write puts zero
    // there. They are separate from the 32-bit reserved member below.
    in.ReadU16();  // reserved
    meshNodeTotal = in.ReadI32();
    attributeGroupCount = in.ReadI32();
    reserved = in.ReadI32();
    // Only the length is taken here; the method ends without consuming the extension itself.
    extensionLength = in.ReadU16();
}

void ModelFileHeader::Write(CFile& file) {
    BinaryWriter out(file);
    Write(out);
}

void ModelFileHeader::Write(BinaryWriter& out) {
    // This must precede the signature and the counts, which depend on its result. It replaces the
    // version and layout left by Read, so a wide header whose counts have shrunk below the limits
    // goes out as 300. The records that follow need the layout flag as it stands after this call.
    ChooseVersion();
    // The named string owns the characters that the file header points to while the signature is
    // written.
    const std::string version = VersionText();
    WriteFileSignature(out.GetFile(), FileHeader{ModelFile::kSignature, version.c_str(), 0});
    out.WriteI32(timeStamp);
    out.WriteI16(problemClass);
    WriteIndexField(out, wide, edgeCount, "edge count");
    WriteIndexField(out, wide, nodeCount, "vertex count");
    WriteIndexField(out, wide, areaCount, "area count");
    WriteIndexField(out, wide, labelCount, "label count");
    out.WriteU32(labelOffset);
    out.WriteF32(viewSquare.x0);
    out.WriteF32(viewSquare.y0);
    out.WriteF32(viewSquare.x1);
    out.WriteF32(viewSquare.y1);
    out.WriteF64(lengthScale);
    out.WriteU16(0);
    out.WriteI32(meshNodeTotal);
    out.WriteI32(attributeGroupCount);
    out.WriteI32(reserved);
    out.WriteU16(extensionLength);
}

// ---------------------------------------------------------------------------
// Vertex, edge and area records

void ModelFileNodeRecord::Read(CFile& file, bool wide) {
    BinaryReader in(file);
    Read(in, wide);
}

// The record carries no mark of its layout, so the caller must pass the header's flag; a wrong one
// shifts every later field. The fields add up to 18 bytes narrow and 22 wide.
void ModelFileNodeRecord::Read(BinaryReader& in, bool wide) {
    flags = in.ReadU16();
    x = in.ReadF32();
    y = in.ReadF32();
    ring = ReadIndexField(in, wide);
    spacing = in.ReadF32();
    label = ReadIndexField(in, wide);
}

void ModelFileNodeRecord::Write(CFile& file, bool wide) const {
    BinaryWriter out(file);
    Write(out, wide);
}

void ModelFileNodeRecord::Write(BinaryWriter& out, bool wide) const {
    out.WriteU16(flags);
    out.WriteF32(x);
    out.WriteF32(y);
    WriteIndexField(out, wide, ring, "vertex ring reference");
    out.WriteF32(spacing);
    WriteIndexField(out, wide, label, "vertex label index");
}

void ModelFileEdgeRecord::Read(CFile& file, bool wide) {
    BinaryReader in(file);
    Read(in, wide);
}

// The three index fields change width, making 22 bytes narrow and 28 wide. The inner count stays
// at 16 bits in both.
void ModelFileEdgeRecord::Read(BinaryReader& in, bool wide) {
    flags = in.ReadU16();
    radius = in.ReadF32();
    centreX = in.ReadF32();
    centreY = in.ReadF32();
    innerCount = in.ReadU16();
    label = ReadIndexField(in, wide);
    next[0] = ReadIndexField(in, wide);
    next[1] = ReadIndexField(in, wide);
}

void ModelFileEdgeRecord::Write(CFile& file, bool wide) const {
    BinaryWriter out(file);
    Write(out, wide);
}

void ModelFileEdgeRecord::Write(BinaryWriter& out, bool wide) const {
    out.WriteU16(flags);
    out.WriteF32(radius);
    out.WriteF32(centreX);
    out.WriteF32(centreY);
    out.WriteU16(innerCount);
    WriteIndexField(out, wide, label, "edge label index");
    WriteIndexField(out, wide, next[0], "edge ring link");
    WriteIndexField(out, wide, next[1], "edge ring link");
}

void ModelFileAreaRecord::Read(CFile& file, bool wide) {
    BinaryReader in(file);
    Read(in, wide);
}

// Only the last three fields widen, giving 14 bytes narrow or 20 wide. The mesh counts and
// boundary size remain limited to 65535 even in a wide file.
void ModelFileAreaRecord::Read(BinaryReader& in, bool wide) {
    flags = in.ReadU16();
    meshNodeCount = in.ReadU16();
    meshEdgeCount = in.ReadU16();
    boundarySize = in.ReadU16();
    parent = ReadIndexField(in, wide);
    contour = ReadIndexField(in, wide);
    label = ReadIndexField(in, wide);
}

void ModelFileAreaRecord::Write(CFile& file, bool wide) const {
    BinaryWriter out(file);
    Write(out, wide);
}

void ModelFileAreaRecord::Write(BinaryWriter& out, bool wide) const {
    out.WriteU16(flags);
    out.WriteU16(meshNodeCount);
    out.WriteU16(meshEdgeCount);
    out.WriteU16(boundarySize);
    WriteIndexField(out, wide, parent, "area parent index");
    WriteIndexField(out, wide, contour, "area contour reference");
    WriteIndexField(out, wide, label, "area label index");
}

// ---------------------------------------------------------------------------
// Mesh and label records

void ModelFileMeshEdgeRecord::Read(CFile& file) {
    BinaryReader in(file);
    Read(in);
}

// Mesh links are signed 16-bit values in both layouts, hence no layout argument, and their range
// is -32768 to 32767.
void ModelFileMeshEdgeRecord::Read(BinaryReader& in) {
    next[0] = in.ReadI16();
    next[1] = in.ReadI16();
}

void ModelFileMeshEdgeRecord::Write(CFile& file) const {
    BinaryWriter out(file);
    Write(out);
}

void ModelFileMeshEdgeRecord::Write(BinaryWriter& out) const {
    out.WriteI16(next[0]);
    out.WriteI16(next[1]);
}

void ModelFileMeshNodeRecord::Read(CFile& file) {
    BinaryReader in(file);
    Read(in);
}

// Like the mesh edge links, the ring reference is signed and 16 bits wide in either layout, so the
// record always takes 10 bytes.
void ModelFileMeshNodeRecord::Read(BinaryReader& in) {
    x = in.ReadF32();
    y = in.ReadF32();
    ring = in.ReadI16();
}

void ModelFileMeshNodeRecord::Write(CFile& file) const {
    BinaryWriter out(file);
    Write(out);
}

void ModelFileMeshNodeRecord::Write(BinaryWriter& out) const {
    out.WriteF32(x);
    out.WriteF32(y);
    out.WriteI16(ring);
}

void ModelFileLabelRecord::Read(CFile& file) {
    BinaryReader in(file);
    Read(in);
}

// An accented letter such as é takes one byte in Windows-1252 but two in UTF-8, so a field full of
// them doubles in size and about half the letters are kept.
void ModelFileLabelRecord::Read(BinaryReader& in) {
    usage = in.ReadU16();
    // A name read as Windows-1252 may grow beyond the field; the record
    // keeps what fits, whole characters only.
    name = CutUtf8AtBoundary(in.ReadFixedText(kNameBytes), kNameBytes);
}

void ModelFileLabelRecord::Write(CFile& file) const {
    BinaryWriter out(file);
    Write(out);
}

void ModelFileLabelRecord::Write(BinaryWriter& out) const {
    out.WriteU16(usage);
    // A name that came through Read is already within kNameBytes; one assigned elsewhere reaches
    // this call at its full length.
    out.WriteFixedText(name, kNameBytes, TextFieldEnd::mayFill);
}

}  // namespace ModelSpace
