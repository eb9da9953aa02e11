#pragma once
// The model file: one model document with its vertices, edges, areas,
// labels, the mesh the mesher built and the attributes, behind a header
// with signature "KM".
//
// Layout (little-endian, packed, no padding), in file order:
//   header (64 bytes narrow, 72 wide); extension bytes (skipped); edge
//   records; vertex records; area records; the inner-node points of every
//   edge that owns its mesh nodes (x, y floats); for every meshed area its
//   mesh-edge then interior mesh-node records; label records (from the
//   header's label offset); the attribute-links and attribute-groups blocks.
// Narrow files (" 300") store counts, indexes and references in 16 bits,
// wide files (" 310", " 311") in 32; 0xFFFF (or -1) means none. An index is
// the running index of a record in its pool; a tip reference is 2 × edge
// index + tip index. Inside area meshes every reference is 16-bit whatever
// the version.
//
// Two kinds of code read it: the model document, which loads it whole
// (ModelOwnFormatReader), and the mesher, the solvers and the
// post-processors, which read the header and the plain records with the
// record helpers below on a bare CFile and walk the mesh themselves.
//
// Failures:
// - a short file: CFileException(endOfFile = 14) with the file's path;
// - a wrong signature, a version above " 319", or anything that names what
//   is not there (a reference, index or count beyond its section, inner-node
//   lists and meshes that do not end where the labels begin, a length scale
//   of no known unit, a broken ring or contour, a coordinate or spacing that
//   is no finite number, an arc whose radius or centre contradicts its end
//   vertices: ModelRecordCheck): CArchiveException(badIndex = 5) with the
//   path and what and where ("edge record 12 ring link 0 names tip 4031 of
//   400"). Nothing of such a file is used.
// - a bad reference inside the meshes only: the meshes are dropped (message
//   30032) and the geometry, labels and attributes still load, unless the
//   model without them breaks a rule of ModelRecordCheck (badIndex).
// - a model the format cannot hold (an area mesh beyond 16384 mesh edges or
//   65534 interior nodes, an edge beyond 65534 inner nodes): the writer
//   refuses with CArchiveException(genericException = 1); so does a
//   document whose records the reader would refuse. The document's atomic
//   save then keeps the old file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"

class BinaryReader;
class BinaryWriter;
class CArchive;
class CFile;
class CMemFile;

namespace ModelOnlySpace {
struct maNode;
struct maEdge;
struct maArea;
struct maLabel;
struct maTip;
struct miEdge;
}  // namespace ModelOnlySpace

