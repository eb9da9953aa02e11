/*
 * Imports a DXF drawing into the model document, reading it as pairs of a group code line and a
 * value line. Run walks the sections: the header gives the extent, and the entities become placed
 * shapes held in a list. These turn into nodes and edges once reading stops, because the merge
 * tolerance depends on the size of the whole drawing. The entity readers share one current group
 * and leave it on the next code 0 group for the main loop. A block reference pushes a placement
 * and jumps to the block's definition; ENDBLK jumps back. Read errors travel as exceptions to Run.
 */
#include "model/dxf_import.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <sstream>
#include <utility>

#include "model/dxf_export.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "platform/com/com_error.h"
#include "platform/exceptions.h"
#include "platform/file.h"

namespace ModelSpace {

using namespace ModelOnlySpace;

namespace {

// The longest text a group keeps.
constexpr std::size_t kTextLength = 255;

// FindKeyword searches this table by halving, so it must stay sorted as CompareNoCase orders it.
// The index of a word is also its keyword number, so the order must match the constants of
// DXFReader.
constexpr std::array<const char*, DXFReader::kKeywordCount> kKeywords = {
    "$ANGBASE", "$ANGDIR",    "$AUNITS",  "$EXTMAX", "$EXTMIN",  "ARC",   "BLOCK",  "BLOCKS",
    "CIRCLE",   "CONTINUOUS", "ENDBLK",   "ENDSEC",  "ENTITIES", "EOF",   "HEADER", "INSERT",
    "LINE",     "POINT",      "POLYLINE", "SECTION", "SEQEND",   "VERTEX"};

// A line feed is not listed because LineFile::ReadLine has already taken the line end off.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Changes ASCII letters alone and does not depend on the locale; other bytes pass through
// unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Upper(c);
    return out;
}

// -1, 0 or 1 as a sorts before, with or after b, ignoring ASCII case.
int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
        const auto ca = static_cast<unsigned char>(Upper(a[i]));
        const auto cb = static_cast<unsigned char>(Upper(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // With an equal beginning the shorter text comes first, which puts BLOCK before BLOCKS as the
    // keyword table needs.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

// A whole-field integer (sign, digits, surrounding blanks); false otherwise.
bool ParseInteger(std::string_view text, int64_t& out) {
    std::string_view s = Trim(text);
    // std::from_chars does not accept a leading plus sign, so it is taken off here.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The end test refuses trailing characters such as in "12abc"; the error test refuses numbers
    // that overflow 64 bits.
    return error == std::errc() && end == s.data() + s.size();
}

// A whole-field finite real in the C locale's notation; false otherwise.
bool ParseReal(std::string_view text, double& out) {
    std::string_view s = Trim(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto [end, error] =
        std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
    // std::from_chars also reads "inf" and "nan", which the last test turns away.
    return error == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

// Tests the range while the value is still a double, before it is narrowed. NaN and infinities do
// not fit.
bool FitsFloat(double v) {
    return std::isfinite(v) &&
           std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
}

std::string Quoted(std::string_view s) {
    constexpr std::size_t kShown = 40;
    std::string out = "\"";
    out += s.substr(0, kShown);
    // A text of 41 bytes or more is shown as its first 40 and three dots, which keeps messages
    // short.
    if (s.size() > kShown) out += "...";
    out += "\"";
    return out;
}

// The template's "%s" and "%d" replaced by the arguments in order.
std::string Format(int id, std::initializer_list<std::string> arguments) {
    std::string text = DxfResourceText(id);
    std::size_t from = 0;
    for (const std::string& argument : arguments) {
        std::size_t at = std::string::npos;
        // Writing the bound as i + 1 leaves room for the letter after the percent sign and also
        // holds for an empty template, where size() - 1 would wrap around.
        for (std::size_t i = from; i + 1 < text.size(); ++i) {
            if (text[i] == '%' && (text[i + 1] == 's' || text[i + 1] == 'd')) {
                at = i;
                break;
            }
        }
        if (at == std::string::npos) {
            // With no placeholder left the argument is appended after a blank, so its information
            // still reaches the message.
            text += " " + argument;
            from = text.size();
            continue;
        }
        text.replace(at, 2, argument);
        // The search goes on behind the inserted text, so a "%s" inside an argument, such as a
        // file name, is not taken for a placeholder.
        from = at + argument.size();
    }
    return text;
}

// The x and y of the file are Cartesian even when the document displays polar coordinates, so
// conversions use a copy of the settings with polar switched off.
ModelCoordinates ToCartesian(const ModelCoordinates& settings) {
    ModelCoordinates plain = settings;
    plain.polar = false;
    return plain;
}

}  // namespace

// ---------------------------------------------------------------------------
// The input file, read line by line through a buffer, with positions that
// can be returned to.

class DXFReader::LineFile {
  public:
    bool Open(const std::string& path, CFileException* error) {
        return file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeText, error);
    }
    void Close() {
        if (file.IsOpen()) file.Abort();
    }
    // The next line without its end (LF or CR LF), at most `keep` bytes of
    // it; `cut` tells whether more was there. False at the end of the file.
    bool ReadLine(std::string& line, std::size_t keep, bool& cut) {
        line.clear();
        bool over = false;
        bool any = false;
        const std::size_t limit = keep + 1;  // room for the CR of a CR LF end
        for (;;) {
            if (pos == len && !Fill()) {
                // The end of the file is reported only if nothing was read; a last line without a
                // line feed still counts as a line.
                if (!any) return false;
                break;
            }
            any = true;
            const char* start = buffer.data() + pos;
            const std::size_t avail = len - pos;
            const void* newline = std::memchr(start, '\n', avail);
            const std::size_t n =
                newline != nullptr
                    ? static_cast<std::size_t>(static_cast<const char*>(newline) - start)
                    : avail;
            const std::size_t room = limit - line.size();
            // What exceeds the limit is not stored, but the loop still consumes it, so the next
            // call starts at the next line.
            if (n > room) over = true;
            line.append(start, std::min(n, room));
            pos += n;
            if (newline != nullptr) {
                ++pos;
                break;
            }
        }
        // If bytes were dropped, the last stored byte is not the end of the line, and a CR there
        // must stay.
        if (!over && !line.empty() && line.back() == '\r') line.pop_back();
        // With keep at 255, a line of 255 characters and a CR fills the limit of 256, loses the CR
        // and is not cut. A line of 256 other characters is cut here to 255.
        cut = over || line.size() > keep;
        if (line.size() > keep) line.resize(keep);
        return true;
    }
    // The offset of the next unread byte, which lies behind the position of the underlying file
    // while the buffer holds unread data.
    int64_t Tell() const { return bufferStart + static_cast<int64_t>(pos); }
    void Seek(int64_t position) {
        file.Seek(position, CFile::begin);
        bufferStart = position;
        // Emptying the buffer makes the next ReadLine load from the new position instead of
        // serving old bytes.
        pos = len = 0;
    }

  private:
    // Call it only when the buffer is used up: the start moves on by the whole old length. At the
    // end of the file the length becomes 0, so repeated calls leave Tell unchanged.
    bool Fill() {
        bufferStart += static_cast<int64_t>(len);
        pos = len = 0;
        len = file.Read(buffer.data(), static_cast<unsigned>(buffer.size()));
        return len > 0;
    }

    CFile file;
    std::vector<char> buffer = std::vector<char>(1 << 16);
    std::size_t len = 0;
    std::size_t pos = 0;
    // File offset of the first byte in the buffer.
    int64_t bufferStart = 0;
};

// A read failure: the line it concerns and what was wrong.
struct DXFReader::Failure {
    int32_t line;
    std::string reason;
};

// ---------------------------------------------------------------------------
// Requests and the operation

void AskDxfImportPath(std::string& path, const EditContext& context) {
    // A path that is already set is kept, and nothing is asked when the context is not
    // interactive.
    if (context.interactive == 0 || !path.empty()) return;
    const auto& ask = GetDxfHooks().openDialog;
    if (!ask) return;
    const std::string filter = DxfResourceText(DxfText::kFilterHead) +
                               DxfResourceText(DxfText::kDxfFilesFilter) +
                               DxfResourceText(DxfText::kAllFilesFilter);
    std::string chosen;
    // If the dialog is cancelled the path stays empty, which ImportDxf takes as a reason to stop.
    if (ask(DxfResourceText(DxfText::kDxfExtension), filter, chosen)) path = chosen;
}

void CModelDocImpl::ImportDxf(DxfImportRequest& request, const EditContext& context) {
    AskDxfImportPath(request.path, context);
    // An empty path ends the import quietly unless the request says to proceed; then the attempt
    // to open the file decides what is reported.
    if (!request.path.empty() || request.proceed) RunDxfImport(request, context);
}

void CModelDocImpl::RunDxfImport(const DxfImportRequest& request, const EditContext& context) {
    DXFReader reader(context, request.path, *this);
    reader.Run();
}

// ---------------------------------------------------------------------------
// DXFReader

DXFReader::DXFReader(const EditContext& editContext, std::string file, CModelDocImpl& document)
    : context(editContext), path(std::move(file)), doc(document) {}

// Covers the ways out of Run that did not pass through Finish. The input is null after a failed
// open.
DXFReader::~DXFReader() {
    FreeStates();
    if (input) input->Close();
}

// Halves the table until the trimmed word matches in any letter case, and returns its index or -1.
// ENDSEC, for instance, is compared with entries 10, 16, 13 and 11 and gives 11.
int DXFReader::FindKeyword(std::string_view word) {
    const std::string_view key = Trim(word);
    int low = 0;
    int high = kKeywordCount - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = CompareNoCase(key, kKeywords[middle]);
        if (order == 0) return middle;
        if (order < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return -1;
}

const char* DXFReader::KeywordText(int keyword) {
    // A number outside the table, such as the -1 of FindKeyword, gives an empty text rather than a
    // null pointer.
    return keyword >= 0 && keyword < kKeywordCount ? kKeywords[keyword] : "";
}

// Blames the line of the value read last. Code that has read on past the faulty place keeps its
// line and uses FailAt.
void DXFReader::Fail(const std::string& reason) const { FailAt(valueLine, reason); }

// Does not return: callers go on without a return statement and rely on the throw.
void DXFReader::FailAt(int32_t line, const std::string& reason) const {
    throw Failure{line, reason};
}

// Reads two lines into the shared group and returns the code. Codes 10 to 59 also set the real and
// 60 to 99 the integer; with other codes these keep older values, so check the code before using
// them.
int32_t DXFReader::ReadGroup() {
    std::string line;
    bool cut = false;
    if (!input->ReadLine(line, kTextLength, cut)) {
        // Running out of lines throws, and this is what ends the loops that read groups until some
        // keyword comes.
        FailAt(lineCount, "the file ends where a group code should follow");
    }
    ++lineCount;
    int64_t code = 0;
    // A cut line is refused because the digits kept are not the whole number.
    if (cut || !ParseInteger(line, code) || code < std::numeric_limits<int32_t>::min() ||
        code > std::numeric_limits<int32_t>::max()) {
        FailAt(lineCount, "the group code " + Quoted(line) + " is not an integer");
    }
    if (!input->ReadLine(line, kTextLength, cut)) {
        FailAt(lineCount, "the file ends after group code " + std::to_string(code));
    }
    ++lineCount;
    valueLine = lineCount;
    group.code = static_cast<int32_t>(code);
    group.text = std::move(line);
    if (group.code >= 10 && group.code <= 59) {
        double value = 0.0;
        if (cut || !ParseReal(group.text, value)) {
            Fail("the value " + Quoted(group.text) + " of group code " + std::to_string(code) +
                 " is not a finite number");
        }
        group.real = value;
    } else if (group.code >= 60 && group.code <= 99) {
        int64_t value = 0;
        if (cut || !ParseInteger(group.text, value) ||
            value < std::numeric_limits<int32_t>::min() ||
            value > std::numeric_limits<int32_t>::max()) {
            Fail("the value " + Quoted(group.text) + " of group code " + std::to_string(code) +
                 " is not a 32-bit integer");
        }
        group.integer = static_cast<int32_t>(value);
    }
    return group.code;
}

// Reads at least one group, so the current one is not considered. A keyword counts only under code
// 0; a name or other text that spells the same word is passed over.
void DXFReader::SkipTo(int keyword) {
    do {
        ReadGroup();
    } while (group.code != 0 || FindKeyword(group.text) != keyword);
}

// Narrows the current value to the float the model uses, and fails instead of letting it overflow.
// The current group must have a code from 10 to 59.
float DXFReader::Coordinate() const {
    if (!FitsFloat(group.real)) {
        Fail("the coordinate " + Quoted(group.text) + " lies beyond the range of the model");
    }
    return static_cast<float>(group.real);
}

double DXFReader::Real() const { return group.real; }

// Tells whether the current placement is a rotation with one common scale, under which a circle
// stays a circle. Scales 2 and 2 pass; 2 and 1 fail, and so does the mirror -1 and 1, which would
// reverse the turn of arcs.
bool DXFReader::KeepsArcs() const {
    return current->m00 == current->m11 && current->m01 == -current->m10;
}

// Moves the file and the line count together, so messages after a jump still name the right line.
void DXFReader::Seek(int64_t position, int32_t line) {
    input->Seek(position);
    lineCount = line;
}

// The bottom entry is known by its null previous pointer. ReadEntities, ReadInsert and EndBlock
// use that to tell the top level from the inside of a block.
void DXFReader::PushBase() {
    state_t* base = stack.New();
    base->previous = nullptr;
    current = base;
}

void DXFReader::PopState() {
    state_t* above = current;
    // The link must be read before the entry is deleted.
    current = above->previous;
    stack.Delete(above);
}

// Shapes are stored already placed, so AddShapes can do without the states; Place and KeepsArcs
// cannot be used after this.
void DXFReader::FreeStates() {
    stack.Clear(true);
    current = nullptr;
}

namespace {

// The bounding rectangle of the arc that turns counterclockwise by `sweep`
// (radians, positive) from `from` to `to`: its ends and the points where it
// crosses the directions of the axes.
FloatRect ArcBox(FloatPoint from, FloatPoint to, double sweep) {
    FloatRect box = FloatRect::Union(FloatRect{from.x, from.y, from.x, from.y},
                                     FloatRect{to.x, to.y, to.x, to.y});
    const FloatPoint c = maEdge::ArcCentre(from, to, sweep);
    const double r =
        std::hypot(static_cast<double>(from.x) - c.x, static_cast<double>(from.y) - c.y);
    const double start =
        std::atan2(static_cast<double>(from.y) - c.y, static_cast<double>(from.x) - c.x);
    for (int k = 0; k < 4; ++k) {
        const double axis = k * std::numbers::pi / 2;
        // The counterclockwise turn from the start of the arc to this axis, brought into the range
        // from 0 to a full turn.
        double turn = std::remainder(axis - start, 2 * std::numbers::pi);
        if (turn < 0) turn += 2 * std::numbers::pi;
        // An axis beyond the sweep is not crossed. For a half circle from (1, 0) to (-1, 0) the
        // axis at 90 degrees adds (0, 1), while the one at 270 degrees is skipped; the ends alone
        // would give a box without height.
        if (turn > sweep) continue;
        const double x = c.x + r * std::cos(axis), y = c.y + r * std::sin(axis);
        // An extreme point that a float cannot hold is left out of the box.
        if (!FitsFloat(x) || !FitsFloat(y)) continue;
        const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
        box = FloatRect::Union(box, FloatRect{fx, fy, fx, fy});
    }
    return box;
}

}  // namespace

// Takes a point in the coordinates of the current block through the placement, then from display
// to model coordinates. It computes in double and checks the range before narrowing and again
// after the conversion.
FloatPoint DXFReader::Place(float x, float y) const {
    const state_t& s = *current;
    const double px = s.tx + s.m00 * x + s.m01 * y;
    const double py = s.ty + s.m10 * x + s.m11 * y;
    if (!FitsFloat(px) || !FitsFloat(py)) PlacedBeyond(x, y);
    const FloatPoint p = ModelCoordinates::FromDisplay(
        FloatPoint{static_cast<float>(px), static_cast<float>(py)}, ToCartesian(doc.coordinates));
    if (!FitsFloat(p.x) || !FitsFloat(p.y)) PlacedBeyond(x, y);
    return p;
}

void DXFReader::PlacedBeyond(float x, float y) const {
    std::ostringstream where;
    where << "the point (" << x << ", " << y << ") is placed beyond the range of the model";
    // Names the point as given to Place, before the placement. The throw keeps Place from going on
    // with values out of range.
    Fail(where.str());
}

void DXFReader::AddPoint(float x, float y) {
    const FloatPoint p = Place(x, y);
    // Both ends are the same and the edge mark is false, so AddShapes makes a node and no edge.
    shapes.push_back(Shape{p, p, 0.0, false, valueLine});
}

void DXFReader::AddEdge(float x1, float y1, float x2, float y2, double angle) {
    // The ends are placed now because the current placement may have changed by the time AddShapes
    // runs. The angle is in radians: 0 is a straight edge, a positive one turns counterclockwise
    // from the first end to the second.
    const FloatPoint a = Place(x1, y1);
    const FloatPoint b = Place(x2, y2);
    // An arc with equal ends has no definite centre, so the test leaves it out.
    if (angle != 0.0 && !(a.x == b.x && a.y == b.y)) {
        // An arc whose centre or radius a float cannot hold is refused
        // rather than stored as infinities.
        const FloatPoint from = angle > 0 ? a : b;
        // A clockwise arc from a to b is the same curve as a counterclockwise one from b to a, so
        // the ends are swapped and the angle is made positive.
        const FloatPoint to = angle > 0 ? b : a;
        const FloatPoint centre = maEdge::ArcCentre(from, to, std::fabs(angle));
        const double radius = std::hypot(static_cast<double>(from.x) - centre.x,
                                         static_cast<double>(from.y) - centre.y);
        if (!FitsFloat(centre.x) || !FitsFloat(centre.y) || !FitsFloat(radius)) {
            Fail("an arc of this entity is too flat for the model");
        }
    }
    shapes.push_back(Shape{a, b, angle, true, valueLine});
}

double DXFReader::ShapeTolerance() const {
    FloatRect box = FloatRect::Empty();
    for (const Shape& shape : shapes) {
        // An arc can reach beyond its ends, so its full box is needed; for a straight edge or a
        // point the ends are enough.
        if (shape.edge && shape.angle != 0.0) {
            const bool forward = shape.angle > 0;
            box =
                FloatRect::Union(box, ArcBox(forward ? shape.a : shape.b,
                                             forward ? shape.b : shape.a, std::fabs(shape.angle)));
            continue;
        }
        box = FloatRect::Union(box, FloatRect{shape.a.x, shape.a.y, shape.a.x, shape.a.y});
        box = FloatRect::Union(box, FloatRect{shape.b.x, shape.b.y, shape.b.x, shape.b.y});
    }
    // The known size is a lower bound: the shapes can raise the side but not reduce it.
    double side = knownSide;
    if (!box.IsEmpty()) {
        side = std::max(
            {side, static_cast<double>(box.x1) - box.x0, static_cast<double>(box.y1) - box.y0});
    }
    // A drawing 500 by 200 gives a tolerance of 0.05. A result that is not finite becomes 0, and
    // AddShapes then falls back on the tolerance of the document.
    const double t = 0.0001 * side;
    return std::isfinite(t) ? t : 0.0;
}

void DXFReader::AddShapes() {
    mergeTolerance = ShapeTolerance();
    const double t = std::max(10.0 * doc.tolerance, mergeTolerance);
    std::vector<Shape> read;
    // Emptying the member list first means that a failure halfway, followed by AddShapesRead in
    // Run, does not add the same shapes twice.
    read.swap(shapes);
    for (const Shape& shape : read) {
        maNode* a = doc.FindOrAddNode(shape.a.x, shape.a.y, t, context);
        if (!shape.edge) continue;
        maNode* b = doc.FindOrAddNode(shape.b.x, shape.b.y, t, context);
        // Ends that merged into one node leave no edge, so edges too short for the tolerance
        // vanish here.
        if (a == b) continue;
        if (shape.angle != 0.0) {
            // The ends may have merged with vertices nearby: the arc through
            // them must still be one a float can hold.
            const FloatPoint from = shape.angle > 0 ? a->Point() : b->Point();
            const FloatPoint to = shape.angle > 0 ? b->Point() : a->Point();
            const FloatPoint centre = maEdge::ArcCentre(from, to, std::fabs(shape.angle));
            const double radius = std::hypot(static_cast<double>(from.x) - centre.x,
                                             static_cast<double>(from.y) - centre.y);
            if (!FitsFloat(centre.x) || !FitsFloat(centre.y) || !FitsFloat(radius)) {
                // Reading has long moved on, so the line stored with the shape is reported.
                FailAt(shape.line, "an arc of this entity is too flat for the model");
            }
        }
        doc.InsertEdge(a, b, shape.angle, t);
    }
}

// Keeps what was read before an error. A Failure or CException raised here is dropped, so that the
// caller can report the first error instead.
void DXFReader::AddShapesRead() {
    try {
        AddShapes();
    } catch (const Failure&) {
    } catch (const CException&) {
    }
}

// ---------------------------------------------------------------------------
// Main loop

void DXFReader::Run() {
    // The document's extent is the starting value; the header replaces just the corner coordinates
    // it contains.
    doc.GetExtent(&extent, 0);
    input = std::make_unique<LineFile>();
    CFileException error;
    if (!input->Open(path, &error)) {
        // Without an open file there is nothing for the destructor to close.
        input.reset();
        if (context.interactive != 0) {
            ReportFileError(error);
            return;
        }
        std::string reason = error.what();
        constexpr std::size_t kReasonLimit = 1040;
        if (reason.size() > kReasonLimit) reason.resize(kReasonLimit);
        throw CComException(DxfText::kOpenError, Format(DxfText::kOpenError, {path, reason}));
    }
    try {
        lineCount = 0;
        // Placing points and testing for arcs both read the current state, so the base entry must
        // exist before any entity is read.
        PushBase();
        SkipTo(kSection);
        ReadSections();
    } catch (const Failure& failure) {
        // The shapes must go in before Finish, which ends the operation they belong to. If the
        // failure came before the entities, the list is empty and nothing is added.
        AddShapesRead();
        Finish();
        // ReportReadError prints the line count, so the line of the failure is put there first.
        lineCount = failure.line;
        ReportReadError(failure.reason);
    } catch (const CComException&) {
        AddShapesRead();
        Finish();
        throw;
    } catch (const CException& exception) {
        AddShapesRead();
        Finish();
        // This exception carries no line, so the message names the line reached so far.
        ReportReadError(exception.what());
    } catch (...) {
        // For an unknown exception no shapes are added; the operation is still ended and the file
        // closed before it goes on to the caller.
        Finish();
        throw;
    }
}

// Entered just after a SECTION group, so the first group read is the section's name. Reading ends
// with the first ENTITIES section; a file without one runs to its end and fails. Block definitions
// are passed over here and looked up by IndexBlocks when an INSERT needs them.
void DXFReader::ReadSections() {
    for (;;) {
        ReadGroup();
        const int name = FindKeyword(group.text);
        if (name == kHeader) {
            ReadHeader();
            SkipTo(kSection);
            continue;
        }
        if (name == kEntities) {
            ReadEntities();
            return;
        }
        while (group.code != 0 || FindKeyword(group.text) != kEndSec) ReadGroup();
        SkipTo(kSection);
    }
}

void DXFReader::ReadHeader() {
    // This mark also decides later whether INSERT entities are followed.
    headerSeen = true;
    int target = -1;  // kExtMin or kExtMax while their coordinates follow
    for (;;) {
        ReadGroup();
        if (group.code == 0) {
            if (FindKeyword(group.text) == kEndSec) return;
            target = -1;
            continue;
        }
        // Code 9 names a variable, and the coordinates after it belong to that variable until the
        // next name. After $EXTMIN, code 10 sets x0 and code 20 sets y0.
        if (group.code == 9) {
            const int variable = FindKeyword(group.text);
            target = (variable == kExtMin || variable == kExtMax) ? variable : -1;
            continue;
        }
        if (target == -1 || (group.code != 10 && group.code != 20)) continue;
        const float value = Coordinate();
        if (group.code == 10) {
            (target == kExtMin ? extent.x0 : extent.x1) = value;
        } else {
            (target == kExtMin ? extent.y0 : extent.y1) = value;
        }
    }
}

void DXFReader::ReadEntities() {
    // Corners in the wrong order make the header count as not seen, and the size is then taken
    // from the document.
    if (extent.x0 > extent.x1 || extent.y0 > extent.y1) headerSeen = false;
    doc.BeginOperation(std::make_unique<ImportDXFOperation>(), context);
    // Set after the operation has begun, so Finish does not end one that failed to start.
    operationOpen = true;
    const ModelCoordinates settings = ToCartesian(doc.coordinates);
    if (headerSeen) {
        const FloatPoint a =
            ModelCoordinates::FromDisplay(FloatPoint{extent.x0, extent.y0}, settings);
        const FloatPoint b =
            ModelCoordinates::FromDisplay(FloatPoint{extent.x1, extent.y1}, settings);
        if (FitsFloat(a.x) && FitsFloat(a.y) && FitsFloat(b.x) && FitsFloat(b.y)) {
            doc.SetViewParameters(FloatRect{a.x, a.y, b.x, b.y});
        }
        // The header's extent is in display units; the factor brings its longer side to the model
        // units in which the shapes are measured.
        knownSide = std::max(static_cast<double>(extent.x1) - extent.x0,
                             static_cast<double>(extent.y1) - extent.y0) *
                    LengthUnitFactor(settings.lengthUnit);
    } else {
        // The contents the drawing joins; an empty model has none (its
        // default extent is no size of the drawing).
        doc.GetExtent(&extent, 0);
        // Nodes that carry the mesh flag do not count as contents.
        const bool empty = std::none_of(doc.nodes.begin(), doc.nodes.end(),
                                        [](const maNode& v) { return !v.HasFlag(FlagMesh); });
        knownSide = empty ? 0.0
                          : std::max(static_cast<double>(extent.x1) - extent.x0,
                                     static_cast<double>(extent.y1) - extent.y0);
    }
    if (!std::isfinite(knownSide)) knownSide = 0.0;
    // No shapes have been read yet, so this first value rests on the known size alone; AddShapes
    // computes it again.
    mergeTolerance = ShapeTolerance();

    // Moves to the first code 0 group. From here on the loop relies on the current group naming an
    // entity not yet handled, and each case must leave it that way.
    while (ReadGroup() != 0) {
    }
    bool reading = true;
    while (reading) {
        const int entity = FindKeyword(group.text);
        switch (entity) {
            case kPoint:
                ReadPoint();
                break;
            case kLine:
                ReadLine();
                break;
            case kArc:
                ReadArc();
                break;
            case kCircle:
                ReadCircle();
                break;
            case kPolyline:
                ReadPolyline();
                break;
            case kInsert:
                // Without a usable header, reading stops at the first INSERT, and the shapes
                // collected until then are still added below.
                if (!headerSeen) {
                    reading = false;
                    continue;
                }
                ReadInsert();
                break;
            // The contents of a block pass through this same loop, so the end of a block arrives
            // here like an entity.
            case kEndBlk:
                EndBlock();
                break;
            case kEndSec:
                // The section must not end while a block reference is still open.
                if (current->previous != nullptr) {
                    Fail("the block " + Quoted(current->blockName) + " ends without ENDBLK");
                }
                reading = false;
                continue;
            default:
                // LWPOLYLINE is not in the keyword table, so it is compared by its text.
                if (EqualsNoCase(Trim(group.text), "LWPOLYLINE")) {
                    ReadLwPolyline();
                } else {
                    // Every other entity is passed over with all its groups.
                    while (ReadGroup() != 0) {
                    }
                }
                break;
        }
        // The Escape key ends the reading but does not discard it: the shapes read so far are
        // added.
        if (CheckEscapeKey()) reading = false;
    }
    AddShapes();
    FloatRect contents;
    doc.GetExtent(&contents, 0);
    // The extent of the finished model replaces the view that was set from the header.
    doc.SetViewParameters(contents);
    doc.FitAfterImport(context);
    Finish();
}

void DXFReader::Finish() {
    FreeStates();
    if (operationOpen) {
        // Cleared before the call, so a second Finish after an exception from EndOperation does
        // not end the operation again.
        operationOpen = false;
        doc.EndOperation();
    }
    if (input) input->Close();
}

// Shows the message and returns when the context is interactive, otherwise throws it as a
// CComException. The line count must already hold the line to report.
void DXFReader::ReportReadError(const std::string& reason) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string file = Format(DxfText::kFileInDxf, {name});
    std::string text = Format(DxfText::kReadError, {file, std::to_string(lineCount)});
    if (!reason.empty()) text += "\n" + reason;
    if (context.interactive != 0) {
        ShowDxfMessage(DxfText::kReadError, text);
        return;
    }
    throw CComException(DxfText::kReadError, text);
}

// ---------------------------------------------------------------------------
// Entities

void DXFReader::ReadPoint() {
    // A coordinate the file leaves out stays 0.
    float x = 0.0f;
    float y = 0.0f;
    while (ReadGroup() != 0) {
        if (group.code == 10) x = Coordinate();
        if (group.code == 20) y = Coordinate();
    }
    AddPoint(x, y);
}

void DXFReader::ReadLine() {
    bool dashed = false;
    bool complete = false;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    while (ReadGroup() != 0) {
        switch (group.code) {
            case 6:
                // A line type other than CONTINUOUS marks the line as dashed, and dashed lines are
                // not imported. Without code 6 the line counts as solid.
                dashed = FindKeyword(group.text) != kContinuous;
                break;
            case 10:
                x1 = Coordinate();
                break;
            case 20:
                y1 = Coordinate();
                break;
            case 11:
                x2 = Coordinate();
                break;
            case 21:
                y2 = Coordinate();
                // The second y completes the line; an entity without it adds nothing.
                complete = true;
                break;
            default:
                break;
        }
    }
    if (complete && !dashed) AddEdge(x1, y1, x2, y2, 0.0);
}

// Shared by arcs and circles. A circle is complete with its radius, an arc with its end angle; the
// angles are ignored for a circle.
DXFReader::CircularGroups DXFReader::ReadCircularGroups(bool arc) {
    CircularGroups read;
    while (ReadGroup() != 0) {
        switch (group.code) {
            case 6:
                read.dashed = FindKeyword(group.text) != kContinuous;
                break;
            case 10:
                read.cx = Coordinate();
                break;
            case 20:
                read.cy = Coordinate();
                break;
            case 40:
                read.r = Real();
                if (!arc) read.complete = true;
                break;
            case 50:
                if (arc) read.start = Real();
                break;
            case 51:
                if (arc) {
                    read.end = Real();
                    read.complete = true;
                }
                break;
            default:
                break;
        }
    }
    return read;
}

void DXFReader::ReadArc() {
    const CircularGroups arc = ReadCircularGroups(true);
    // An arc is dropped without an error if the placement would distort it. The negated test also
    // refuses a radius that is zero or negative.
    if (!arc.complete || arc.dashed || !KeepsArcs() || !(arc.r > 0.0)) return;
    const double cx = arc.cx;
    const double cy = arc.cy;
    const double r = arc.r;
    // The remainder keeps the sign of the difference, so a negative one gets a full turn added:
    // from 350 to 10 degrees gives -340 and then 20.
    double span = std::fmod(arc.end - arc.start, 360.0);
    if (span < 0.0) span += 360.0;
    const float sx = static_cast<float>(cx + r * CosDeg(arc.start));
    const float sy = static_cast<float>(cy + r * SinDeg(arc.start));
    const float ex = static_cast<float>(cx + r * CosDeg(arc.end));
    const float ey = static_cast<float>(cy + r * SinDeg(arc.end));
    if (!FitsFloat(sx) || !FitsFloat(sy) || !FitsFloat(ex) || !FitsFloat(ey)) {
        Fail("the arc reaches beyond the range of the model");
    }
    // The span is never negative, so the edge runs counterclockwise from the start angle to the
    // end angle.
    AddEdge(sx, sy, ex, ey, span * std::numbers::pi / 180.0);
}

void DXFReader::ReadCircle() {
    const CircularGroups circle = ReadCircularGroups(false);
    if (!circle.complete || circle.dashed || !KeepsArcs() || !(circle.r > 0.0)) return;
    const double right = circle.cx + circle.r;
    const double left = circle.cx - circle.r;
    if (!FitsFloat(right) || !FitsFloat(left)) {
        Fail("the circle reaches beyond the range of the model");
    }
    const auto xr = static_cast<float>(right);
    const auto xl = static_cast<float>(left);
    // One edge cannot form a circle, since its ends would be the same node. Two half circles share
    // the rightmost and leftmost points: the positive angle gives the upper half, the negative one
    // the lower. Centre (5, 0) and radius 2 give the ends (7, 0) and (3, 0).
    AddEdge(xr, circle.cy, xl, circle.cy, std::numbers::pi);
    AddEdge(xr, circle.cy, xl, circle.cy, -std::numbers::pi);
}

void DXFReader::ReadPolyline() {
    int32_t flags = 0;
    bool dashed = false;
    while (ReadGroup() != 0) {
        if (group.code == 70) flags = group.integer;
        if (group.code == 6) dashed = FindKeyword(group.text) != kContinuous;
    }
    // Bit 1 of the flags means that the last vertex is joined to the first.
    const bool closed = (flags & 1) != 0;
    bool first = true;
    // Declared outside the loop, so a vertex that omits a coordinate takes that of the vertex
    // before it.
    float x = 0.0f;
    float y = 0.0f;
    float fx = 0.0f;
    float fy = 0.0f;
    float px = 0.0f;
    float py = 0.0f;
    // A bulge describes the segment that starts at its vertex, so it is kept until the next vertex
    // gives the other end.
    double previousBulge = 0.0;
    while (FindKeyword(group.text) == kVertex) {
        double bulge = 0.0;
        while (ReadGroup() != 0) {
            switch (group.code) {
                case 6:
                    // A line type given at a vertex applies from the segment that ends there until
                    // another one is read.
                    dashed = FindKeyword(group.text) != kContinuous;
                    break;
                case 10:
                    x = Coordinate();
                    break;
                case 20:
                    y = Coordinate();
                    break;
                case 42:
                    bulge = Real();
                    break;
                default:
                    break;
            }
        }
        if (first) {
            fx = x;
            fy = y;
            first = false;
        } else if (!dashed && (KeepsArcs() || previousBulge == 0.0)) {
            // The bulge is the tangent of a quarter of the arc's angle: 1 gives 4 times 45
            // degrees, a half circle, and 0 a straight edge. A negative bulge turns clockwise.
            AddEdge(px, py, x, y, 4.0 * std::atan(previousBulge));
        }
        px = x;
        py = y;
        previousBulge = bulge;
    }
    // The closing segment uses the bulge of the last vertex. It needs at least one vertex, and
    // under a distorting placement it is added only if straight.
    if (closed && !first && !dashed && (KeepsArcs() || previousBulge == 0.0)) {
        AddEdge(px, py, fx, fy, 4.0 * std::atan(previousBulge));
    }
    // SEQEND has groups of its own to pass over. Without it the current group already names the
    // next entity.
    if (FindKeyword(group.text) == kSeqEnd) {
        while (ReadGroup() != 0) {
        }
    }
}

void DXFReader::ReadLwPolyline() {
    struct Vertex {
        float x = 0.0f;
        float y = 0.0f;
        double bulge = 0.0;
    };
    // Kept now because the loop moves the line on to the entity that follows.
    const int32_t entityLine = valueLine;
    int32_t flags = 0;
    // -1 means that no count was announced, and the comparison after the loop is then skipped.
    int32_t count = -1;
    bool dashed = false;
    std::vector<Vertex> vertices;
    while (ReadGroup() != 0) {
        switch (group.code) {
            case 6:
                dashed = FindKeyword(group.text) != kContinuous;
                break;
            case 70:
                flags = group.integer;
                break;
            case 90:
                if (group.integer < 0 || group.integer > kMaxPolylineVertices) {
                    Fail("the vertex count " + std::to_string(group.integer) +
                         " of the LWPOLYLINE is out of range");
                }
                count = group.integer;
                break;
            case 10:
                // Limits the list even if the entity gives no count or gives it late.
                if (static_cast<int64_t>(vertices.size()) >= kMaxPolylineVertices) {
                    Fail("the LWPOLYLINE has too many vertices");
                }
                // Code 10 starts a new vertex; the codes 20 and 42 that follow complete the last
                // one and are ignored before the first.
                vertices.push_back(Vertex{Coordinate(), 0.0f, 0.0});
                break;
            case 20:
                if (!vertices.empty()) vertices.back().y = Coordinate();
                break;
            case 42:
                if (!vertices.empty()) vertices.back().bulge = Real();
                break;
            default:
                break;
        }
    }
    if (count >= 0 && static_cast<int64_t>(vertices.size()) != count) {
        FailAt(entityLine, "the LWPOLYLINE announces " + std::to_string(count) +
                               " vertices and has " + std::to_string(vertices.size()));
    }
    // Leaving with no vertices also keeps n - 1 below from wrapping around.
    if (dashed || vertices.empty()) return;
    const std::size_t n = vertices.size();
    // Four vertices give four segments when closed, the last from vertex 3 back to 0, and three
    // when open.
    const std::size_t segments = (flags & 1) != 0 ? n : n - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const Vertex& a = vertices[i];
        const Vertex& b = vertices[(i + 1) % n];
        if (a.bulge != 0.0 && !KeepsArcs()) continue;
        AddEdge(a.x, a.y, b.x, b.y, 4.0 * std::atan(a.bulge));
    }
}

// Scans from the start of the file up to the ENTITIES section and notes where the blocks are
// defined. It runs once per reader, and it moves the file and overwrites the current group, so the
// caller must have saved its position.
void DXFReader::IndexBlocks() {
    if (blocksIndexed) return;
    blocksIndexed = true;
    Seek(0, 0);
    bool afterSection = false;
    bool pending = false;  // the current group has not been looked at yet
    for (;;) {
        if (!pending) ReadGroup();
        pending = false;
        // The word is a section name only directly after SECTION; the same text elsewhere must not
        // stop the scan.
        if (group.code == 2 && afterSection && FindKeyword(group.text) == kEntities) return;
        const int keyword = group.code == 0 ? FindKeyword(group.text) : -1;
        afterSection = keyword == kSection;
        if (keyword != kBlock) continue;
        while (ReadGroup() != 0 && group.code != 2) {
        }
        if (group.code == 0) {
            pending = true;  // a BLOCK without name: look at the entity that follows
            continue;
        }
        // The position is just behind the name, where the remaining groups of the BLOCK with its
        // base point follow. Names are stored in upper case to match ReadInsert, and the first
        // definition of a name is kept.
        blocks.emplace(UpperText(Trim(group.text)), BlockPosition{input->Tell(), lineCount});
    }
}

void DXFReader::ReadInsert() {
    const int32_t insertLine = valueLine;
    // Counts nested references too. Blocks that each insert the next one ten times multiply the
    // work by ten at each level, and this limit bounds it.
    if (++insertions > kMaxInsertions) {
        FailAt(insertLine, "the drawing references blocks more than " +
                               std::to_string(kMaxInsertions) + " times");
    }
    std::string name;
    float ix = 0.0f;
    float iy = 0.0f;
    double xScale = 1.0;
    double yScale = 1.0;
    double rotation = 0.0;
    int64_t returnPosition = input->Tell();
    int32_t returnLine = lineCount;
    while (ReadGroup() != 0) {
        switch (group.code) {
            case 2:
                name = UpperText(Trim(group.text));
                break;
            case 10:
                ix = Coordinate();
                break;
            case 20:
                iy = Coordinate();
                break;
            case 41:
                xScale = Real();
                break;
            case 42:
                yScale = Real();
                break;
            case 50:
                rotation = Real();
                break;
            default:
                break;
        }
        // Updated only for groups of this INSERT, so the saved position lies just before the next
        // entity. EndBlock can return there and read that entity's name again.
        returnPosition = input->Tell();
        returnLine = lineCount;
    }
    IndexBlocks();
    const auto found = blocks.find(name);
    if (found == blocks.end()) {
        // A block that is not defined before the entities adds nothing.
        Seek(returnPosition, returnLine);
        // Loads the next entity's name again, as the main loop expects.
        ReadGroup();
        return;
    }
    for (const state_t* s = current; s != nullptr; s = s->previous) {
        // A block that is already open further up would never end. The base entry is left out
        // because it stands for no block.
        if (s->previous != nullptr && s->blockName == name) {
            FailAt(insertLine, "the block " + Quoted(name) + " references itself");
        }
    }
    Seek(found->second.position, found->second.line);
    float bx = 0.0f;
    float by = 0.0f;
    // Reads the base point and stops at the first entity of the block, which the main loop then
    // handles under the new placement.
    while (ReadGroup() != 0) {
        if (group.code == 10) bx = Coordinate();
        if (group.code == 20) by = Coordinate();
    }
    // A block point P lands at insertion + R·S·(P − base), inside the
    // current placement.
    const double c = CosDeg(rotation);
    const double s = SinDeg(rotation);
    const double r00 = c * xScale;
    const double r01 = -s * yScale;
    const double r10 = s * xScale;
    const double r11 = c * yScale;
    const state_t& outer = *current;
    // Subtracting the turned and scaled base point makes it land on the insertion point. Base (1,
    // 0), insertion (10, 5), scale 2 and rotation 90 degrees give q = (10, 3), and the base point
    // then goes to (10, 3 + 2) = (10, 5).
    const double qx = ix - (r00 * bx + r01 * by);
    const double qy = iy - (r10 * bx + r11 * by);
    const double tx = outer.tx + outer.m00 * qx + outer.m01 * qy;
    const double ty = outer.ty + outer.m10 * qx + outer.m11 * qy;
    // The block's own matrix is applied first and the outer one after it, so nested references add
    // up from the inside out.
    const double m00 = outer.m00 * r00 + outer.m01 * r10;
    const double m01 = outer.m00 * r01 + outer.m01 * r11;
    const double m10 = outer.m10 * r00 + outer.m11 * r10;
    const double m11 = outer.m10 * r01 + outer.m11 * r11;
    // The offset is stored as float and must fit one; the matrix stays in double and need only be
    // finite.
    if (!FitsFloat(tx) || !FitsFloat(ty) || !std::isfinite(m00) || !std::isfinite(m01) ||
        !std::isfinite(m10) || !std::isfinite(m11)) {
        FailAt(insertLine,
               "the placement of block " + Quoted(name) + " lies beyond the range of the model");
    }
    state_t* placed = stack.New();
    placed->previous = current;
    placed->returnPosition = returnPosition;
    placed->returnLine = returnLine;
    placed->tx = static_cast<float>(tx);
    placed->ty = static_cast<float>(ty);
    placed->m00 = m00;
    placed->m01 = m01;
    placed->m10 = m10;
    placed->m11 = m11;
    placed->blockName = name;
    // Entities read from here on are placed by the new entry, until EndBlock removes it.
    current = placed;
}

void DXFReader::EndBlock() {
    if (current->previous == nullptr) Fail("ENDBLK outside a block");
    // The return position is stored in the entry itself, so the jump must come before PopState.
    // The read that follows loads the entity after the INSERT.
    Seek(current->returnPosition, current->returnLine);
    PopState();
    ReadGroup();
}

}  // namespace ModelSpace
