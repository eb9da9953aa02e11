/*
 * Builds the catalogues of AC quantities for problem kinds 6 and 8 and answers questions about a
 * quantity's code, id, descriptor and text. Constant tables fix the codes, their list order and
 * their descriptors; the two Build functions walk them and make entries whose texts come from
 * string resources. An entry works with the problem summary copied into its list, so it must not
 * outlive that list. The free functions at the end read the same resources for an open document,
 * adding the axis names and the phase angle.
 */
#include "post/eddy/ac_quantities.h"

#include <cstdio>
#include <iterator>

#include "base/text_utils.h"
#include "platform/resources.h"
#include "post/contour_ranges.h"
#include "post/eddy/field_evaluator.h"
#include "post/eddy/harmonic_results.h"

namespace ShowSpaceEddy {

namespace {

// One row of a table keyed by code. The same pair serves the 32-bit list descriptors and the
// 16-bit contour ones, which are different encodings and must not be mixed.
struct CodeDescriptor {
    int code;
    std::uint32_t descriptor;
};

// Local catalogues in list order (code 0 becomes 29 in axisymmetric AC
// magnetics).
constexpr CodeDescriptor kLocalMagnetic[] = {
    {0, 0x44},  {1, 0x44},  {2, 0x4C},  {3, 0x44},  {4, 0x44},  {21, 0x46}, {22, 0x46}, {5, 0x4C},
    {6, 0x44},  {7, 0x44},  {23, 0x46}, {24, 0x46}, {8, 0x44},  {9, 0x44},  {10, 0x44}, {11, 0x64},
    {12, 0x64}, {13, 0x6C}, {14, 0x64}, {15, 0x64}, {25, 0x66}, {26, 0x66}, {16, 0x6C}, {17, 0x64},
    {18, 0x64}, {27, 0x66}, {28, 0x66}, {19, 0x04}, {20, 0x04}};
// Row order is what the user of the list gets, and it doesn't follow the codes: code 1 comes after
// 18 here, but second in the magnetic table.
constexpr CodeDescriptor kLocalConduction[] = {
    {0, 0x44},  {2, 0x4C},  {3, 0x44},  {4, 0x44},  {21, 0x46}, {22, 0x46}, {5, 0x4C},  {6, 0x44},
    {7, 0x44},  {23, 0x46}, {24, 0x46}, {8, 0x4C},  {9, 0x44},  {10, 0x44}, {25, 0x66}, {26, 0x66},
    {11, 0x4C}, {12, 0x44}, {13, 0x44}, {27, 0x66}, {28, 0x66}, {14, 0x4C}, {15, 0x44}, {16, 0x44},
    {17, 0x64}, {18, 0x64}, {1, 0x64},  {19, 0x04}, {20, 0x04}};

// These rows go in front of the magnetic or conduction rows in an integral list.
constexpr CodeDescriptor kIntegralGeometric[] = {
    {100, 0x20605}, {103, 0x22A05}, {101, 0x8605}, {102, 0x2A05}};
constexpr CodeDescriptor kIntegralMagnetic[] = {
    {18, 0x22A44}, {19, 0x22A44}, {20, 0x22A44}, {21, 0x2A64}, {22, 0x624},  {15, 0x162C},
    {16, 0x5624},  {23, 0x2A6C},  {24, 0x6A64},  {13, 0x2A64}, {17, 0x2A44}, {4, 0x20604},
    {3, 0x604},    {10, 0x624},   {0, 0x40604},  {1, 0x42A44}, {6, 0x42A4C}, {8, 0x42A4C},
    {7, 0x42A64},  {9, 0x42A64},  {2, 0x20604},  {5, 0x604}};
constexpr CodeDescriptor kIntegralConduction[] = {
    {25, 0x604},  {26, 0x604},  {27, 0x604},  {28, 0x2A64}, {29, 0x2A64},
    {30, 0x2A64}, {15, 0x162C}, {16, 0x5624}, {12, 0x2A64}, {10, 0x624},
    {2, 0x20604}, {0, 0x40604}, {1, 0x42A44}, {6, 0x42A4C}, {8, 0x42A4C},
    {7, 0x42A64}, {9, 0x42A64}, {5, 0x604},   {4, 0x20604}};

// The 16-bit descriptors the contour integration looks codes up by.
constexpr CodeDescriptor kDescriptorsMagnetic[] = {
    {18, 0x0212}, {19, 0x0212}, {20, 0x0212}, {21, 0x0412}, {22, 0x0401}, {15, 0x040D},
    {16, 0x0509}, {23, 0x0416}, {24, 0x0512}, {13, 0x0412}, {17, 0x0012}, {4, 0x0201},
    {3, 0x0001},  {10, 0x0401}, {0, 0x0041},  {1, 0x0052},  {6, 0x0056},  {8, 0x0056},
    {7, 0x0452},  {9, 0x0452},  {2, 0x0201},  {5, 0x0001}};
// Kept apart from the magnetic table because a code can differ between kinds: code 5 is 0x0009
// here and 0x0001 there.
constexpr CodeDescriptor kDescriptorsConduction[] = {
    {25, 0x0001}, {26, 0x0001}, {27, 0x0001}, {28, 0x0412}, {29, 0x0412},
    {30, 0x0412}, {15, 0x040D}, {16, 0x0509}, {12, 0x0412}, {10, 0x0401},
    {2, 0x0201},  {0, 0x0041},  {1, 0x0052},  {6, 0x0056},  {8, 0x0056},
    {7, 0x0452},  {9, 0x0452},  {5, 0x0009},  {4, 0x0201}};

// Automation ids of the local codes, in the catalogue's order.
struct IdCode {
    int id;
    int code;
};
// Searched in both directions, so an id and a code may each stand in one row only; a duplicate
// would hide behind the first match.
constexpr IdCode kIdsMagnetic[] = {{0, 0},    {100, 1},  {1, 2},    {2, 3},    {3, 4},    {14, 21},
                                   {15, 22},  {4, 5},    {5, 6},    {6, 7},    {16, 23},  {17, 24},
                                   {101, 8},  {102, 9},  {103, 10}, {104, 11}, {8, 12},   {106, 13},
                                   {107, 14}, {108, 15}, {112, 25}, {113, 26}, {109, 16}, {110, 17},
                                   {111, 18}, {114, 27}, {115, 28}, {105, 19}, {7, 20}};
// An id has meaning only together with the problem kind: code 8 is id 150 here and id 101 in the
// magnetic table.
constexpr IdCode kIdsConduction[] = {
    {0, 0},    {1, 2},    {2, 3},    {3, 4},    {14, 21},  {15, 22},  {4, 5},    {5, 6},
    {6, 7},    {16, 23},  {17, 24},  {150, 8},  {151, 9},  {152, 10}, {153, 25}, {154, 26},
    {155, 11}, {156, 12}, {157, 13}, {158, 27}, {159, 28}, {160, 14}, {161, 15}, {162, 16},
    {165, 17}, {166, 18}, {167, 1},  {105, 19}, {7, 20}};

// The problem kind is added to a base, so kind 6 reads its names from 35066 and kind 8 from 35068.
// The bases lie ten apart, which keeps kinds below 10 from running into the next group.
constexpr unsigned kNameBase = 35060, kUnitBase = 35070, kSymbolBase = 35080;

// Strips blanks, tabs and carriage returns from the end only; leading blanks stay.
std::string AcTrim(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// One resource holds the texts of a whole problem kind, and the code picks the line.
std::string AcLocalLine(unsigned base, int kind, int code) {
    return AcTrim(GetTextLine(LoadResString(base + static_cast<unsigned>(kind)), code));
}

std::string AcIntegralLine(int kind, int code, int line) {
    const unsigned id = AcIntegralTextId(kind, code);
    return id == 0 ? std::string() : AcTrim(GetTextLine(LoadResString(id), line));
}

}  // namespace

PhysicalQuantity::PhysicalQuantity(const ProblemSummary* summary, int code,
                                   std::uint32_t descriptor, std::string name, std::string symbol,
                                   std::string unit)
    : ShowSpace::PhysicalQuantity(summary, code, descriptor, std::move(name), std::move(symbol),
                                  std::move(unit)) {}

bool PhysicalQuantity::IsApplicable(int blockFlags) const {
    // Negative flags mean no block to test against. They must be caught before the cast below,
    // which would turn -1 into 0xFFFF, a block with all flags set.
    if (blockFlags < 0 || Summary() == nullptr) return true;
    const int kind = Summary()->problemType;
    // Codes of the catalogue are quantity codes; their part-0 code carries
    // the availability.
    return !FieldEvaluator::IsValueUnavailable(kind, MakeLocalValueCode(GetCode(), 0, kind),
                                               static_cast<std::uint16_t>(blockFlags));
}

// Returns 0.0 both for a document of another type and for a code with no part-0 value, so a caller
// can't tell these from a field that is really zero.
double PhysicalQuantity::LocalValue(ShowSpace::ShowDoc& doc,
                                    const ShowSpace::FieldPoint& point) const {
    auto* ac = dynamic_cast<ShowDoc*>(&doc);
    if (ac == nullptr) return 0.0;
    const int kind = ac->GetProblemKind();
    const int code = MakeLocalValueCode(GetCode(), 0, kind);
    return code < 0 ? 0.0 : FieldEvaluator::ValueOfCode(*ac, code, point);
}

// The summary is copied to the heap so that the entries' pointer to it stays good after the
// caller's summary is gone.
IntrinsicQuantityList::IntrinsicQuantityList(const ProblemSummary& summary)
    : m_summary(std::make_unique<ProblemSummary>(summary)) {}

// A negative textLine means the text stands on the line numbered like the code; any other value
// lets an entry keep its code but show different words.
void IntrinsicQuantityList::AddLocal(int code, std::uint32_t descriptor, int textLine) {
    const int kind = m_summary->problemType;
    const int line = textLine < 0 ? code : textLine;
    m_entries.push_back(std::make_unique<PhysicalQuantity>(
        m_summary.get(), code, descriptor, AcLocalLine(kNameBase, kind, line),
        AcLocalLine(kSymbolBase, kind, line), AcLocalLine(kUnitBase, kind, line)));
}

void IntrinsicQuantityList::AddIntegral(int code, std::uint32_t descriptor) {
    const int kind = m_summary->problemType;
    m_entries.push_back(std::make_unique<PhysicalQuantity>(
        m_summary.get(), code, descriptor, AcIntegralLine(kind, code, 1),
        AcIntegralLine(kind, code, 0), AcIntegralLine(kind, code, 2)));
}

// The result belongs to the list; null when the catalogue has no such code.
const PhysicalQuantity* IntrinsicQuantityList::FindByCode(int code) const {
    for (const auto& e : m_entries)
        if (e->GetCode() == code) return e.get();
    return nullptr;
}

// Keeps catalogue order, and a null tester accepts everything. The pointers are borrowed from the
// list.
std::vector<const PhysicalQuantity*> IntrinsicQuantityList::Accepted(
    const ShowSpace::IQuantityTester* tester) const {
    std::vector<const PhysicalQuantity*> out;
    for (const auto& e : m_entries)
        if (tester == nullptr || tester->Accepts(*e)) out.push_back(e.get());
    return out;
}

std::unique_ptr<IntrinsicQuantityList> BuildLocalQuantityList(const ProblemSummary& summary) {
    std::unique_ptr<IntrinsicQuantityList> list(new IntrinsicQuantityList(summary));
    const int kind = summary.problemType;
    if (kind == 6) {
        // Axisymmetric: the potential is r A, and the source voltage is
        // per turn (V).
        const bool axisymmetric = summary.coordinateClass == 1;
        for (const CodeDescriptor& e : kLocalMagnetic)
            list->AddLocal(e.code == 0 && axisymmetric ? 29 : e.code, e.descriptor,
                           e.code == 1 && axisymmetric ? 30 : -1);
    } else if (kind == 8) {
        for (const CodeDescriptor& e : kLocalConduction) list->AddLocal(e.code, e.descriptor);
    }
    return list;
}

std::unique_ptr<IntrinsicQuantityList> BuildIntegralQuantityList(const ProblemSummary& summary,
                                                                 bool /*flag*/) {
    std::unique_ptr<IntrinsicQuantityList> list(new IntrinsicQuantityList(summary));
    const int kind = summary.problemType;
    // Any other kind gets an empty list, without even the geometric rows, but never a null
    // pointer.
    if (kind != 6 && kind != 8) return list;
    for (const CodeDescriptor& e : kIntegralGeometric) list->AddIntegral(e.code, e.descriptor);
    if (kind == 6)
        for (const CodeDescriptor& e : kIntegralMagnetic) list->AddIntegral(e.code, e.descriptor);
    else
        for (const CodeDescriptor& e : kIntegralConduction) list->AddIntegral(e.code, e.descriptor);
    return list;
}

int QuantityIdToCodeAC(int id, int problemKind) {
    if (problemKind != 6 && problemKind != 8) return -1;
    // Ids from 5000 up are integral quantities and are computed, not looked up: 5103 gives 5103 -
    // 5100 + 22 = 25, and 5502 gives 102.
    if (id >= 5000) {
        if (id <= 5021) return id - 5000;
        if (id >= 5100 && id <= 5108) return id - 5100 + 22;
        if (id >= 5500 && id <= 5503) return id - 5500 + 100;
        return 0;
    }
    const auto& table = problemKind == 6 ? kIdsMagnetic : kIdsConduction;
    for (const IdCode& e : table)
        if (e.id == id) return e.code;
    return -1;
}

// Handles local codes only; integral codes overlap them in number and go through
// IntegralCodeToIdAC.
int QuantityCodeToIdAC(int code, int problemKind) {
    if (problemKind != 6 && problemKind != 8) return -1;
    const auto& table = problemKind == 6 ? kIdsMagnetic : kIdsConduction;
    for (const IdCode& e : table)
        if (e.code == code) return e.id;
    return -1;
}

// Reverses the three integral ranges of QuantityIdToCodeAC, so 25 becomes 5103. The problem kind
// isn't checked, and codes between the ranges give -1.
int IntegralCodeToIdAC(int code) {
    if (code >= 0 && code <= 21) return 5000 + code;
    if (code >= 22 && code <= 30) return 5100 + code - 22;
    if (code >= 100 && code <= 103) return 5500 + code - 100;
    return -1;
}

std::uint32_t GetIntegralDescriptor(int code, int problemKind) {
    // The geometric codes are answered before the kind is looked at, so they work for any kind. A
    // result of 0 means the code is unknown for that kind.
    switch (code) {
        case 100:
            return 0x0A01;
        case 103:
            return 0x0A12;
        case 101:
            return 0x0801;
        case 102:
            return 0x0812;
        default:
            break;
    }
    if (problemKind == 6) {
        for (const CodeDescriptor& e : kDescriptorsMagnetic)
            if (e.code == code) return e.descriptor;
    } else if (problemKind == 8) {
        for (const CodeDescriptor& e : kDescriptorsConduction)
            if (e.code == code) return e.descriptor;
    }
    return 0;
}

namespace {
// Axisymmetric AC magnetics names its potential (r A) and its source
// voltage (per turn, in volts) on lines of their own.
int AcTextLine(const ShowDoc& doc, int q) {
    // Must agree with the lines BuildLocalQuantityList chooses, or a quantity would be named
    // differently in the list and in the captions.
    if (doc.GetProblemKind() != 6 || !doc.IsAxisymmetric()) return q;
    if (q == 0) return 29;
    if (q == 1) return 30;
    return q;
}
}  // namespace

std::string AcQuantityName(const ShowDoc& doc, int q) {
    return AcLocalLine(kNameBase, doc.GetProblemKind(), AcTextLine(doc, q));
}

// Symbols and units pass through the axis name substitution, which AcQuantityName leaves out; the
// outer trim cleans the text once the names are in.
std::string AcQuantitySymbol(const ShowDoc& doc, int q) {
    return AcTrim(ShowSpace::SubstituteAxisNamesCopy(
        AcLocalLine(kSymbolBase, doc.GetProblemKind(), AcTextLine(doc, q)), doc));
}

std::string AcQuantityUnit(const ShowDoc& doc, int q) {
    return AcTrim(ShowSpace::SubstituteAxisNamesCopy(
        AcLocalLine(kUnitBase, doc.GetProblemKind(), AcTextLine(doc, q)), doc));
}

std::string AcPartCaption(const ShowDoc& doc, int q, int part) {
    const int kind = doc.GetProblemKind();
    const QuantityShape shape = ShapeOf(q, kind);
    if (shape == QuantityShape::Material || shape == QuantityShape::None) return {};
    bool product = shape == QuantityShape::Product || shape == QuantityShape::ProductVector ||
                   shape == QuantityShape::ProductComponent;
    // In kind 6 the directional quantities from code 25 up take the product captions; lower ones
    // keep the phasor captions.
    if (shape == QuantityShape::Directional && kind == 6 && q >= 25) product = true;
    const std::string line =
        GetTextLine(LoadResString(product ? kIdsProductParts : kIdsPhasorParts), part);
    // Only part 0 depends on the phase, so the other captions are returned as stored.
    if (part != 0) return line;
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%.4g", doc.GetPhaseDegrees());
    std::string out;
    // The placeholder is replaced by hand and the resource text is never used as a format string.
    // Only the first one is filled, with four significant digits: a phase of 123.456 appears as
    // 123.5. A line without it is returned unchanged.
    const std::size_t at = line.find("%s");
    if (at == std::string::npos) return line;
    out = line.substr(0, at) + degrees + line.substr(at + 2);
    return out;
}

// Gives "name (caption)", or the bare name for quantities that have no parts.
std::string AcQuantityPartName(const ShowDoc& doc, int q, int part) {
    const std::string caption = AcPartCaption(doc, q, part);
    const std::string name = AcQuantityName(doc, q);
    return caption.empty() ? name : name + " (" + caption + ")";
}

// Codes from 100 share one block for all kinds: 102 gives 35352. Below 32 the kind picks the base,
// so code 15 gives 35295 for kind 6 and 35135 for any other kind; callers must rule out foreign
// kinds themselves. 0 means no text.
unsigned AcIntegralTextId(int problemKind, int code) {
    if (code >= 100 && code <= 104) return 35350 + static_cast<unsigned>(code - 100);
    if (code < 0 || code >= 32) return 0;
    return (problemKind == 6 ? 35280u : 35120u) + static_cast<unsigned>(code);
}

}  // namespace ShowSpaceEddy
