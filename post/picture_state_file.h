#pragma once
// The picture-state file: what a field view shows (visible rectangle,
// layers and quantities, PictureSettings, the user's contour), kept so that
// it can be restored later, also for another result of a problem of the
// same type. One file holds the settings of several problem types side by
// side: a save replaces only the chunks of the current problem type and
// keeps the others.
//
// Layout (little-endian; floats IEEE single, doubles IEEE double):
//   0  "KS", " 321"            signature and version
//   6  1 byte                 'c' colour or 'g' monochrome picture
//   7  u16 flags              0
//   9  17 zero bytes          reserved
//  26  chunk list, ended by a chunk length of 0
// A chunk: i16 length L = 2 + payload size, u16 tag (bits 0-7 code, 8-13
// index, 14-15 reserved), the payload. Containers hold chunk lists of the
// same form; their length covers their nested chunks (no terminator inside).
// Top level: code 10 (index = problem type) the settings, code 20 (index =
// problem type) the contour; see picture_state_file.cpp for the payloads.
// Coordinates, lengths and steps are stored in metres.
//
// Soundness, whatever the file holds:
// - A load reads and checks the whole file before anything changes: every
//   chunk length against what its container (or the file) still holds,
//   every fixed-size chunk's length, every index, count and step (level
//   count, colour quantity, vector kind, layer bits, ranges, steps against
//   the visible rectangle and the range of quantity 0, rectangles, contour
//   piece flags and coordinates). A damaged file is refused as a whole and
//   the state stays as it was.
// - A save writes the complete new file beside the target (a temporary file
//   "~CV..." in the target's folder), flushes it and renames it over the
//   target, so that a failed save leaves the old file as it was. An old
//   file that is foreign or damaged is refused and kept.
// - A contour too long for the 16-bit chunk lengths is refused with a
//   message, never written with a wrapped length.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "post/picture_settings.h"

class CFile;

namespace ShowSpace {

class CContour;
class ShowDoc;

inline constexpr char kPictureStateSignature[] = "KS";
inline constexpr char kPictureStateVersion[] = " 321";

// Messages.
inline constexpr unsigned kMsgPictureStateDamaged = 4015;  // "%s": the file's path
inline constexpr unsigned kMsgContourTooLong = 34033;
inline constexpr unsigned kMsgContourInUse = 34034;
inline constexpr unsigned kMsgChooseStateFile = 34035;  // no path given
// File dialog texts: the filter (35550) and the titles (35551: line 0
// load, line 1 save).
inline constexpr unsigned kStrPictureStateFilter = 35550;
inline constexpr unsigned kStrPictureStateTitles = 35551;

// Chunk codes.
namespace StateChunk {
inline constexpr int kSettings = 10;
inline constexpr int kContour = 20;
inline constexpr int kBranch = 21;
inline constexpr int kBranchHead = 22;
inline constexpr int kPiece = 23;
inline constexpr int kSquareRects = 5;
inline constexpr int kBoundingRects = 6;
inline constexpr int kTolerance = 7;
inline constexpr int kVisibleRect = 8;
inline constexpr int kLayers = 50;
inline constexpr int kColourQuantity = 51;
inline constexpr int kVectorKind = 55;
inline constexpr int kThirdSelection = 56;
inline constexpr int kLevelCount = 57;
inline constexpr int kRange = 60;
inline constexpr int kGridStep = 70;
inline constexpr int kVectorScale = 71;
inline constexpr int kIsolineStep = 72;
}  // namespace StateChunk

// What a field view gives to be saved and takes back from a load.
struct PictureState {
    // The result's problem type (0-8): the index of the chunks written.
    int problemType = 0;
    // Display length units per metre (ShowDoc::GetUnitsPerMetre).
    double unitsPerMetre = 1.0;
    // The model's bounding rectangle and the view's visible rectangle
    // (display units).
    FloatRect modelRect;
    FloatRect visibleRect;
    // The view's picking tolerance (display units; the view keeps two equal
    // ones). Written unscaled.
    double pickTolerance = 0.0;
    bool monochrome = false;  // written, not read back (the picture's colour mode stays)
    std::uint16_t layers = 0;
    std::uint16_t colourQuantity = 0;
    std::uint16_t vectorKind = 0;
    std::uint16_t thirdSelection = 0;  // written, not read back
    PictureSettings settings;
    // Bit n: quantity n is offered by the document and its range is written
    // (IShowDoc::OfferedQuantityMask).
    std::uint32_t offeredQuantities = (1u << kPictureRangeCount) - 1;
    // The view's contour (not owned). Null: no contour is written, and a
    // loaded contour is not applied.
    CContour* contour = nullptr;
    // The results document: its model edges and vertices are matched to the
    // loaded edge pieces, its geometry locates the ends of free pieces.
    // Null: every loaded piece becomes a free line part.
    ShowDoc* doc = nullptr;
    // A family whose views keep settings of their own (the stress family)
    // gives its settings chunk's payload here: it is written as chunk 10
    // in place of the fields above (layers, quantities, settings, the
    // visible rectangle), which are then neither checked nor read back.
    std::vector<std::uint8_t> familySettings;
    // ...and reads it back: called with the payload of this problem
    // type's chunk 10 while the file is read, before anything changes; it
    // checks the payload whole and keeps what it read aside (applying it
    // once the load succeeded), throwing CArchiveException 5 for a damaged
    // payload, which refuses the whole load.
    std::function<void(const std::vector<std::uint8_t>& payload)> readFamilySettings;
};

// What a successful load found and applied.
struct PictureStateLoadInfo {
    bool settingsFound = false;     // a settings chunk of the current problem type
    bool visibleRectFound = false;  // the visible rectangle changed: zoom to it
    bool contourFound = false;      // the contour was replaced
};

// The state of a view taken from its parts (the view's fields and the
// document's values).
PictureState MakePictureState(ShowDoc& doc, CContour* contour, const FloatRect& visibleRect,
                              double pickTolerance);

// The extension of picture-state files (".pst"): the four characters that
// start two characters after the first "|" of the filter text (resource
// 35550); empty when the filter has no such part.
std::string PictureStateFileExtension();

// The file an automation client's name stands for: the name is turned into
// a native path (a Windows-form name from a client keeps working), a
// relative name is taken in the results document's folder, and the
// extension becomes PictureStateFileExtension(). Empty for an empty name,
// a name holding a zero byte, or one that names a folder.
std::string CompletePictureStatePath(const std::string& resultsPath, const std::string& name);

// Whether a state can be written so that a load reads it back: problem type
// 0-63, layers within bits 0-3, colour quantity 0-18, vector kind 0 or 1,
// a visible rectangle with positive width and height, and settings that
// ValidatePictureSettings accepts. Empty when it can; else what is wrong.
std::string CheckStateForSave(const PictureState& state);

// One chunk of an old file, copied unchanged (header and payload).
struct RawStateChunk {
    std::int16_t length = 0;
    std::uint16_t tag = 0;
    std::vector<std::uint8_t> payload;

