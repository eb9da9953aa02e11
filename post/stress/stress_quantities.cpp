/*
 * Builds the lists of stress quantities from constant tables of codes and descriptor words, taking
 * the texts from resource strings. Each builder creates a list around its own copy of the problem
 * summary and adds the table's entries in order, which is the order callers see. The integral list
 * grows by three entries for problem type 4. A separate function maps integral codes to
 * object-model ids.
 */
#include "post/stress/stress_quantities.h"

#include <string>

#include "base/text_utils.h"
#include "platform/resources.h"

namespace ShowSpaceStress {

namespace {

struct CodeDescriptor {
    int code;
    std::uint32_t descriptor;
};

// Bit 0x10 marks the first component of the stress (9) and strain (15)
// tensors, bit 0x02 the entries measured against a contour's direction.
constexpr CodeDescriptor kLocal[] = {
    {0, 0x04},  {1, 0x04},  {2, 0x04},  {3, 0x04},  {4, 0x04},  {5, 0x04},  {6, 0x04},  {7, 0x04},
    {8, 0x04},  {9, 0x14},  {10, 0x04}, {11, 0x04}, {12, 0x04}, {13, 0x04}, {14, 0x04}, {15, 0x14},
    {16, 0x04}, {17, 0x04}, {18, 0x04}, {19, 0x04}, {20, 0x04}, {21, 0x06}, {22, 0x06}, {23, 0x06},
    {24, 0x06}, {25, 0x06}, {26, 0x06}, {27, 0x06}, {28, 0x06}};
constexpr CodeDescriptor kIntegralGeometric[] = {
    {100, 0x20605}, {103, 0x22A05}, {101, 0x8605}, {102, 0x2A05}};
constexpr CodeDescriptor kIntegralStress[] = {{22, 0x160C}, {23, 0x1604}, {24, 0x60C}};

constexpr unsigned kNames = 35064, kUnits = 35074, kSymbols = 35084;
constexpr unsigned kGeometricTexts = 35350, kStressIntegralTexts = 35320;

// GetTextLine picks one line of a multi-line resource; blanks, tabs and a carriage return left at
// its end are cut, while leading blanks stay.
std::string TrimmedLine(unsigned id, int line) {
    std::string text = GetTextLine(LoadResString(id), line);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.pop_back();
    return text;
}

}  // namespace

bool PhysicalQuantity::IsApplicable(int /*blockFlags*/) const { return true; }

// The summary is copied to the heap because each entry keeps a pointer to it; the caller's own may
// go away.
IntrinsicQuantityList::IntrinsicQuantityList(const ProblemSummary& summary)
    : m_summary(std::make_unique<ProblemSummary>(summary)) {}

void IntrinsicQuantityList::Add(int code, std::uint32_t descriptor, unsigned nameId, int nameLine,
                                unsigned symbolId, int symbolLine, unsigned unitId, int unitLine) {
    m_entries.push_back(std::make_unique<PhysicalQuantity>(
        m_summary.get(), code, descriptor, TrimmedLine(nameId, nameLine),
        TrimmedLine(symbolId, symbolLine), TrimmedLine(unitId, unitLine)));
}

// The result belongs to the list and is valid as long as the list is; an unknown code gives null.
const PhysicalQuantity* IntrinsicQuantityList::FindByCode(int code) const {
    for (const auto& e : m_entries)
        if (e->GetCode() == code) return e.get();
    return nullptr;
}

std::unique_ptr<IntrinsicQuantityList> BuildLocalQuantityList(const ProblemSummary& summary) {
    std::unique_ptr<IntrinsicQuantityList> list(new IntrinsicQuantityList(summary));
    for (const CodeDescriptor& e : kLocal)
        list->Add(e.code, e.descriptor, kNames, e.code, kSymbols, e.code, kUnits, e.code);
    return list;
}

std::unique_ptr<IntrinsicQuantityList> BuildIntegralQuantityList(const ProblemSummary& summary,
                                                                 bool /*flag*/) {
    std::unique_ptr<IntrinsicQuantityList> list(new IntrinsicQuantityList(summary));
    // Symbol, name and unit are lines 0, 1 and 2 of one text.
    for (const CodeDescriptor& e : kIntegralGeometric) {
        // The text follows the code and not the table position, so 103, second in the table, uses
        // 35353.
        const unsigned id = kGeometricTexts + static_cast<unsigned>(e.code - 100);
        list->Add(e.code, e.descriptor, id, 1, id, 0, id, 2);
    }
    if (summary.problemType == 4) {
        for (const CodeDescriptor& e : kIntegralStress) {
            const unsigned id = kStressIntegralTexts + static_cast<unsigned>(e.code);
            list->Add(e.code, e.descriptor, id, 1, id, 0, id, 2);
        }
    }
    return list;
}

// Unknown codes share 5000 with code 0, so the id alone cannot tell them apart.
int QuantityToIntegralIdSA(int code) {
    if (code >= 0 && code <= 21) return 5000 + code;
    if (code >= 22 && code <= 26) return 5200 + (code - 22);
    if (code >= 100 && code <= 103) return 5500 + (code - 100);
    return 5000;
}

}  // namespace ShowSpaceStress
