/*
 * Builds ordered catalogues of local and integral quantities for one problem, filters them, and
 * supplies their texts. A list copies the problem summary first, then creates quantities that
 * point at that copy and read their raw texts from string resources by problem kind and code. An
 * iterator walks the list by index and asks an optional tester about each element; testers decide
 * from the descriptor bits, the summary flags and the block flags. Axis placeholders in symbols
 * and units are resolved on request, so a changed summary shows up without rebuilding the list.
 */
#include "post/quantities.h"

#include <algorithm>
#include <utility>

#include "base/text_utils.h"
#include "platform/resources.h"
#include "post/local_values.h"
#include "post/result_family.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

// The problem kind is added to these bases. They lie ten apart, so kinds 0 to 8 stay within their
// own range: the name of kind 8 is 35068, just below the first unit at 35070.
constexpr unsigned kLocalNameBase = 35060;
constexpr unsigned kLocalUnitBase = 35070;
constexpr unsigned kLocalSymbolBase = 35080;
constexpr int kFluxLine = 23;

// The shift is defined only for n from 0 to 31.
bool Bit(std::uint32_t word, int n) { return (word >> n) & 1u; }

// Both ends are included; first = 3 and last = 6 tests four bits.
bool AnyBit(std::uint32_t word, int first, int last) {
    for (int n = first; n <= last; ++n)
        if (Bit(word, n)) return true;
    return false;
}

// Leading blanks stay. A carriage return left at the end of a resource line goes too, and a text
// of blanks alone becomes empty.
std::string TrimTrailingBlanks(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A negative kind has to stop here, since the unsigned addition would otherwise reach a
// neighbouring resource: 35060 with kind -1 gives 35059.
std::string LocalResourceLine(unsigned base, int problemKind, int line) {
    if (problemKind < 0) return {};
    return GetTextLine(LoadResString(base + static_cast<unsigned>(problemKind)), line);
}

int LocalLine(const ProblemSummary& summary, int n) {
    return (n == 0 && IsAxisymmetricMagnetic(summary)) ? kFluxLine : n;
}

}  // namespace

// Example: descriptor 0x0C has bits 2 and 3, so Bit3Only holds and NoneOfBits3To6 fails. An
// integral with 0x2A04 has bits 9 and 11, so Bit9 holds but Bit9NotBit11 does not.
bool TestDescriptor(std::uint32_t d, QuantityTest test) {
    switch (test) {
        case QuantityTest::Bit0:
            return Bit(d, 0);
        case QuantityTest::NotBit0:
            return !Bit(d, 0);
        case QuantityTest::Bit2:
            return Bit(d, 2);
        case QuantityTest::NoneOfBits3To6:
            return !AnyBit(d, 3, 6);
        case QuantityTest::Bit3Only:
            return Bit(d, 3) && !AnyBit(d, 4, 6);
        case QuantityTest::Bit4NotBit6:
            return Bit(d, 4) && !Bit(d, 6);
        case QuantityTest::Bit6Only:
            return Bit(d, 6) && !AnyBit(d, 3, 5);
        case QuantityTest::Bit3Or6NotBits4And5:
            return (Bit(d, 3) || Bit(d, 6)) && !Bit(d, 4) && !Bit(d, 5);
        case QuantityTest::Bit5:
            return Bit(d, 5);
        case QuantityTest::Never:
            return false;
        case QuantityTest::Bit7:
            return Bit(d, 7);
        case QuantityTest::NeitherBit8NorBit9:
            return !Bit(d, 8) && !Bit(d, 9);
        case QuantityTest::Bit1:
            return Bit(d, 1);
        case QuantityTest::Bit8:
            return Bit(d, 8);
        case QuantityTest::Bit9:
            return Bit(d, 9);
        case QuantityTest::Bit9NotBit11:
            return Bit(d, 9) && !Bit(d, 11);
        case QuantityTest::Bit9OrBit11:
            return Bit(d, 9) || Bit(d, 11);
    }
    // Reached only by a value that is not one of the enumerators.
    return false;
}

