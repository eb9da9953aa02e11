#pragma once
// The stress family's quantity catalogues: the local quantities (values at
// a point, codes 0-28 of the stress evaluator) and the integral quantities
// (the geometric measures of the contour and the force, torque and
// elongation through it), each an entry with its code, descriptor word and
// texts, in the order the object model lists them.
//
// Texts: a local entry's name, symbol and unit are line `code` of the
// resource strings 35064, 35084 and 35074; an integral entry's symbol, name
// and unit are the three lines of 35350 + (code - 100) for the geometric
// codes 100-103 and of 35320 + code for codes 22-24.
//
// The entries are applicable everywhere as far as block flags tell: whether
// a block has the temperature difference (a linked heat problem) or the
// Tsai-Hill criterion (strengths given) is the document's to say
// (ShowSpaceStress::ShowDoc::IsValueMissing).

#include <cstdint>
#include <memory>
#include <vector>

#include "data/data_doc.h"
#include "post/quantities.h"

namespace ShowSpaceStress {

class PhysicalQuantity : public ShowSpace::PhysicalQuantity {
  public:
    using ShowSpace::PhysicalQuantity::PhysicalQuantity;
    bool IsApplicable(int blockFlags) const override;
};

class IntrinsicQuantityList {
  public:
    IntrinsicQuantityList(const IntrinsicQuantityList&) = delete;
    IntrinsicQuantityList& operator=(const IntrinsicQuantityList&) = delete;

    int Count() const { return static_cast<int>(m_entries.size()); }
    const PhysicalQuantity* FindByCode(int code) const;
    const std::vector<std::unique_ptr<PhysicalQuantity>>& Entries() const { return m_entries; }
    const ProblemSummary& Summary() const { return *m_summary; }

  private:
    friend std::unique_ptr<IntrinsicQuantityList> BuildLocalQuantityList(const ProblemSummary&);
    friend std::unique_ptr<IntrinsicQuantityList> BuildIntegralQuantityList(const ProblemSummary&,
                                                                            bool);
    explicit IntrinsicQuantityList(const ProblemSummary& summary);
    void Add(int code, std::uint32_t descriptor, unsigned nameId, int nameLine, unsigned symbolId,
             int symbolLine, unsigned unitId, int unitLine);

    std::unique_ptr<ProblemSummary> m_summary;  // the entries point at it
    std::vector<std::unique_ptr<PhysicalQuantity>> m_entries;
};

// The 29 local entries, codes 0-28 in ascending order, whatever the problem
// type and coordinate class.
std::unique_ptr<IntrinsicQuantityList> BuildLocalQuantityList(const ProblemSummary& summary);
// The geometric entries 100, 103, 101, 102, then for a stress problem (type
// 4) the force, torque and elongation (22, 23, 24). The flag is not used.
std::unique_ptr<IntrinsicQuantityList> BuildIntegralQuantityList(const ProblemSummary& summary,
                                                                 bool flag = false);

// The object model's id of an integral code: 0-21 give 5000-5021, 22-26
// give 5200-5204, 100-103 give 5500-5503, any other code 5000.
int QuantityToIntegralIdSA(int code);

}  // namespace ShowSpaceStress
