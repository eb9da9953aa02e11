/*
 * Supplies the quantities that result windows show for a document: which codes exist, their values
 * at points and along contours, and their order in plots, tables and exports. The general family
 * stores no results; it forwards evaluation and integration to free functions working on the
 * document it refers to. For contour ranges it uses a ready scan, while the base class walks the
 * contour through the virtual IsUnavailable and Evaluate, so a derived family can do without its
 * own version. ResultFamilyOf chooses the family from a shared list of factories, which must be
 * registered before the document is asked for.
 */
#include "post/result_family.h"

#include <algorithm>

#include "post/contour.h"
#include "post/contour_integration.h"
#include "post/contour_ranges.h"
#include "post/local_values.h"
#include "post/point_location.h"
#include "post/post_mesh.h"
#include "post/quantities.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

// The general family: the 19 codes of LocalValues and the four components
// along a direction (19, 20 normal and tangential of the first vector, 21,
// 22 of the second).
class ScalarFamily final : public IResultFamily {
  public:
    explicit ScalarFamily(ShowDoc& doc) : m_doc(doc) {}

    ShowDoc& Document() const override { return m_doc; }
    int LocalCount() const override { return LocalValues::kCount; }
    int DirectionalFirst() const override { return LocalValues::kCount; }
    int DirectionalCount() const override { return 4; }

    // Codes outside 0 to CodeCount() - 1 count as unavailable, so a caller may probe a code
    // without checking its range first. Directional codes have no entry of their own in the
    // document and are answered through the vector they measure: 20 asks about code 1, 21 about
    // code 4.
    bool IsUnavailable(int code, const PostBlock* block) const override {
        if (code < 0 || code >= CodeCount()) return true;
        if (code >= LocalValues::kCount) {
            // The normal and tangential parts of the first vector exist
            // wherever it does (code 1), those of the second with it (4).
            return IsQuantityUnavailable(m_doc, code < 21 ? 1 : 4, block);
        }
        // A document may offer fewer values than LocalValues::kCount; codes past its own count are
        // refused before the quantity itself is asked about.
        return code >= m_doc.m_nLocalValues || IsQuantityUnavailable(m_doc, code, block);
    }
    std::string QuantityName(int code) const override { return LocalQuantityName(m_doc, code); }
    std::string QuantitySymbol(int code) const override { return LocalQuantitySymbol(m_doc, code); }
    std::string QuantityUnit(int code) const override { return LocalQuantityUnit(m_doc, code); }

    void LocalValues(const FieldPoint& point, float* out) const override {
        // The struct needs its namespace here because the member function LocalValues hides the
        // plain name. Before `::`, as in LocalValues::kCount, lookup ignores functions, so the
        // short form works there.
        const ShowSpace::LocalValues v = ComputeLocalValues(m_doc, point);
        std::copy(v.value.begin(), v.value.end(), out);
    }
    double Evaluate(int code, const FieldPoint& point, FloatPoint normal) const override {
        return EvaluateLocalQuantity(m_doc, code, point, normal.x, normal.y);
    }
    // The point is located into a local record first, so a miss returns with both `out` and
    // `record` untouched.
    bool ValuesAt(float x, float y, float* out, FieldPoint* record) const override {
        FieldPoint located;
        PostBlock* block = nullptr;
        if (!LocatePoint(m_doc, x, y, located, &block)) return false;
        const ShowSpace::LocalValues v = ComputeLocalValues(m_doc, located);
        std::copy(v.value.begin(), v.value.end(), out);
        if (record != nullptr) *record = located;
        return true;
    }

    bool ContourRanges(const CContour& contour, FloatRange* ranges, int count) const override {
        // The scan the general windows have always used (its extra entries
        // after the directional codes are the walk's coordinates).
        FloatRange scanned[kContourRangeCount];
        // The scan fills a local array of its own fixed length, so `ranges` is written only after
        // success and `count` may be smaller or larger than that length; entries past it become
        // empty ranges.
        if (!ComputeContourRanges(m_doc, contour, scanned)) return false;
        for (int i = 0; i < count; ++i)
            ranges[i] = i < kContourRangeCount ? scanned[i] : FloatRange{};
        return true;
    }

    std::vector<std::vector<int>> CurveGroups() const override {
        return ScalarCurveGroups(m_doc.GetFieldKind(), m_doc.GetProblemKind());
    }
    std::vector<int> ColumnOrder() const override {
        // x, y, l, the normal, then the quantities grouped by vector: the
        // potential, the first vector with its components and its parts
        // along the normal, the gradient tensor, the second vector likewise,
        // the current densities, the material value and the energy.
        static const int kEntries[23] = {0, 1, 2,  3,  19, 20, 9,  10, 11, 12, 13, 4,
                                         5, 6, 21, 22, 14, 15, 16, 17, 18, 7,  8};
        std::vector<int> order = {2, 0, 1, 3, 4};
        // Code c is column id 5 + c, so entry 19 becomes id 24. The table holds each code from 0
        // to 22 once, which makes 28 columns with the five leading ones; a code added to the
        // family needs a place in it too.
        for (int entry : kEntries) order.push_back(5 + entry);
        return order;
    }
    std::vector<int> ExportCodes() const override {
        std::vector<int> codes;
        for (int code = 0; code < LocalValues::kCount; ++code) {
            // The null block asks about the whole document, so a code found in just some blocks
            // can still be exported.
            if (!IsQuantityUnavailable(m_doc, code, nullptr)) codes.push_back(code);
            // Beyond the energy density only electrostatics has values of
            // its own (the gradient tensor); the current densities of
            // transient magnetics live in single blocks.
            if (code == 8 && m_doc.GetFieldKind() != 0) break;
        }
        return codes;
    }