// Problem kinds that share a field kind share the availability rules below. The result -1 equals
// no real field kind, so an unknown problem kind fails each comparison with one.
int FieldKindOfProblem(int problemKind) {
    switch (problemKind) {
        case 0:
            return 0;
        case 1:
        case 7:
            return 1;
        case 2:
        case 3:
            return 2;
        case 5:
        case 8:
            return 3;
        case 6:
            return 4;
        case 4:
            return 5;
        default:
            return -1;
    }
}

// Testing the field kind rather than the problem kind makes this hold for kind 7 as well as kind
// 1.
bool IsAxisymmetricMagnetic(const ProblemSummary& summary) {
    return FieldKindOfProblem(summary.problemType) == 1 && summary.coordinateClass == 1;
}

bool IsPolarDisplay(const ProblemSummary& summary) { return (summary.flags & 0x8) != 0; }

// Outside stress problems this is a list of exclusions, not a range check: a code that no rule
// names, such as 19 to 23, counts as available.
bool IsLocalQuantityUnavailable(const ProblemSummary& summary, int code, int blockFlags) {
    // Stress problems offer all their codes everywhere; what a block lacks
    // (linked temperatures, strengths) only the stress document knows.
    if (summary.problemType == 4) return code < 0 || code > 28;
    const int fieldKind = FieldKindOfProblem(summary.problemType);
    const bool kind7 = summary.problemType == 7;
    if (fieldKind == 2 && code == 8) return true;
    if (fieldKind != 0 && code >= 9 && code <= 13) return true;
    if (!kind7 && code >= 14 && code <= 18) return true;
    // A negative value must skip this part, because -1 has all its bits set and would read as a
    // conducting block with a source.
    if (blockFlags >= 0) {
        const bool conducting = (blockFlags & 0x08) != 0;
        const bool hasSource = (blockFlags & 0x10) != 0;
        // For other problem kinds codes 14 to 18 have already been turned down, so the block
        // decides only in kind 7. Example: flags 0x10 (source, not conducting) refuse 16 and 17
        // but keep 14 and 15; flags 0 refuse all four. Code 18 does not depend on the block.
        if (!(kind7 && conducting)) {
            if (code == 16 || code == 17) return true;
            if (!hasSource && (code == 14 || code == 15)) return true;
        }
    }
    return false;
}

std::string LocalQuantityName(const ProblemSummary& summary, int n) {
    return LocalResourceLine(kLocalNameBase, summary.problemType, LocalLine(summary, n));
}

std::string LocalQuantitySymbol(const ProblemSummary& summary, int n) {
    const std::string raw =
        LocalResourceLine(kLocalSymbolBase, summary.problemType, LocalLine(summary, n));
    // Trimming comes after substitution, so blanks that end the finished text are removed as well.
    return TrimTrailingBlanks(SubstituteAxisNames(raw, summary.coordinateClass,
                                                  IsPolarDisplay(summary), summary.lengthUnit));
}

std::string LocalQuantityUnit(const ProblemSummary& summary, int n) {
    const std::string raw =
        LocalResourceLine(kLocalUnitBase, summary.problemType, LocalLine(summary, n));
    return TrimTrailingBlanks(SubstituteAxisNames(raw, summary.coordinateClass,
                                                  IsPolarDisplay(summary), summary.lengthUnit));
}

// Works on a copy, so the document's own summary keeps its values. Bit 3 is either set or cleared,
// so an old polar setting in the stored summary cannot survive.
ProblemSummary CurrentSummary(const ShowDoc& doc) {
    ProblemSummary summary = doc.GetSummary();
    summary.lengthUnit = doc.GetLengthUnit();
    if (doc.GetCoordinatesMode() == 1)
        summary.flags |= 0x8;
    else
        summary.flags &= ~0x8;
    return summary;
}

// Each of these three overloads builds a fresh summary. A caller that needs many texts can take
// CurrentSummary once and use the overloads above.
std::string LocalQuantityName(const ShowDoc& doc, int n) {
    return LocalQuantityName(CurrentSummary(doc), n);
}
std::string LocalQuantitySymbol(const ShowDoc& doc, int n) {
    return LocalQuantitySymbol(CurrentSummary(doc), n);
}
std::string LocalQuantityUnit(const ShowDoc& doc, int n) {
    return LocalQuantityUnit(CurrentSummary(doc), n);
}

