#pragma once
// The quantity catalogue of the results document: every local quantity
// (a value at each point) and every integral quantity (a value over a
// contour or a region) that the post-processor windows and the automation
// objects offer, with its code, its 32-bit descriptor word, its three texts
// (name, symbol, unit) and its evaluation.
//
// The document builds two lists when it opens: the local list (constructor
// of IntrinsicQuantityList) and the integral list (BuildIntegral). Clients
// walk a list through an iterator that may filter with a tester. The lists
// hold a copy of the problem summary; every quantity of a list points at
// that copy, so a quantity must not outlive its list (copies of a quantity
// keep the pointer of the list they came from).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/data_doc.h"

namespace ShowSpace {

class ShowDoc;
struct FieldPoint;

// Bits of the descriptor word.
namespace QuantityBits {
inline constexpr std::uint32_t kGeometric = 1u << 0;       // codes 100-103
inline constexpr std::uint32_t kNeedsDirection = 1u << 1;  // codes 19-22
inline constexpr std::uint32_t kAlways = 1u << 2;          // set on every quantity
inline constexpr std::uint32_t kVector = 1u << 3;    // magnitude of a vector / vector integral
inline constexpr std::uint32_t kIntegral = 1u << 9;  // every integral quantity
inline constexpr std::uint32_t kLineIntegral = 1u << 10;
inline constexpr std::uint32_t kAreaIntegral = 1u << 11;
inline constexpr std::uint32_t kTableBit3 = 1u << 12;
inline constexpr std::uint32_t kNeedsRegion = 1u << 13;  // contour must enclose a region
inline constexpr std::uint32_t kPlanarOnly = 1u << 14;
inline constexpr std::uint32_t kAxisymmetricOnly = 1u << 15;
inline constexpr std::uint32_t kNeedsProblemFlag2 = 1u << 16;
inline constexpr std::uint32_t kNoDepth = 1u << 17;
inline constexpr std::uint32_t kAverage = 1u << 18;
}  // namespace QuantityBits

// The seventeen tests of a descriptor word, in the interface's slot order.
// Each enumerator says when the test is true ("bit n" = descriptor bit n).
enum class QuantityTest {
    Bit0,                 // bit 0
    NotBit0,              // not bit 0
    Bit2,                 // bit 2
    NoneOfBits3To6,       // none of bits 3-6
    Bit3Only,             // bit 3 and none of bits 4-6
    Bit4NotBit6,          // bit 4 and not bit 6
    Bit6Only,             // bit 6 and none of bits 3-5
    Bit3Or6NotBits4And5,  // bit 3 or bit 6, and neither bit 4 nor bit 5
    Bit5,                 // bit 5
    Never,                // never
    Bit7,                 // bit 7
    NeitherBit8NorBit9,   // neither bit 8 nor bit 9
    Bit1,                 // bit 1 (needs a direction)
    Bit8,                 // bit 8
    Bit9,                 // bit 9 (an integral quantity)
    Bit9NotBit11,         // bit 9 and not bit 11
    Bit9OrBit11,          // bit 9 or bit 11
};

// The test of a descriptor word.
bool TestDescriptor(std::uint32_t descriptor, QuantityTest test);

// Field kind of a problem kind: 0 for kind 0, 1 for kinds 1 and 7, 2 for 2
// and 3, 3 for 5 and 8, 4 for 6, 5 for 4; -1 outside 0-8.
int FieldKindOfProblem(int problemKind);

// Whether a local code 0-18 is not offered. `blockFlags` are the flags of
// the block asked about (bit 3 conducting, bit 4 has a source), or -1 for
// the document as a whole. True when: field kind 2 and code 8; field kind
// not 0 and code 9-13; problem kind not 7 and code 14-18; a block is given
// that does not conduct in a kind-7 problem: codes 16 and 17, and when it
// has no source either, codes 14 and 15.
bool IsLocalQuantityUnavailable(const ProblemSummary& summary, int code, int blockFlags);

// The texts of local quantity n of a problem (what the document's
// GetQuantityName / GetQuantitySymbol / GetQuantityUnit give): line n of
// resource 35060 + kind (name), 35080 + kind (symbol), 35070 + kind (unit).
// In an axisymmetric-magnetic problem line 23 replaces line 0 (the flux
// form). Symbol and unit have their axis placeholders replaced for the
// problem's geometry, polar flag (and, for the unit, length unit) and
// trailing blanks trimmed; the name is returned as it stands.
std::string LocalQuantityName(const ProblemSummary& summary, int n);
std::string LocalQuantitySymbol(const ProblemSummary& summary, int n);
std::string LocalQuantityUnit(const ProblemSummary& summary, int n);

// The same texts for a results document: its problem with the document's
// current length unit and coordinates mode.
std::string LocalQuantityName(const ShowDoc& doc, int n);
std::string LocalQuantitySymbol(const ShowDoc& doc, int n);
std::string LocalQuantityUnit(const ShowDoc& doc, int n);
// The document's summary with its current length unit and coordinates mode.
ProblemSummary CurrentSummary(const ShowDoc& doc);

// Whether the problem of the summary is axisymmetric magnetics (field kind 1
// and coordinate class 1).
bool IsAxisymmetricMagnetic(const ProblemSummary& summary);
// The polar-coordinates flag (problem flag bit 3).
bool IsPolarDisplay(const ProblemSummary& summary);

// Resource id of the three-line text (symbol, name, unit) of integral code
// `code` for a problem kind: 35250 + code for 100-104, base + code for 0-22
// (base by kind: 0 35220, 1 35200, 2 and 3 35260, 4 35320, 5 35240, 6 35280,
// 7 35160, other 35120; kind 4 up to code 26); 0 for any other code.
unsigned IntegralTextId(int problemKind, int code);

// One quantity of a catalogue.
class IQuantity {
  public:
    virtual ~IQuantity() = default;
    // Always true.
    virtual bool IsValid() const = 0;
    // Whether the quantity applies to a block (`blockFlags`, or -1 for the
    // document): the local rule of IsLocalQuantityUnavailable, except that
    // with a block given codes 14-17 apply only in a kind-7 problem to a
    // conducting block.
    virtual bool IsApplicable(int blockFlags) const = 0;
    // 0.0 (the integral form's default).
    virtual double DefaultValue() const = 0;
    // The local value of this quantity's code at a located point (the
    // document's current block); codes that need a direction give 0.
    virtual double LocalValue(ShowDoc& doc, const FieldPoint& point) const = 0;
    virtual std::string GetName() const = 0;
    virtual std::string GetSymbol() const = 0;
    virtual std::string GetUnit() const = 0;
    virtual int GetCode() const = 0;
    virtual std::uint32_t GetDescriptor() const = 0;
    virtual bool Test(QuantityTest test) const = 0;
};

// The quantity every catalogue holds. Texts are kept as built; the symbol
// and the unit get their axis placeholders replaced when asked for.
class PhysicalQuantity : public IQuantity {
  public:
    PhysicalQuantity(const ProblemSummary* summary, int code, std::uint32_t descriptor,
                     std::string name, std::string symbol, std::string unit);