namespace ModelSpace {

class AreaMeshReader;
class CModelDocImpl;
class ModelRecordCheck;

// ---------------------------------------------------------------------------
// Constants of the format.

namespace ModelFile {
inline constexpr char kSignature[] = "KM";
// The highest version text a reader accepts.
inline constexpr char kHighestVersion[] = " 319";
inline constexpr char kNarrowVersion[] = " 300";
inline constexpr char kWideVersion[] = " 310";
inline constexpr char kWideAttributesVersion[] = " 311";
// Version numbers from this one on have the wide layout.
inline constexpr int32_t kFirstWideVersion = 310;

inline constexpr unsigned kNarrowHeaderSize = 64;
inline constexpr unsigned kWideHeaderSize = 72;

// Above these counts a file must be wide: 16383 edges keep every tip
// reference of a narrow file below 32768.
inline constexpr int32_t kNarrowEdgeLimit = 16383;
inline constexpr int32_t kNarrowRecordLimit = 32767;

// What the 16-bit fields of area meshes and inner-node lists can hold:
// mesh-tip references are read as signed 16-bit values (so at most 16384
// mesh edges), and 0xFFFF is kept for "none" in the counts.
inline constexpr int32_t kMaxMeshEdges = 16384;
inline constexpr int32_t kMaxMeshNodes = 0xFFFE;
inline constexpr int32_t kMaxInnerNodes = 0xFFFE;

// Flag bits of the records in the file.
inline constexpr uint16_t kNodeFixed = 2;        // FlagFixedNode
inline constexpr uint16_t kNodeUserSpacing = 4;  // FlagUserSpacing
inline constexpr uint16_t kNodeMesh = 8;         // FlagMesh
inline constexpr uint16_t kEdgeOwnNodes = 2;     // FlagOwnNodes
inline constexpr uint16_t kEdgeMesh = 4;         // FlagMesh
inline constexpr uint16_t kAreaMesh = 4;         // FlagMesh: the area is meshed
inline constexpr uint16_t kAreaLoneNode = 8;     // FlagLoneNode
inline constexpr uint16_t kLabelArea = 1;        // LabelUsedByArea
inline constexpr uint16_t kLabelEdge = 2;        // LabelUsedByEdge
inline constexpr uint16_t kLabelNode = 4;        // LabelUsedByNode

// Resource ids of the messages of loading and saving.
inline constexpr int kMessageReading = 32842;  // status line, with the file's title
inline constexpr int kMessageWriting = 32844;  // status line, with the file's title
inline constexpr int kMessageBadMesh = 30032;  // the meshes could not be read
}  // namespace ModelFile

// What loading asks of the rest of the program.
struct ModelFileHooks {
    // Shows a message box with an OK button. Empty: the message's text goes
    // to standard error.
    std::function<void(int messageId)> showMessage;
};

ModelFileHooks& GetModelFileHooks();

// ---------------------------------------------------------------------------
// Record helpers: the header and the plain records, on a bare file. Reads
// fail with the end-of-file exception when the file is short; reads check
// nothing else (the references are the caller's to check against the
// counts). Writers of a narrow layout refuse a value that 16 bits cannot
// hold (CArchiveException genericException) instead of cutting it.

struct ModelFileHeader {
    int32_t timeStamp = 0;     // seconds since 1970 (UTC), low 32 bits
    int16_t problemClass = 0;  // 0 plane-parallel, 1 axisymmetric
    int32_t edgeCount = 0;
    int32_t nodeCount = 0;
    int32_t areaCount = 0;
    int32_t labelCount = 0;
    uint32_t labelOffset = 0;  // from the start of the file
    FloatRect viewSquare{0.0f, 0.0f, 1.0f, 1.0f};
    double lengthScale = 1.0;  // 1 / factor of the length unit (units per metre)
    int32_t meshNodeTotal = 0;
    int32_t attributeGroupCount = 0;
    int32_t reserved = 0;  // the value behind the group count, written 0
    uint16_t extensionLength = 0;
    // The layout: true for version numbers from 310 on.
    bool wide = false;
    // The version number read, or the one chosen by ChooseVersion.
    int32_t versionNumber = 300;

    // Bytes of that many edge, node and area records in this header's
    // layout (counts taken as unsigned 32-bit values, so no product wraps).
    uint64_t RecordBytes(int64_t edges, int64_t nodes, int64_t areas) const;
    uint64_t RecordBytes() const { return RecordBytes(edgeCount, nodeCount, areaCount); }

    // Checks signature and version (up to " 319"), takes the layout from
    // the version number, then reads the fields; a narrow count of 0xFFFF
    // reads as -1.
    void Read(CFile& file);
    void Read(BinaryReader& in);
    // Chooses the version from the counts (ChooseVersion) and writes the
    // header in that layout.
    void Write(CFile& file);
    void Write(BinaryWriter& out);
    // Wide when there are more than 16383 edges or more than 32767
    // vertices, areas or labels: " 311" when attribute groups (or the
    // reserved value behind them) are positive, else " 310". Narrow " 300"
    // otherwise.
    void ChooseVersion();
    // The version text of versionNumber (" 300").
    std::string VersionText() const;
    unsigned Size() const {
        return wide ? ModelFile::kWideHeaderSize : ModelFile::kNarrowHeaderSize;
    }
};

// A vertex record: 18 bytes narrow, 22 wide.
struct ModelFileNodeRecord {
    static constexpr unsigned kNarrowSize = 18;
    static constexpr unsigned kWideSize = 22;

