// The stress family interface and the object model's quantity identifiers.

#include "post/stress/stress_family.h"

#include <algorithm>

#include "post/family_layer.h"
#include "post/integral_tables.h"
#include "post/post_mesh.h"
#include "post/quantities.h"
#include "post/stress/stress_results.h"

namespace ShowSpaceStress {

using ShowSpace::BlockLabelData;
using ShowSpace::CContour;
using ShowSpace::FieldPoint;
using ShowSpace::IntegralResult;
using ShowSpace::IntegrationOutcome;
using ShowSpace::PostBlock;

namespace {

// The integral identifiers: codes 0-21, 22-26, then the geometric ones.
bool StressIntegralIdToCode(int id, int& code) {
    // Each range is shifted onto its codes: 5202 becomes 24 and 5503 becomes 103. For an
    // identifier in none of them code is left untouched.
    if (id >= 5000 && id <= 5021)
        code = id - 5000;
    else if (id >= 5200 && id <= 5204)
        code = id - 5200 + 22;
    else if (id >= 5500 && id <= 5503)
        code = id - 5500 + 100;
    else
        return false;
    return true;
}

// An adapter without results of its own: it turns field points into samples and passes them to the
// document. The document is held by reference and must outlive it.
class StressFamily final : public ShowSpace::IResultFamily {
  public:
    explicit StressFamily(ShowDoc& doc) : m_doc(doc) {}

    ShowSpace::ShowDoc& Document() const override { return m_doc; }
    int LocalCount() const override { return kStressValueCount; }
    // The directional codes follow the stored ones without a gap, so the first of them equals the
    // number of stored values.
    int DirectionalFirst() const override { return kStressValueCount; }
    int DirectionalCount() const override { return kStressCodeCount - kStressValueCount; }

    // With a block the answer concerns that block alone; with null it concerns the whole document.
    // Only codes 5 and 14 can be missing there, so the other stored codes skip the search through
    // the blocks. Directional codes are available with or without a block.
    bool IsUnavailable(int code, const PostBlock* block) const override {
        if (code < 0 || code >= kStressCodeCount) return true;
        if (code >= kStressValueCount) return false;
        if (block != nullptr) return m_doc.IsValueMissing(code, block);
        if (code != 5 && code != 14) return false;
        // Offered in the document when some solved block has it.
        for (const PostBlock& b : m_doc.m_Blocks)
            if (b.IsSolved() && !m_doc.IsValueMissing(code, &b)) return false;
        return true;
    }
    std::string QuantityName(int code) const override {
        return ShowSpace::LocalQuantityName(m_doc, code);
    }
    std::string QuantitySymbol(int code) const override {
        return ShowSpace::LocalQuantitySymbol(m_doc, code);
    }
    std::string QuantityUnit(int code) const override {
        return ShowSpace::LocalQuantityUnit(m_doc, code);
    }

    // The block comes from the document's current block, not from the point, so the caller must
    // have set it to the block the point lies in. The buffer needs room for kStressValueCount
    // floats.
    void LocalValues(const FieldPoint& point, float* out) const override {
        const PostBlock* block = m_doc.GetCurrentBlock();
        if (block == nullptr) {
            std::fill(out, out + kStressValueCount, ShowSpace::kNoValue);
            return;
        }
        const StressValues v = m_doc.LocalValuesOf(SampleOf(point), *block, point.x, point.y);
        std::copy(v.begin(), v.end(), out);
    }
    double Evaluate(int code, const FieldPoint& point, FloatPoint normal) const override {
        const PostBlock* block = m_doc.GetCurrentBlock();
        if (block == nullptr) return ShowSpace::kNoValue;
        return m_doc.ValueOfCode(code, SampleOf(point), *block, point.x, point.y, normal);
    }
    // Unlike LocalValues, this finds the block from the position. When the point is not located it
    // returns false with out and record untouched; record may be null.
    bool ValuesAt(float x, float y, float* out, FieldPoint* record) const override {
        FieldPoint located;
        PostBlock* block = nullptr;
        if (!ShowSpaceFamily::InterpolateAt(m_doc, x, y, located, &block) || block == nullptr)
            return false;
        const StressValues v = m_doc.LocalValuesOf(SampleOf(located), *block, x, y);
        std::copy(v.begin(), v.end(), out);
        if (record != nullptr) *record = located;
        return true;
    }