// A result of 0 means there is no text, and callers must test for it before loading. Example: kind
// 4 with code 24 gives 35320 + 24 = 35344, while code 24 in any other kind gives 0.
unsigned IntegralTextId(int problemKind, int code) {
    // Tested first because these codes lie above the limit below. Their ids do not depend on the
    // problem kind: code 100 is 35350 everywhere.
    if (code >= 100 && code <= 104) return 35250u + static_cast<unsigned>(code);
    // Stress integrals reach code 26 (the elongation is 24).
    if (code < 0 || code > (problemKind == 4 ? 26 : 22)) return 0;
    unsigned base = 35120;
    switch (problemKind) {
        case 0:
            base = 35220;
            break;
        case 1:
            base = 35200;
            break;
        case 2:
        case 3:
            base = 35260;
            break;
        case 4:
            base = 35320;
            break;
        case 5:
            base = 35240;
            break;
        case 6:
            base = 35280;
            break;
        case 7:
            base = 35160;
            break;
        default:
            break;
    }
    return base + static_cast<unsigned>(code);
}

// ---------------------------------------------------------------------------

PhysicalQuantity::PhysicalQuantity(const ProblemSummary* summary, int code,
                                   std::uint32_t descriptor, std::string name, std::string symbol,
                                   std::string unit)
    : m_descriptor(descriptor),
      m_code(code),
      m_summary(summary),
      m_symbol(std::move(symbol)),
      m_name(std::move(name)),
      m_unit(std::move(unit)) {}

// Without a summary there is no rule to apply, so the quantity is accepted.
bool PhysicalQuantity::IsApplicable(int blockFlags) const {
    if (m_summary == nullptr) return true;
    // Stricter than the shared rule: in a kind-7 problem a block with flags 0x10 passes code 14 in
    // IsLocalQuantityUnavailable but is refused here, because it does not conduct.
    if (blockFlags >= 0 && m_code >= 14 && m_code <= 17 &&
        !(m_summary->problemType == 7 && (blockFlags & 0x08) != 0))
        return false;
    return !IsLocalQuantityUnavailable(*m_summary, m_code, blockFlags);
}

// The zero vector takes the place of a direction, which this interface has no way to pass.
double PhysicalQuantity::LocalValue(ShowDoc& doc, const FieldPoint& point) const {
    // Each family evaluates its own codes.
    return ResultFamilyOf(doc)->Evaluate(m_code, point, FloatPoint{0.0f, 0.0f});
}

// Substitution reads the list's summary at each call, so UpdateSummary takes effect at once.
// Unlike LocalQuantitySymbol, the result is not trimmed.
std::string PhysicalQuantity::GetSymbol() const {
    if (m_summary == nullptr) return m_symbol;
    return SubstituteAxisNames(m_symbol, m_summary->coordinateClass, IsPolarDisplay(*m_summary),
                               m_summary->lengthUnit);
}

std::string PhysicalQuantity::GetUnit() const {
    if (m_summary == nullptr) return m_unit;
    return SubstituteAxisNames(m_unit, m_summary->coordinateClass, IsPolarDisplay(*m_summary),
                               m_summary->lengthUnit);
}

// The summary must not be null here, although the base class allows it. The code is used directly
// as the line number, without the change from 0 to 23, so the list has to pass 23 itself for the
// flux form.
PhysicalScalarQuantity::PhysicalScalarQuantity(const ProblemSummary* summary, int code,
                                               std::uint32_t descriptor)
    : PhysicalQuantity(summary, code, descriptor,
                       LocalResourceLine(kLocalNameBase, summary->problemType, code),
                       LocalResourceLine(kLocalSymbolBase, summary->problemType, code),
                       LocalResourceLine(kLocalUnitBase, summary->problemType, code)) {}

// Lets the integral form bring its own texts, so the local resources are not read for it.
PhysicalScalarQuantity::PhysicalScalarQuantity(const ProblemSummary* summary, int code,
                                               std::uint32_t descriptor, std::string name,
                                               std::string symbol, std::string unit)
    : PhysicalQuantity(summary, code, descriptor, std::move(name), std::move(symbol),
                       std::move(unit)) {}