    // The return value is the number of floats written, so it must change together with the
    // assignments above it.
    int CornerValues(const FieldPoint& point, float* out) const override {
        out[0] = point.U;
        out[1] = point.V[0];
        out[2] = point.V[1];
        return 3;
    }
    int LabelConstants(const BlockLabelData& data, float* out) const override {
        out[0] = data.material[0];
        out[1] = data.material[1];
        return 2;
    }

    IntegrationOutcome IntegrateAlong(std::uint32_t descriptor, const CContour& contour,
                                      IntegralResult& result) const override {
        return IntegrateAlongContour(m_doc, descriptor, contour, result);
    }
    IntegrationOutcome IntegrateOver(std::uint32_t descriptor, const CContour& contour,
                                     IntegralResult& result) const override {
        return IntegrateOverRegion(m_doc, descriptor, contour, result);
    }

  private:
    // Not owned: the document must outlive the family made for it.
    ShowDoc& m_doc;
};

// A function-local static is built on first use, so a factory can be registered from another
// file's static initialiser whatever the initialisation order.
std::vector<ResultFamilyFactory>& ResultFamilyFactories() {
    static std::vector<ResultFamilyFactory> factories;
    return factories;
}

}  // namespace

bool IResultFamily::ContourRanges(const CContour& contour, FloatRange* ranges, int count) const {
    if (contour.BranchCount() != 1) return false;
    for (int i = 0; i < count; ++i) ranges[i] = FloatRange{};
    ShowDoc& doc = Document();
    // Only codes the family has are evaluated; the ranges beyond them stay empty. With 23 codes
    // and a count of 32, entries 0 to 22 can be filled and 23 to 31 remain as reset above.
    const int codes = std::min(count, CodeCount());
    std::vector<char> available(static_cast<std::size_t>(std::max(codes, 0)));
    const CBranch* branch = contour.GetFirstBranch();
    for (const CLinePart* part = branch->first; part != nullptr; part = part->next) {
        CContourWalker walker;
        walker.Start(*part, doc, 3);
        while (walker.NextCrossing() != 0) {
            PostBlock* block = walker.CurrentBlock();
            if (block == nullptr || !block->IsSolved()) continue;
            // Availability depends on the code and the block alone, so it is looked up once per
            // crossing and reused for each piece inside the block.
            for (int c = 0; c < codes; ++c)
                available[static_cast<std::size_t>(c)] = IsUnavailable(c, block) ? 0 : 1;
            while (walker.NextPiece() != 0) {
                FieldPoint ends[2];
                walker.EvaluateEnds(ends[0], ends[1]);
                for (const FieldPoint& rec : ends) {
                    // The normal is taken anew at both ends, since on a curved part it turns along
                    // the piece and the directional codes turn with it.
                    const FloatPoint n = part->NormalAt(FloatPoint{rec.x, rec.y});
                    for (int c = 0; c < codes; ++c)
                        if (available[static_cast<std::size_t>(c)])
                            ExtendRange(ranges[c], static_cast<float>(Evaluate(c, rec, n)));
                }
            }
        }
    }
    return true;
}

// The order of the groups is the order of the plots, and the first code of a group is its key, so
// neither can be rearranged freely. Codes 17 and 18 are in no group; heat (2) also leaves out the
// energy, code 8.
std::vector<std::vector<int>> ScalarCurveGroups(int fieldKind, int problemKind) {
    const std::vector<int> potential = {0};
    const std::vector<int> first = {1, 2, 3, 19, 20};
    const std::vector<int> second = {4, 5, 6, 21, 22};
    const std::vector<int> material = {7};
    const std::vector<int> energy = {8};
    switch (fieldKind) {
        case 0:
            return {potential, first, {9, 10, 11, 12, 13}, second, material, energy};
        case 1:
            if (problemKind == 7) return {potential, first, second, {14, 15, 16}, material, energy};
            return {potential, first, second, material, energy};
        case 2:
            return {potential, first, second, material};
        default:
            return {potential, first, second, material, energy};
    }
}

std::unique_ptr<IResultFamily> MakeScalarFamily(ShowDoc& doc) {
    return std::make_unique<ScalarFamily>(doc);
}

void RegisterResultFamily(ResultFamilyFactory factory) {
    // An empty std::function is dropped here because ResultFamilyOf calls each entry without a
    // test, and calling an empty one throws.
    if (factory) ResultFamilyFactories().push_back(std::move(factory));
}

// A factory that returns null passes the document on to the one registered before it. A factory
// must not register another while it is being called: the list could reallocate under the
// iterators of this loop.
std::unique_ptr<IResultFamily> ResultFamilyOf(ShowDoc& doc) {
    const auto& factories = ResultFamilyFactories();
    for (auto it = factories.rbegin(); it != factories.rend(); ++it)
        if (std::unique_ptr<IResultFamily> family = (*it)(doc)) return family;
    return MakeScalarFamily(doc);
}

}  // namespace ShowSpace
