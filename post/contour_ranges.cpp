/*
 * Collects the value ranges that quantities take along a contour, and builds captions from
 * resource strings. The contour's single branch is followed part by part; a walker splits each
 * part into block crossings and those into pieces, whose two ends feed the ranges. The caption
 * functions all read multi-line resource texts through two shared helpers, one for the name and
 * one for the unit.
 */
#include "post/contour_ranges.h"

#include "base/text_utils.h"
#include "platform/resources.h"
#include "post/contour.h"
#include "post/local_values.h"
#include "post/show_doc.h"

namespace ShowSpace {

// Returns false with `ranges` untouched unless the contour has exactly one branch. True does not
// promise data: if no solved block is crossed, the entries stay at their default.
bool ComputeContourRanges(ShowDoc& doc, const CContour& contour,
                          FloatRange ranges[kContourRangeCount]) {
    if (contour.BranchCount() != 1) return false;
    for (int i = 0; i < kContourRangeCount; ++i) ranges[i] = FloatRange{};
    const CBranch* branch = contour.GetFirstBranch();
    for (const CLinePart* part = branch->first; part != nullptr; part = part->next) {
        CContourWalker walker;
        walker.Start(*part, doc, 3);
        while (walker.NextCrossing() != 0) {
            PostBlock* block = walker.CurrentBlock();
            if (!block->IsSolved()) continue;
            bool available[LocalValues::kCount];
            for (int c = 0; c < LocalValues::kCount; ++c) {
                // Availability depends on the block, so it is looked up once per crossing and
                // reused for its pieces.
                available[c] = !IsQuantityUnavailable(doc, c, block);
            }
            while (walker.NextPiece() != 0) {
                FieldPoint ends[2];
                walker.EvaluateEnds(ends[0], ends[1]);
                for (const FieldPoint& rec : ends) {
                    // The normal is taken at each end separately because it can turn along an arc.
                    const FloatPoint n = part->NormalAt(FloatPoint{rec.x, rec.y});
                    const LocalValues v = ComputeLocalValues(doc, rec);
                    for (int c = 0; c < LocalValues::kCount; ++c) {
                        if (available[c]) ExtendRange(ranges[c], v[c]);
                    }
                    // These quantities need the contour's normal, which ComputeLocalValues is not
                    // given, so they are evaluated one by one.
                    for (int c = 19; c <= 22; ++c) {
                        ExtendRange(ranges[c], static_cast<float>(
                                                   EvaluateLocalQuantity(doc, c, rec, n.x, n.y)));
                    }
                    ExtendRange(ranges[23], rec.x);
                    ExtendRange(ranges[24], rec.y);
                    ExtendRange(ranges[25], 0.0f);
                    ExtendRange(ranges[26], n.x);
                    ExtendRange(ranges[27], 0.0f);
                }
            }
        }
    }
    return true;
}

// A resource with lines A, B and C gives "A B" here and "C" from CaptionUnitOf.
std::string CaptionNameOf(unsigned id) {
    const std::string text = LoadResString(id);
    return FormatText("%s %s", {GetTextLine(text, 0), GetTextLine(text, 1)});
}

std::string CaptionUnitOf(unsigned id) { return GetTextLine(LoadResString(id), 2); }

// Codes 4 and 5 map crosswise, to 35804 and 35803; unlisted codes fall back to 35800.
unsigned QuantityKindCaption::ResourceId(int code) {
    switch (code) {
        case 2:
            return 35801;
        case 3:
            return 35802;
        case 4:
            return 35804;
        case 5:
            return 35803;
        default:
            return 35800;
    }
}

// Returns the caption's unit line, not the resource number.
std::string QuantityKindCaption::Id(int code) { return CaptionUnitOf(ResourceId(code)); }
std::string QuantityKindCaption::Format(int code) { return CaptionNameOf(ResourceId(code)); }

std::string ResourceText::LoadCaption35803() { return CaptionUnitOf(35803); }
std::string ResourceText::FormatPhaseCaption() { return CaptionNameOf(35803); }
std::string ResourceText::LoadPhaseCaption() { return CaptionUnitOf(35804); }
std::string ResourceText::FormatAmplitudeCaption() { return CaptionNameOf(35804); }
std::string ResourceText::LoadCaption35805() { return CaptionUnitOf(35805); }
std::string ResourceText::FormatCaption35805() { return CaptionNameOf(35805); }

// Only coordinates mode 1 sets the flag; other modes pass false.
std::string SubstituteAxisNamesCopy(const std::string& text, const ShowDoc& doc) {
    return SubstituteAxisNames(text, doc.IsAxisymmetric() ? 1 : 0, doc.GetCoordinatesMode() == 1,
                               doc.GetLengthUnit());
}

}  // namespace ShowSpace