namespace {
// An id of 0 gives an empty text without trying to load a resource.
std::string IntegralTextLine(const ProblemSummary* summary, int code, int line) {
    const unsigned id = IntegralTextId(summary->problemType, code);
    return id == 0 ? std::string() : GetTextLine(LoadResString(id), line);
}
}  // namespace

PhysicalIntegralQuantity::PhysicalIntegralQuantity(const ProblemSummary* summary, int code,
                                                   std::uint32_t descriptor)
    : PhysicalScalarQuantity(summary, code, descriptor, IntegralTextLine(summary, code, 1),
                             IntegralTextLine(summary, code, 0),
                             IntegralTextLine(summary, code, 2)) {}

// ---------------------------------------------------------------------------
// Testers

QuantityTesterContour::QuantityTesterContour(const ProblemSummary& summary,
                                             const ContourShape* contour)
    : m_summary(summary), m_hasContour(contour != nullptr && contour->branchCount > 0) {
    // The contour and the summary are both copied, so the caller's objects may go away, and later
    // changes to them do not reach this tester.
    if (contour != nullptr) m_contour = *contour;
}

// Example: descriptor 0x5604 carries kPlanarOnly and is refused when the coordinate class is 1;
// 0x2A04 carries kNeedsRegion and is refused for an open contour.
bool QuantityTesterContour::Accepts(const IQuantity& q) const {
    if (!m_hasContour) return true;
    if (!q.Test(QuantityTest::Bit9)) return false;
    const std::uint32_t d = q.GetDescriptor();
    const bool axisymmetric = m_summary.coordinateClass == 1;
    if ((d & QuantityBits::kNeedsRegion) && !m_contour.enclosesRegion) return false;
    if ((d & QuantityBits::kPlanarOnly) && axisymmetric) return false;
    if ((d & QuantityBits::kAxisymmetricOnly) && !axisymmetric) return false;
    // The problem flag is the mask 0x2, that is bit 1 of the summary's flags, not bit 2.
    if ((d & QuantityBits::kNeedsProblemFlag2) && (m_summary.flags & 0x2) == 0) return false;
    return true;
}