    uint16_t flags = 0;
    float x = 0.0f;
    float y = 0.0f;
    int32_t ring = -1;  // tip reference of one tip of the ring
    float spacing = 0.0f;
    int32_t label = -1;

    void Read(CFile& file, bool wide);
    void Read(BinaryReader& in, bool wide);
    void Write(CFile& file, bool wide) const;
    void Write(BinaryWriter& out, bool wide) const;
};

// An edge record: 22 bytes narrow, 28 wide.
struct ModelFileEdgeRecord {
    static constexpr unsigned kNarrowSize = 22;
    static constexpr unsigned kWideSize = 28;

    uint16_t flags = 0;
    float radius = 0.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;
    uint16_t innerCount = 0;  // inner nodes stored for the edge; 0xFFFF none
    int32_t label = -1;
    int32_t next[2] = {-1, -1};  // tip references of the tips' ring links

    void Read(CFile& file, bool wide);
    void Read(BinaryReader& in, bool wide);
    void Write(CFile& file, bool wide) const;
    void Write(BinaryWriter& out, bool wide) const;
};

// An area record: 14 bytes narrow, 20 wide.
struct ModelFileAreaRecord {
    static constexpr unsigned kNarrowSize = 14;
    static constexpr unsigned kWideSize = 20;

    uint16_t flags = 0;
    uint16_t meshNodeCount = 0;  // interior mesh nodes of the area mesh
    uint16_t meshEdgeCount = 0;
    uint16_t boundarySize = 0xFFFF;  // boundary mesh nodes; 0xFFFF unmeshed
    int32_t parent = -1;
    // Vertex index with kAreaLoneNode, else tip reference of the contour.
    int32_t contour = -1;
    int32_t label = -1;

    void Read(CFile& file, bool wide);
    void Read(BinaryReader& in, bool wide);
    void Write(CFile& file, bool wide) const;
    void Write(BinaryWriter& out, bool wide) const;
};

// A mesh-edge record, 4 bytes: the mesh-tip references of the ring links of
// tip 0 and tip 1 (read signed; -1 none).
struct ModelFileMeshEdgeRecord {
    static constexpr unsigned kSize = 4;

    int16_t next[2] = {-1, -1};

    void Read(CFile& file);
    void Read(BinaryReader& in);
    void Write(CFile& file) const;
    void Write(BinaryWriter& out) const;
};

// An interior mesh-node record, 10 bytes.
struct ModelFileMeshNodeRecord {
    static constexpr unsigned kSize = 10;

    float x = 0.0f;
    float y = 0.0f;
    int16_t ring = -1;  // mesh-tip reference of one tip of its ring

    void Read(CFile& file);
    void Read(BinaryReader& in);
    void Write(CFile& file) const;
    void Write(BinaryWriter& out) const;
};

// A label record, 18 bytes: usage bits and 16 name bytes (NUL padded; a
// 16-character name has no terminator). Names are UTF-8; a name that is
// not valid UTF-8 is read as Windows-1252 and cut to 16 bytes at a
// character boundary.
struct ModelFileLabelRecord {
    static constexpr unsigned kSize = 18;
    static constexpr unsigned kNameBytes = 16;

    uint16_t usage = 0;
    std::string name;

    void Read(CFile& file);
    void Read(BinaryReader& in);
    void Write(CFile& file) const;
    void Write(BinaryWriter& out) const;
};

// ---------------------------------------------------------------------------
// Loading.

// Reads a model file into a document whose pools are empty. The header and
// the records are checked before anything of them is used; on any failure
// the exception leaves the document partly filled, and the caller deletes
// its contents (the document framework does).
//
// A file read from its start and of at most CheckedModelBytes::Limit() is
// read whole into memory first and taken apart from there (errors name the
// file as before). When its bytes are exactly those of the last file loaded
// with every check passed (CheckedModelBytes), the checks that depend on
// those bytes alone are not run again; a file loaded with every check
// passed and no mesh dropped becomes the kept one.
class ModelImporter {
  public:
    ModelImporter(CModelDocImpl& document, CFile& file);
    virtual ~ModelImporter();
    ModelImporter(const ModelImporter&) = delete;
    ModelImporter& operator=(const ModelImporter&) = delete;