    bool IsValid() const override { return true; }
    bool IsApplicable(int blockFlags) const override;
    double DefaultValue() const override { return 0.0; }
    double LocalValue(ShowDoc& doc, const FieldPoint& point) const override;
    std::string GetName() const override { return m_name; }
    std::string GetSymbol() const override;
    std::string GetUnit() const override;
    int GetCode() const override { return m_code; }
    std::uint32_t GetDescriptor() const override { return m_descriptor; }
    bool Test(QuantityTest test) const override { return TestDescriptor(m_descriptor, test); }

    const ProblemSummary* Summary() const { return m_summary; }

  private:
    std::uint32_t m_descriptor;
    int m_code;
    const ProblemSummary* m_summary;
    std::string m_symbol;
    std::string m_name;
    std::string m_unit;
};

// A local quantity: texts from lines `code` of resources 35060/35080/35070
// + problem kind (empty when the resource is missing).
class PhysicalScalarQuantity : public PhysicalQuantity {
  public:
    PhysicalScalarQuantity(const ProblemSummary* summary, int code, std::uint32_t descriptor);

  protected:
    PhysicalScalarQuantity(const ProblemSummary* summary, int code, std::uint32_t descriptor,
                           std::string name, std::string symbol, std::string unit);
};

// An integral quantity: texts from the three lines of IntegralTextId
// (line 0 symbol, line 1 name, line 2 unit).
class PhysicalIntegralQuantity : public PhysicalScalarQuantity {
  public:
    PhysicalIntegralQuantity(const ProblemSummary* summary, int code, std::uint32_t descriptor);
};

// Decides whether an iterator hands a quantity out.
class IQuantityTester {
  public:
    virtual ~IQuantityTester() = default;
    virtual bool Accepts(const IQuantity& quantity) const = 0;
};

// What the contour tester needs to know of the user's contour.
struct ContourShape {
    int branchCount = 0;
    // Some branch is closed and either there are several branches or the
    // first has a positive signed area.
    bool enclosesRegion = false;
};

// The contour tester of automation: without a contour (or without a
// branch) every quantity; otherwise only integral quantities, and of them
// not one that needs a region when the contour encloses none, not a
// planar-only one in an axisymmetric problem, not an axisymmetric-only one
// in a planar problem, not one that needs problem flag 2 when it is clear.
class QuantityTesterContour : public IQuantityTester {
  public:
    QuantityTesterContour(const ProblemSummary& summary, const ContourShape* contour);
    bool Accepts(const IQuantity& quantity) const override;