    // Codes 0 to 28 each appear in exactly one group.
    std::vector<std::vector<int>> CurveGroups() const override {
        // Displacements, strains, stresses with the equivalent stresses,
        // Tsai-Hill, the temperature difference.
        return {{0, 12, 13, 27, 28},
                {15, 16, 17, 18, 19, 20, 24, 25, 26},
                {9, 10, 11, 6, 7, 8, 21, 22, 23, 1, 2, 3, 4},
                {5},
                {14}};
    }
    // The first five columns are not quantities, so a code's column is 5 + code: code 12 is column
    // 17. The table lists the codes in display order.
    std::vector<int> ColumnOrder() const override {
        static const int kCodes[27] = {0,  12, 13, 9,  10, 11, 6,  7, 8, 21, 22, 23, 15, 16,
                                       17, 18, 19, 20, 24, 25, 26, 1, 2, 3,  4,  5,  14};
        std::vector<int> order = {2, 0, 1, 3, 4};
        for (int code : kCodes) order.push_back(5 + code);
        return order;
    }
    // Codes come out ascending; 5 and 14 drop out when no solved block has them.
    std::vector<int> ExportCodes() const override {
        std::vector<int> codes;
        for (int code = 0; code < kStressValueCount; ++code)
            if (!IsUnavailable(code, nullptr)) codes.push_back(code);
        return codes;
    }

    // The buffer needs room for five floats. The shear strain goes out as stored, not doubled.
    int CornerValues(const FieldPoint& point, float* out) const override {
        // The solution itself: the displacement and the strain tensor.
        out[0] = point.V[0];
        out[1] = point.V[1];
        out[2] = point.T[0];
        out[3] = point.T[1];
        out[4] = point.T[2];
        return 5;
    }
    // The index comes from the address of data, so it must be a reference into m_BlockData; a copy
    // would not do. Labels run parallel to that vector, and where there is no matching one the
    // result is 0 and out is not written.
    int LabelConstants(const BlockLabelData& data, float* out) const override {
        // Young's moduli along x and y and the first Poisson ratio.
        const std::ptrdiff_t i = &data - m_doc.m_BlockData.data();
        const std::vector<StressLabel>& labels = m_doc.Labels();
        if (i < 0 || static_cast<std::size_t>(i) >= labels.size()) return 0;
        const ElasticityData& e = labels[static_cast<std::size_t>(i)].body.elasticity;
        out[0] = e.ex;
        out[1] = e.ey;
        out[2] = e.nux;
        return 3;
    }

    // The integration sets the document's current block as it walks the contour, so later calls
    // that read the current block may see another one than before.
    IntegrationOutcome IntegrateAlong(std::uint32_t descriptor, const CContour& contour,
                                      IntegralResult& result) const override {
        return IntegrateAlongContourSA(m_doc, ShowSpace::DescriptorCode(descriptor), contour,
                                       result);
    }
    IntegrationOutcome IntegrateOver(std::uint32_t descriptor, const CContour& contour,
                                     IntegralResult& result) const override {
        return IntegrateOverContourRegionSA(m_doc, ShowSpace::DescriptorCode(descriptor), contour,
                                            result);
    }

  private:
    // Being a reference to a non-const document, it lets the const methods above call functions
    // that modify the document.
    ShowDoc& m_doc;
};

}  // namespace

// Local and integral identifiers share one code range: 205 and 5005 both give 5, so the code alone
// does not tell which kind was asked for. Code 0 is also a real quantity, so a caller cannot tell
// a failed lookup from it.
int QuantityIdToCodeSA(int id) {
    if (id < 5000) return id >= 200 && id <= 228 ? id - 200 : 0;
    int code = 0;
    return StressIntegralIdToCode(id, code) ? code : 0;
}

// This reverses only the local identifiers: 5200 gives code 22, which comes back as 222.
int QuantityCodeToIdSA(int code) { return code >= 0 && code <= 28 ? 200 + code : 200; }

std::uint16_t StressIntegralFlags(int code) { return ShowSpace::GetIntegralFlags(5, 4, code); }

std::unique_ptr<ShowSpace::IResultFamily> MakeStressFamily(ShowDoc& doc) {
    return std::make_unique<StressFamily>(doc);
}

// The static initialiser runs the registration on the first call only, so repeated calls cannot
// register the factory twice.
void RegisterStressFamily() {
    static const bool registered = [] {
        ShowSpace::RegisterResultFamily(
            [](ShowSpace::ShowDoc& doc) -> std::unique_ptr<ShowSpace::IResultFamily> {
                // The factory is handed documents by their base type; one of another family fails
                // the cast and gets null.
                if (auto* stress = dynamic_cast<ShowDoc*>(&doc)) return MakeStressFamily(*stress);
                return nullptr;
            });
        return true;
    }();
    (void)registered;
}

}  // namespace ShowSpaceStress