    // Reads the whole file (status message, header, records, topology,
    // meshes, labels, attributes, view).
    virtual void Import();
    // Told the file's full path before reading; nothing here.
    virtual void OnFilePath(const std::string& path);
    // Reads the header and applies it: time stamp, coordinate settings, view
    // square; skips the extension bytes.
    virtual void ReadHeader();
    // The edges' inner-node lists and the area meshes. A broken reference
    // there drops every mesh (message 30032) and loading goes on; a short
    // file fails the load.
    virtual void ReadMeshes();
    // The attribute-links block, then ids for the records without one.
    virtual void ReadAttributes();
    // The attribute-groups block.
    virtual void ReadAttributeGroups();
    // The view rectangle becomes the view square cut to the contents.
    virtual void FitView();
    virtual void OnHeaderRead();
    virtual void OnNodeRead(int32_t index, ModelOnlySpace::maNode& node,
                            const ModelFileNodeRecord& record);
    // Refuses an edge with an empty ring link.
    virtual void OnEdgeRead(int32_t index, ModelOnlySpace::maEdge& edge,
                            const ModelFileEdgeRecord& record);
    // Refuses an area above index 0 without contour and a lone-vertex
    // record without parent.
    virtual void OnAreaRead(int32_t index, ModelOnlySpace::maArea& area,
                            const ModelFileAreaRecord& record);
    virtual void OnLabelRead(int32_t index, ModelOnlySpace::maLabel& label,
                             const ModelFileLabelRecord& record);

    const ModelFileHeader& Header() const { return header; }

  protected:
    // The record readers of the own format, each into the record of its
    // running index.
    virtual void ReadEdge() = 0;
    virtual void ReadNode() = 0;
    virtual void ReadArea() = 0;
    virtual void ReadAreaMesh(ModelOnlySpace::maArea& area, int32_t areaIndex) = 0;
    virtual void ReadLabel() = 0;

    // Throws CArchiveException(badIndex) with the file's path and `detail`.
    [[noreturn]] void Refuse(const std::string& detail) const;
    // Notes that the ring from tip reference `first` belongs to vertex
    // `vertex`; refuses a tip that another vertex's ring holds already.
    void ClaimRing(int32_t vertex, int32_t first);
    // Notes that the contour loop from tip reference `first` belongs to
    // area `area`; refuses a tip that another area's loop holds already.
    void ClaimLoop(int32_t area, int32_t first);

    CModelDocImpl& doc;
    CFile& file;
    std::unique_ptr<BinaryReader> in;
    // What the records are taken from: `file`, or `whole` when the file was
    // read whole (positions, lengths and seeks of the sections go to it).
    CFile* source;
    // The file's bytes when read whole, and the memory file over them.
    std::vector<std::uint8_t> wholeBytes;
    std::unique_ptr<CMemFile> whole;
    // The bytes are those of the last file loaded with every check passed:
    // the checks that depend on them alone are left out.
    bool bytesChecked = false;
    ModelFileHeader header;
    int32_t nodeIndex = 0;
    int32_t edgeIndex = 0;
    int32_t areaIndex = 0;
    int32_t labelIndex = 0;
    // The mesh nodes counted while reading.
    int32_t meshNodeTotal = 0;

    // Running index -> record, filled once the pools are preallocated.
    std::vector<ModelOnlySpace::maNode*> nodeAt;
    std::vector<ModelOnlySpace::maEdge*> edgeAt;
    std::vector<ModelOnlySpace::maArea*> areaAt;
    std::vector<ModelOnlySpace::maLabel*> labelAt;
    // The rules the records must meet (ring links, vertex rings, contour
    // loops, the area tree, the geometry), fed as the records are read.
    std::unique_ptr<ModelRecordCheck> check;
    // The mesh records of the area being read, as the file holds them; the
    // buffer serves area after area.
    std::vector<std::uint8_t> meshBytes;
    // The mesh edges of the area being read, in pool order (ReadAreaMesh
    // fills it; binding the mesh to its contour uses it).
    std::vector<ModelOnlySpace::miEdge*> meshEdgeAt;
    // Per label: the usage bits the records give it (ModelFile::kLabelArea,
    // kLabelEdge, kLabelNode), which its record must repeat.
    std::vector<uint16_t> labelUse;