// With negative block flags, applicability is not checked at all. The local list's constructor has
// already left out the codes that its problem does not offer.
bool QuantityTesterLocalPoint::Accepts(const IQuantity& q) const {
    if (q.Test(QuantityTest::Bit1)) return false;
    if (m_blockFlags >= 0 && !q.IsApplicable(m_blockFlags)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Iterator

IntrinsicQuantityIterator::IntrinsicQuantityIterator(const IntrinsicQuantityList& list,
                                                     const IQuantityTester* tester,
                                                     std::size_t position)
    : m_list(&list), m_position(position), m_tester(tester) {}

// Looks ahead without moving the position, so it can be called repeatedly. With a tester, true
// means that some later element is accepted, not merely that elements remain.
bool IntrinsicQuantityIterator::HasNext() const {
    const auto& elements = m_list->Elements();
    if (m_tester == nullptr) return m_position < elements.size();
    for (std::size_t k = m_position; k < elements.size(); ++k)
        if (m_tester->Accepts(*elements[k])) return true;
    return false;
}

// Rejected elements are passed for good until Reset. The position is an index: removing an element
// that lies before it shifts the rest down, and the walk then skips one. The list keeps ownership
// of the returned quantity.
const IQuantity* IntrinsicQuantityIterator::Next() {
    const auto& elements = m_list->Elements();
    while (m_position < elements.size()) {
        const IQuantity* q = elements[m_position++].get();
        if (m_tester == nullptr || m_tester->Accepts(*q)) return q;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Lists

IntrinsicQuantityList::IntrinsicQuantityList(const ProblemSummary& summary, IntegralTag)
    : m_summary(std::make_unique<ProblemSummary>(summary)) {}

// The quantity gets the address of the list's own summary, not the caller's, which is what lets
// UpdateSummary reach it. Duplicate codes are not checked.
void IntrinsicQuantityList::AddLocal(int code, std::uint32_t descriptor) {
    m_elements.push_back(
        std::make_unique<PhysicalScalarQuantity>(m_summary.get(), code, descriptor));
}

void IntrinsicQuantityList::AddIntegral(int code, std::uint32_t descriptor) {
    m_elements.push_back(
        std::make_unique<PhysicalIntegralQuantity>(m_summary.get(), code, descriptor));
}

// The order of the calls is the order in which an iterator hands quantities out, and it is not the
// order of the codes. Descriptor 4 is kAlways, 12 adds kVector and 6 adds kNeedsDirection. A
// kind-0 problem ends up with 18 entries: codes 0 to 13 and 19 to 22.
IntrinsicQuantityList::IntrinsicQuantityList(const ProblemSummary& summary)
    : m_summary(std::make_unique<ProblemSummary>(summary)) {
    const int fieldKind = FieldKindOfProblem(summary.problemType);
    if (summary.problemType == 4) {
        // Stress: codes 0-28 in order; bit 4 marks the first component of
        // the stress (9) and strain (15) tensors, bit 1 the codes measured
        // against a direction (21-28).
        for (int code = 0; code <= 28; ++code)
            AddLocal(code, code >= 21 ? 0x06u : (code == 9 || code == 15) ? 0x14u : 0x04u);
        return;
    }
    // Code 23 takes the place of code 0 instead of joining it, so in such a list FindByCode(0)
    // returns null.
    if (IsAxisymmetricMagnetic(summary))
        AddLocal(23, 4);
    else
        AddLocal(0, 4);
    AddLocal(1, 12);
    AddLocal(2, 4);
    AddLocal(3, 4);
    AddLocal(19, 6);
    AddLocal(20, 6);
    // This condition and the ones for codes 8 and 14 to 18 mirror IsLocalQuantityUnavailable; a
    // change to one needs the same change in the other.
    if (fieldKind == 0)
        for (int code = 9; code <= 13; ++code) AddLocal(code, 4);
    if (fieldKind != 2) AddLocal(8, 4);
    AddLocal(4, 12);
    AddLocal(5, 4);
    AddLocal(6, 4);
    AddLocal(21, 6);
    AddLocal(22, 6);
    if (summary.problemType == 7)
        for (int code = 14; code <= 18; ++code) AddLocal(code, 4);
    AddLocal(7, 4);
}

std::unique_ptr<IntrinsicQuantityList> IntrinsicQuantityList::BuildIntegral(
    const ProblemSummary& summary) {
    struct Entry {
        int code;
        std::uint32_t descriptor;
    };
    // Descriptors are sums of QuantityBits. Example: 0x8605 is kAxisymmetricOnly, kLineIntegral,
    // kIntegral, kAlways and kGeometric, so code 101 is offered only for axisymmetric problems
    // once a contour exists.
    static const Entry kCommon[] = {{100, 0x20605}, {103, 0x22A05}, {101, 0x8605}, {102, 0x2A05}};
    static const Entry kKind0[] = {{5, 0x1604},  {15, 0x160C}, {16, 0x5604}, {12, 0x2A04},
                                   {10, 0x604},  {2, 0x20604}, {0, 0x40604}, {1, 0x42A04},
                                   {6, 0x42A0C}, {8, 0x42A0C}, {7, 0x42A04}, {9, 0x42A04},
                                   {4, 0x20604}, {3, 0x604}};
    // Codes 14 and 12 carry 0x12A04, which includes kNeedsProblemFlag2, so the contour tester
    // drops them when that flag is clear.
    static const Entry kKind1[] = {
        {15, 0x160C},  {16, 0x5604},  {17, 0x2A04}, {4, 0x20604}, {3, 0x604},   {13, 0x2A04},
        {14, 0x12A04}, {12, 0x12A04}, {10, 0x604},  {0, 0x40604}, {1, 0x42A04}, {6, 0x42A0C},
        {8, 0x42A0C},  {7, 0x42A04},  {9, 0x42A04}, {2, 0x20604}, {5, 0x604}};
    static const Entry kKind2[] = {{5, 0x604},   {2, 0x20604}, {0, 0x40604}, {1, 0x42A04},
                                   {6, 0x42A0C}, {8, 0x42A0C}, {7, 0x42A04}, {9, 0x42A04},
                                   {4, 0x20604}, {3, 0x604}};
    static const Entry kKind5[] = {{5, 0x604},   {11, 0x2A04}, {2, 0x20604}, {10, 0x604},
                                   {0, 0x40604}, {1, 0x42A04}, {6, 0x42A0C}, {8, 0x42A0C},
                                   {7, 0x42A04}, {9, 0x42A04}, {3, 0x604},   {4, 0x20604}};
    // Stress: force, torque and elongation through the contour.
    static const Entry kKind4[] = {{22, 0x160C}, {23, 0x1604}, {24, 0x60C}};
    // These codes, 18 to 21, do not occur in kKind1, so joining both tables for kind 7 creates no
    // duplicates.
    static const Entry kKind7[] = {{18, 0x22A04}, {19, 0x22A04}, {20, 0x22A04}, {21, 0x2A04}};

    // The constructor is private, so std::make_unique cannot call it; the new object goes straight
    // into its owner.
    std::unique_ptr<IntrinsicQuantityList> list(new IntrinsicQuantityList(summary, IntegralTag{}));
    auto add = [&](const auto& entries) {
        for (const Entry& e : entries) list->AddIntegral(e.code, e.descriptor);
    };
    add(kCommon);
    switch (summary.problemType) {
        case 0:
            add(kKind0);
            break;
        case 1:
            add(kKind1);
            break;
        case 2:
        case 3:
            add(kKind2);
            break;
        case 4:
            add(kKind4);
            break;
        case 5:
            add(kKind5);
            break;
        // Kind 7 lists its own integrals before those it shares with kind 1. The shared ones still
        // take their texts from the kind-7 range: code 0 loads 35160, not 35200.
        case 7:
            add(kKind7);
            add(kKind1);
            break;
        // Kinds 6 and 8 and unknown kinds get only the four common entries.
        default:
            break;
    }
    return list;
}

// The element is found by address, not by code. If `after` is the element at index 2, the walk
// starts at 3; an unknown element leaves the position at the end, so nothing is handed out. Reset
// goes back to the start of the list, not to this position.
std::unique_ptr<IntrinsicQuantityIterator> IntrinsicQuantityList::CreateIterator(
    const IQuantityTester* tester, const IQuantity* after) const {
    std::size_t position = 0;
    if (after != nullptr) {
        position = m_elements.size();
        for (std::size_t k = 0; k < m_elements.size(); ++k)
            if (m_elements[k].get() == after) {
                position = k + 1;
                break;
            }
    }
    return std::make_unique<IntrinsicQuantityIterator>(*this, tester, position);
}

// Erasing destroys the quantity, so pointers to it, including the argument, must not be used
// afterwards.
bool IntrinsicQuantityList::Remove(const IQuantity* element) {
    auto it = std::find_if(m_elements.begin(), m_elements.end(),
                           [&](const auto& e) { return e.get() == element; });
    if (it == m_elements.end()) return false;
    m_elements.erase(it);
    return true;
}

// InsertCopy can put the same code in twice; the one nearer the front wins.
const IQuantity* IntrinsicQuantityList::FindByCode(int code) const {
    for (const auto& e : m_elements)
        if (e->GetCode() == code) return e.get();
    return nullptr;
}

const IQuantity* IntrinsicQuantityList::InsertCopy(const IQuantity& quantity,
                                                   const IQuantity* before) {
    const auto* physical = dynamic_cast<const PhysicalQuantity*>(&quantity);
    std::unique_ptr<PhysicalQuantity> copy;
    // Copying as the base class loses nothing, since the derived classes add no fields or
    // overrides. The raw texts are copied, so their placeholders still follow the summary of the
    // list they came from.
    if (physical != nullptr)
        copy = std::make_unique<PhysicalQuantity>(*physical);
    else
        copy = std::make_unique<PhysicalQuantity>(m_summary.get(), quantity.GetCode(),
                                                  quantity.GetDescriptor(), quantity.GetName(),
                                                  quantity.GetSymbol(), quantity.GetUnit());
    // No element is null, so a null `before` matches nothing and the copy goes to the end.
    auto it = std::find_if(m_elements.begin(), m_elements.end(),
                           [&](const auto& e) { return e.get() == before; });
    // The address is taken before the move, which leaves `copy` empty. It stays valid when the
    // vector grows, because the vector holds pointers and not the quantities themselves.
    const IQuantity* result = copy.get();
    m_elements.insert(it, std::move(copy));
    return result;
}

}  // namespace ShowSpace