  private:
    ProblemSummary m_summary;
    bool m_hasContour;
    ContourShape m_contour;
};

// The local-point tester of automation: rejects quantities that need a
// direction and, for a point in a block (`blockFlags` not -1), the ones
// that do not apply there.
class QuantityTesterLocalPoint : public IQuantityTester {
  public:
    explicit QuantityTesterLocalPoint(int blockFlags) : m_blockFlags(blockFlags) {}
    bool Accepts(const IQuantity& quantity) const override;

  private:
    int m_blockFlags;
};

class IntrinsicQuantityList;

// Walks a list; with a tester only the accepted elements.
class IntrinsicQuantityIterator {
  public:
    IntrinsicQuantityIterator(const IntrinsicQuantityList& list, const IQuantityTester* tester,
                              std::size_t position);
    bool HasNext() const;
    // The current (accepted) element, advancing past it; null at the end.
    const IQuantity* Next();
    void Reset() { m_position = 0; }

  private:
    const IntrinsicQuantityList* m_list;
    std::size_t m_position;
    const IQuantityTester* m_tester;
};

// An ordered catalogue of quantities of one problem.
class IntrinsicQuantityList {
  public:
    // The local catalogue of the problem.
    explicit IntrinsicQuantityList(const ProblemSummary& summary);
    // The integral catalogue of the problem.
    static std::unique_ptr<IntrinsicQuantityList> BuildIntegral(const ProblemSummary& summary);

    IntrinsicQuantityList(const IntrinsicQuantityList&) = delete;
    IntrinsicQuantityList& operator=(const IntrinsicQuantityList&) = delete;

    // An iterator, optionally filtered; when `after` is given the iterator
    // starts past that element (at the end when the element is not in the
    // list). The tester must outlive the iterator.
    std::unique_ptr<IntrinsicQuantityIterator> CreateIterator(
        const IQuantityTester* tester = nullptr, const IQuantity* after = nullptr) const;

    bool IsEmpty() const { return m_elements.empty(); }
    int Count() const { return static_cast<int>(m_elements.size()); }
    // Removes the element (by identity); false when it is not in the list.
    bool Remove(const IQuantity* element);
    void RemoveAll() { m_elements.clear(); }
    // The first element with that code, or null.
    const IQuantity* FindByCode(int code) const;
    // Inserts a copy of `quantity` before `before` (at the end when `before`
    // is null or not in the list); answers the copy.
    const IQuantity* InsertCopy(const IQuantity& quantity, const IQuantity* before);
    const std::vector<std::unique_ptr<PhysicalQuantity>>& Elements() const { return m_elements; }
    const ProblemSummary& Summary() const { return *m_summary; }
    // Replaces the list's summary in place (after the length unit or the
    // coordinates mode changed): the quantities see the new one.
    void UpdateSummary(const ProblemSummary& summary) { *m_summary = summary; }

  private:
    struct IntegralTag {};
    IntrinsicQuantityList(const ProblemSummary& summary, IntegralTag);
    void AddLocal(int code, std::uint32_t descriptor);
    void AddIntegral(int code, std::uint32_t descriptor);

    // Held by pointer so that the quantities' summary pointers stay valid.
    std::unique_ptr<ProblemSummary> m_summary;
    std::vector<std::unique_ptr<PhysicalQuantity>> m_elements;
};

}  // namespace ShowSpace