  private:
    // Reads the next `bytes` bytes of the file in one piece and runs `body`
    // while `in` takes them apart from memory (its errors name the file as
    // before); `in` reads the file again afterwards, also when `body`
    // throws. The bytes must be in the file.
    void ReadFromMemory(uint64_t bytes, const std::function<void()>& body);
    // Reads the file whole into memory when it is read from its start and
    // small enough, and asks CheckedModelBytes whether those bytes were
    // checked before.
    void ReadWhole();
    // At the end of a load: `file` is left where the reading ended, and
    // when every check passed and no mesh was dropped the bytes read whole
    // are kept (CheckedModelBytes).
    void FinishWhole();
    void CheckSectionSizes();
    void CheckGeometry();
    void NoteLabelUse();
    void RelinkChildren();
    void DeleteUnattachedNodes();
    void ReadLabels();
    void CheckMeshSectionsSize();
    void ReadInnerNodes();
    void CheckInnerNodes() const;
    // Reads, binds and checks area after area; refuses at the first
    // damaged one.
    void ReadAreaMeshes();
    // Decodes area `i`'s records (in meshBytes) a second time, as the
    // solvers' readers do, and refuses a mesh that does not tile its
    // contour; `mesh` and `boundary` are scratch kept from area to area.
    void CheckMeshTiling(std::size_t i, AreaMeshReader& mesh,
                         std::vector<FloatPoint>& boundary) const;
    void DropMeshes();
    int32_t CountStoredMeshNodes() const;
    // ReadMeshes dropped the meshes of a damaged mesh section.
    bool meshesDropped = false;
};

// The document's own format.
class ModelOwnFormatReader : public ModelImporter {
  public:
    using ModelImporter::ModelImporter;

  protected:
    void ReadEdge() override;
    void ReadNode() override;
    void ReadArea() override;
    void ReadAreaMesh(ModelOnlySpace::maArea& area, int32_t areaIndex) override;
    void ReadLabel() override;

  private:
    // The mesh-edge and then the interior-node records of the area, decoded
    // from `records` (the area's bytes in meshBytes).
    void ReadMeshEdges(ModelOnlySpace::maArea& area, int32_t areaIndex,
                       const std::uint8_t* records);
    void ReadMeshNodes(ModelOnlySpace::maArea& area, int32_t areaIndex,
                       const std::uint8_t* records);
    // Where a value sits, for refusals: "edge record 12 ring link 1" is
    // {"edge record", 12, " ring link", 1}. The text is made only when a
    // value is refused, since every record passes.
    struct RecordPlace {
        const char* kind;
        int32_t index;
        const char* field = "";
        int32_t fieldIndex = -1;  // none when negative
        std::string Text() const;
    };
    // A tip reference of an edge or area record: null for -1; refused when
    // it names no edge of the file.
    ModelOnlySpace::maTip* ResolveTip(int32_t reference, const RecordPlace& where);
    // A label index: -1, or below the label count (and a 16-bit value).
    int16_t CheckLabel(int32_t label, const RecordPlace& where) const;