    int Code() const { return tag & 0xFF; }
    int Index() const { return (tag >> 8) & 0x3F; }
};

// The complete file image of a state: the header, the settings chunk, the
// contour chunk when the contour has a branch, then the chunks of `old`
// that are kept (not of the current problem type, and no contour chunk
// when a contour is written), the terminator. Throws std::invalid_argument
// with CheckStateForSave's text for a state a load would refuse, and
// std::length_error with kMsgContourTooLong's text when the contour does
// not fit the 16-bit chunk lengths.
std::vector<std::uint8_t> BuildPictureStateImage(const PictureState& state,
                                                 const std::vector<RawStateChunk>& old);

// Reads the head and top-level chunk list of a state file (positioned at
// its start): checks the header and every top-level length. Throws
// CFileException 14 when short, CArchiveException 5 when foreign or
// damaged.
std::vector<RawStateChunk> ReadStateChunks(CFile& file);

// Reads a state file (positioned at its start) into `state`. The whole file
// is read and checked first; on any failure it throws (CFileException 14
// when short, CArchiveException 5 when foreign or damaged, with what was
// wrong) and `state` (with its contour) is unchanged. The contour is
// replaced only when the file holds one; a locked contour refuses the load
// (kMsgContourInUse) before anything changes.
PictureStateLoadInfo ReadPictureState(CFile& file, PictureState& state);

// The pieces of the file for a family with a settings chunk of its own
// (the AC family): the contour chunk, the file image around a list of
// chunks, and the write beside the target that replaces it.
//
// The contour chunk (code 20, index problemType) of a contour; throws
// std::length_error with kMsgContourTooLong's text when it does not fit.
RawStateChunk MakeContourChunk(const CContour& contour, int problemType, double unitsPerMetre);
// Reads and checks a contour chunk whole (CArchiveException 5 when it is
// damaged; std::runtime_error with kMsgContourInUse's text when `target`'s
// contour is locked) and answers what replaces `target.contour` with it
// (matched to `target.doc`'s model edges, free ends hit-tested with
// `target.pickTolerance`); nothing changes until that is called.
std::function<void()> PrepareContourChunk(const RawStateChunk& chunk, const std::string& path,
                                          const PictureState& target);
// The file image: signature, head ('g' or 'c', flags 0, reserved bytes),
// the chunks in order and the terminator.
std::vector<std::uint8_t> BuildStateImage(bool monochrome,
                                          const std::vector<RawStateChunk>& chunks);
// The chunks of an existing file at `path` (none when there is no file);
// throws as ReadStateChunks for a foreign or damaged one.
std::vector<RawStateChunk> ReadStateChunksAt(const std::string& path);
// Writes the image beside `path` ("~CV..." in its folder, with the old
// file's permissions), flushes it and renames it over `path`; throws
// CFileException when that fails, leaving the old file whole.
void ReplaceStateFile(const std::string& path, const std::vector<std::uint8_t>& image);

// Saves and loads the picture state of one view.
class CStatus {
  public:
    // `path`: the file; empty: not given (choosing it with a file dialog
    // belongs to the window, so both operations then fail with
    // kMsgChooseStateFile).
    CStatus(PictureState& state, std::string path);
    virtual ~CStatus() = default;
    CStatus(const CStatus&) = delete;
    CStatus& operator=(const CStatus&) = delete;

    // Writes the state (keeping the other problem types' chunks of an
    // existing file). True when the file was replaced; false with
    // LastError() when nothing was written: the old file is kept whole.
    bool Save();
    // Reads the state. True when read and applied (then send update hint 0
    // to the document's views); false with LastError() when the file is
    // missing, foreign or damaged (message 4015 with the path and the
    // detail): nothing changed.
    bool Load();

    const std::string& LastError() const { return m_error; }
    const PictureStateLoadInfo& LoadInfo() const { return m_info; }
    const std::string& GetPath() const { return m_path; }

  private:
    PictureState& m_state;
    std::string m_path;
    std::string m_error;
    PictureStateLoadInfo m_info;
};

}  // namespace ShowSpace
