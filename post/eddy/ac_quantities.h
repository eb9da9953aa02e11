#pragma once
// The AC family's quantity catalogues: the local quantities (values at a
// point) and the integral quantities (values along a contour or over the
// region it encloses) of AC magnetics (kind 6) and AC current flow (kind
// 8), each an entry with its code, descriptor word and texts, in the order
// the windows list them; the automation ids of the codes; and the integral
// descriptor lookup the contour integration uses.
//
// Texts: a local entry's name, symbol and unit are line `code` of the
// resource strings 35060, 35080 and 35070 + kind (in axisymmetric AC
// magnetics code 29, the flux form of the potential, stands first instead of
// code 0); an integral entry's symbol, name and unit are the three lines of
// 35350 + (code - 100) for codes 100-104, else base + code (35280 kind 6,
// 35120 kind 8) for codes below 32.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "post/quantities.h"

namespace ShowSpaceEddy {

// An entry of an AC catalogue. Its availability in a block follows the
// rule of its kind (FieldEvaluator::IsValueUnavailable); its local value is
// part 0 of its code.
class PhysicalQuantity : public ShowSpace::PhysicalQuantity {
  public:
    PhysicalQuantity(const ProblemSummary* summary, int code, std::uint32_t descriptor,
                     std::string name, std::string symbol, std::string unit);
    // Block flags -1 (the document): always applicable.
    bool IsApplicable(int blockFlags) const override;
    // Needs an AC document (post/eddy/harmonic_results.h); 0 for another.
    double LocalValue(ShowSpace::ShowDoc& doc, const ShowSpace::FieldPoint& point) const override;
};

class IntrinsicQuantityList {
  public:
    IntrinsicQuantityList(const IntrinsicQuantityList&) = delete;
    IntrinsicQuantityList& operator=(const IntrinsicQuantityList&) = delete;

    bool IsEmpty() const { return m_entries.empty(); }
    int Count() const { return static_cast<int>(m_entries.size()); }
    const PhysicalQuantity* FindByCode(int code) const;
    const std::vector<std::unique_ptr<PhysicalQuantity>>& Entries() const { return m_entries; }
    const ProblemSummary& Summary() const { return *m_summary; }
    // Entries with a tester's choice, in order (all without a tester).
    std::vector<const PhysicalQuantity*> Accepted(const ShowSpace::IQuantityTester* tester) const;

  private:
    friend std::unique_ptr<IntrinsicQuantityList> BuildLocalQuantityList(const ProblemSummary&);
    friend std::unique_ptr<IntrinsicQuantityList> BuildIntegralQuantityList(const ProblemSummary&,
                                                                            bool);
    explicit IntrinsicQuantityList(const ProblemSummary& summary);
    // The texts are those of line `textLine` of the catalogue (the code's
    // own line when negative).
    void AddLocal(int code, std::uint32_t descriptor, int textLine = -1);
    void AddIntegral(int code, std::uint32_t descriptor);

    std::unique_ptr<ProblemSummary> m_summary;  // the entries point at it
    std::vector<std::unique_ptr<PhysicalQuantity>> m_entries;
};

// The local catalogue of kind 6 or 8 (29 entries); empty for another kind.
std::unique_ptr<IntrinsicQuantityList> BuildLocalQuantityList(const ProblemSummary& summary);
// The integral catalogue (26 entries for kind 6, 23 for kind 8); the flag
// is not used.
std::unique_ptr<IntrinsicQuantityList> BuildIntegralQuantityList(const ProblemSummary& summary,
                                                                 bool flag = false);

// Automation ids. An id below 5000 maps to a local code of the kind (-1
// when absent); 5000 and above to an integral code (0 when absent). A local
// code maps to its id, -1 when it has none (code 29). Kinds other than 6
// and 8 give -1.
int QuantityIdToCodeAC(int id, int problemKind);
int QuantityCodeToIdAC(int code, int problemKind);
// Integral codes 0-21 have ids 5000-5021, 22-30 ids 5100-5108, 100-103 ids
// 5500-5503; -1 for any other code.
int IntegralCodeToIdAC(int code);

// The 16-bit descriptor of an integral code of the kind (geometric codes
// 100-103 for every kind); 0 for a code the kind does not integrate.
std::uint32_t GetIntegralDescriptor(int code, int problemKind);

// The texts of quantity q (0-28) of an AC document with its current
// component system and length unit: name, symbol and unit (placeholders
// replaced, trailing blanks trimmed). In axisymmetric AC magnetics q 0 reads
// line 29 (the potential r A).
class ShowDoc;
std::string AcQuantityName(const ShowDoc& doc, int q);
std::string AcQuantitySymbol(const ShowDoc& doc, int q);
std::string AcQuantityUnit(const ShowDoc& doc, int q);
// What a part of quantity q is called: line `part` of 35790 (phasors) or
// 35791 (products), line 0 a format whose argument is the document's phase
// in degrees (4 significant digits); empty for the material values.
std::string AcPartCaption(const ShowDoc& doc, int q, int part);
// "name (part)".
std::string AcQuantityPartName(const ShowDoc& doc, int q, int part);
inline constexpr unsigned kIdsPhasorParts = 35790;
inline constexpr unsigned kIdsProductParts = 35791;

// The resource ids of the texts: local names 35060 + kind, units 35070 +
// kind, symbols 35080 + kind; integrals as above (0: no text).
unsigned AcIntegralTextId(int problemKind, int code);

}  // namespace ShowSpaceEddy