    // Scratch of ReadAreaMesh, kept from area to area: each tip's ring link
    // and whether a link names it.
    std::vector<int32_t> meshTipNext;
    std::vector<uint8_t> meshTipNamed;
};

// ---------------------------------------------------------------------------
// Saving.

class ModelExporter {
  public:
    virtual ~ModelExporter() = default;
    virtual void Export() = 0;
};

// Writes a document in the own format. Export prepares the document
// (PrepareForSave), writes a placeholder header, the sections, then the
// final header with the label offset, and clears the modified flag
// (AfterSave). The file is written from its start.
class ModelOwnFormatWriter : public ModelExporter {
  public:
    ModelOwnFormatWriter(CModelDocImpl& document, CFile& file);
    ~ModelOwnFormatWriter() override;
    ModelOwnFormatWriter(const ModelOwnFormatWriter&) = delete;
    ModelOwnFormatWriter& operator=(const ModelOwnFormatWriter&) = delete;

    void Export() override;

    // Fills the header from the document (label offset 0) and writes it.
    void WriteHeaderPlaceholder();
    void WriteEdge(const ModelOnlySpace::maEdge& edge);
    void WriteNode(const ModelOnlySpace::maNode& node);
    void WriteArea(const ModelOnlySpace::maArea& area);
    void WriteAreaMesh(const ModelOnlySpace::maArea& area);
    void WriteLabel(const ModelOnlySpace::maLabel& label);

    const ModelFileHeader& Header() const { return header; }

  private:
    // The tip reference of an edge tip of the document; -1 for null or a
    // tip of no edge of the pool.
    int32_t TipReference(const ModelOnlySpace::maTip* tip) const;
    // A label index that names a label of the file; anything else refuses
    // the save.
    int32_t CheckedLabel(int16_t label, const char* kind, int32_t index) const;
    // Refuses the save: CArchiveException(genericException) with the path.
    [[noreturn]] void Refuse(const std::string& detail) const;

    // Running indexes of the records, taken when first needed (Export
    // takes them anew once the pools are squeezed).
    struct Positions;
    const Positions& Indexes() const;

    CModelDocImpl& doc;
    CFile& file;
    std::unique_ptr<BinaryWriter> out;
    ModelFileHeader header;
    mutable std::unique_ptr<Positions> positions;
    // Running index of the record being written, for messages.
    int32_t writtenIndex = 0;
    // Scratch of WriteAreaMesh, kept for the next area: its mesh edges by
    // address with their positions, and its records' bytes.
    struct EdgePosition {
        const ModelOnlySpace::miEdge* edge;
        int32_t position;
    };
    std::vector<EdgePosition> meshEdgeOrder;
    // The slots of each chunk of the area's mesh-edge pool, up to its
    // current chunk, with the running index of the first slot.
    struct ChunkSlots {
        std::uintptr_t first;
        std::uintptr_t end;
        int32_t firstIndex;
    };
    std::vector<ChunkSlots> meshEdgeChunks;
    std::vector<uint8_t> meshBytes;
};

// ---------------------------------------------------------------------------
// The document's entry points.

// Loads a model file into an empty document (ModelOwnFormatReader).
void LoadModelFile(CModelDocImpl& doc, CFile& file);
// The refusal's words for a label record whose usage bits (ModelFile::
// kLabelArea, kLabelEdge, kLabelNode) are `stored` where its users give it
// `used`: "is stored as the label of edges, but the records give it to
// nothing".
std::string LabelUseMismatch(uint16_t stored, uint16_t used);
// Saves the document into `file`, from its start (ModelOwnFormatWriter).
// The bytes are gathered in a staging buffer of kModelSaveStageBytes and
// handed to `file` a buffer at a time: a file that fits the buffer arrives
// in one write, so a refusal leaves `file` untouched; a larger one arrives
// in pieces once every check before the first record has passed, and its
// header is written again in place at the end (`file` must then be
// seekable, as disk and memory files are).
inline constexpr std::size_t kModelSaveStageBytes = std::size_t{8} << 20;
void SaveModelFile(CModelDocImpl& doc, CFile& file);
// The same with a staging buffer of `stageBytes` (at least 1).
void SaveModelFile(CModelDocImpl& doc, CFile& file, std::size_t stageBytes);
// The document's serialisation: loads or saves on the archive's own file,
// flushing the archive before and, when storing, after.
void SerializeModelFile(CModelDocImpl& doc, CArchive& ar);

}  // namespace ModelSpace
