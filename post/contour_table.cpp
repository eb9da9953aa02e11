/*
 * Turns a contour into the rows, columns and texts of a table. The settings are first accepted or
 * refused from an estimated row count. FillRows then walks the branches part by part, while a
 * RowSampler holds the next position along the branch, and blends a record wherever that position
 * falls on a piece inside a solved block. BuildRowValues turns such a record into numbers indexed
 * by column id, and ColumnReorder maps display positions to those ids. Rows keep plain pointers to
 * branches, parts and blocks, so they can be used only while these exist.
 */
#include "post/contour_table.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/resources.h"
#include "post/contour.h"
#include "post/contour_ranges.h"
#include "post/result_family.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

// A row at the end of a piece still counts when the position lies this
// far beyond it (25 steps of 2^-21): the float ends of pieces and the
// double positions need not meet exactly.
constexpr double kPieceEndSlack = 25.0 / 2097152.0;

// The lengths of the parts of a branch before `part`, and up to the end of
// `part`.
double LengthBefore(const CBranch& branch, const CLinePart* part) {
    // A part that is not in the branch never stops the loop, so the sum is then the length of the
    // whole branch.
    double sum = 0.0;
    for (const CLinePart* q = branch.first; q != nullptr && q != part; q = q->next)
        sum += q->Length();
    return sum;
}

// Counts the part itself as well: with parts of length 2, 3 and 4 the second gives 5 here and 2 in
// LengthBefore.
double LengthThrough(const CBranch& branch, const CLinePart* part) {
    double sum = 0.0;
    for (const CLinePart* q = branch.first; q != nullptr; q = q->next) {
        sum += q->Length();
        if (q == part) break;
    }
    return sum;
}

// Either flag is enough. SegmentCount and BeginPart both rely on this test, so the estimated rows
// and the sampled segments agree on where a segment begins.
bool StartsSegment(const CLinePart& part) {
    return (part.flags & (CLinePart::kFree | CLinePart::kStepStart)) != 0;
}

// Step mode takes precedence: with both flags set the step is the settings' own and is not derived
// from the segment's length.
bool CountPerSegment(const RowSettings& s) {
    return (s.flags & TableFlag::kStepMode) == 0 && (s.flags & TableFlag::kPerSegment) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings

int SegmentCount(const CContour& contour) {
    int segments = 0;
    contour.ForEachBranch([&](const CBranch* b) {
        for (const CLinePart* p = b->first; p != nullptr; p = p->next)
            if (StartsSegment(*p)) ++segments;
    });
    return segments;
}

double ExpectedRowCount(const RowSettings& settings, const CContour& contour) {
    const double branches = contour.BranchCount();
    // A contour whose parts carry neither flag still counts as one segment, so that the
    // per-segment estimate does not drop to the branch terms alone.
    const double segments = std::max(SegmentCount(contour), 1);
    const double n = settings.count;
    if ((settings.flags & TableFlag::kStepMode) == 0) {
        // 20 intervals on 3 segments of one branch give 20 * 3 + 1 + 1 = 62.
        if ((settings.flags & TableFlag::kPerSegment) != 0) return n * segments + branches + 1;
        return n + branches;
    }
    // Length 10 with step 0.5, 2 segments and one branch gives 20 + 2 + 1 + 1 = 24. The division
    // needs a step other than 0, which CheckRowSettings makes sure of before it calls.
    return contour.TotalLength() / settings.step + segments + branches + 1;
}

// The count and the step are tested before the estimate because the estimate divides by the step,
// and because RowSampler::Init divides by the count less one, which must not be 0.
RowRefusal CheckRowSettings(const RowSettings& settings, const CContour& contour) {
    if ((settings.flags & TableFlag::kStepMode) == 0) {
        // Per segment N counts intervals, over the whole contour points;
        // either way fewer than 2 makes no table.
        if (settings.count < 2) return RowRefusal::TooFewPoints;
    } else if (!std::isfinite(settings.step) || settings.step <= 0.0) {
        return RowRefusal::BadStep;
    }
    // A tiny step can make the quotient overflow to infinity; that is refused as too many rows
    // rather than compared as a number.
    const double expected = ExpectedRowCount(settings, contour);
    if (!std::isfinite(expected) || expected > kMaxTableRows) return RowRefusal::TooManyRows;
    return RowRefusal::None;
}

// ---------------------------------------------------------------------------
// Sampling

void RowSampler::Init(const CBranch& b, double totalLength, const RowSettings& settings) {
    position = 0.0;
    kind = kRowBranchStart;
    branch = &b;
    part = nullptr;
    segmentStart = 0.0;
    // A provisional end: the first part that starts a segment replaces it, together with snap and,
    // when counting per segment, the step.
    segmentEnd = totalLength;
    step = settings.step;
    snap = true;
    // 21 points over a length of 10 lie 10 / 20 = 0.5 apart. The length is that of all branches
    // together, so the spacing is the same on each branch.
    if ((settings.flags & (TableFlag::kStepMode | TableFlag::kPerSegment)) == 0)
        step = totalLength / (settings.count - 1);
}

void RowSampler::BeginPart(const CLinePart& p, const RowSettings& settings) {
    // Recorded for parts inside a segment too, because Advance looks at part->next to choose
    // between a segment end and a branch end. Everything below changes only where a segment
    // starts.
    part = &p;
    if (!StartsSegment(p) || branch == nullptr) return;
    segmentStart = LengthBefore(*branch, &p);
    // The segment runs to the part itself when it is free, else to the
    // first part that ends a step, or to the free part that comes first,
    // at the latest to the branch's end.
    const CLinePart* last = &p;
    if (!p.IsFree()) {
        for (const CLinePart* q = &p; q != nullptr; q = q->next) {
            last = q;
            if ((q->flags & CLinePart::kStepEnd) != 0) break;
            if (q != &p && q->IsFree()) break;
        }
    }
    // The end must be known before the step is derived and before Advance is called below, as both
    // use it.
    segmentEnd = LengthThrough(*branch, last);
    const bool perSegment = CountPerSegment(settings);
    // Here the count means intervals: a segment from 2 to 6 with a count of 4 gets a step of 1.
    if (perSegment) step = (segmentEnd - segmentStart) / settings.count;
    // When counting over the whole contour snap is off here, so rows keep their even spacing
    // across the joints between segments instead of being pulled onto each joint.
    snap = perSegment || ((settings.flags & TableFlag::kStepMode) != 0 &&
                          (settings.flags & TableFlag::kSnapStep) != 0);
    if (&p == branch->first) {
        position = segmentStart;
        kind = kRowBranchStart;
    } else {
        // A position already beyond the joint stays as it is. FillRows leaves it so after a row on
        // the previous segment's end, and the shared point therefore gets no second row.
        if (segmentStart >= position) Advance();
        kind = kRowSample;
    }
    // Applies when the branch's last part itself starts a segment. Snapping there keeps rounding
    // in the summed steps from losing the row on the branch's end.
    if (p.next == nullptr && ((settings.flags & TableFlag::kStepMode) == 0 ||
                              (settings.flags & TableFlag::kSnapStep) != 0))
        snap = true;
}

bool RowSampler::Advance() {
    if (segmentEnd <= position) {
        position += step;
        return false;
    }
    // With step 1 and the end at 5.05, position 4 would go to 5 and leave 0.05, less than 0.1, so
    // it goes straight to 5.05. The remainder may also be negative: from 4.6 with the end at 5 the
    // next place is 5, not 5.6.
    if (snap && 0.1 * step > segmentEnd - position - step) {
        position = segmentEnd;
        kind = (part != nullptr && part->next != nullptr) ? kRowSegmentEnd : kRowBranchEnd;
    } else {
        kind = kRowSample;
        position += step;
    }
    return true;
}

FieldPoint InterpolatePointRecord(const FieldPoint& a, const FieldPoint& b, double dA, double dB,
                                  double s) {
    // A piece of no length would divide by 0; it counts as its far end, so the result is b. The
    // fraction is not clamped, so a distance slightly past dB, which FillRows allows, still gives
    // b through the 1 % test.
    const double t = dB == dA ? 1.0 : (s - dA) / (dB - dA);
    if (std::fabs(t) < 0.01) return a;
    if (std::fabs(1.0 - t) < 0.01) return b;
    // With dA = 2, dB = 4 and s = 2.5 the fraction is 0.25, and each blended value is 0.75 of a
    // plus 0.25 of b.
    const float ft = static_cast<float>(t);
    const float fa = 1.0f - ft;
    // Starting from a copy means that a field not assigned below keeps the value it has in a.
    FieldPoint r = a;
    r.flags = static_cast<std::uint8_t>(a.flags & ~0x07);
    r.x = fa * a.x + ft * b.x;
    r.y = fa * a.y + ft * b.y;
    r.U = fa * a.U + ft * b.U;
    r.dUdt = fa * a.dUdt + ft * b.dUdt;
    for (int i = 0; i < 2; ++i) r.V[i] = fa * a.V[i] + ft * b.V[i];
    for (int i = 0; i < 3; ++i) r.T[i] = fa * a.T[i] + ft * b.T[i];
    r.offset = 0;
    r.number = 0;
    r.link = nullptr;
    return r;
}

FillResult FillRows(IResultFamily& family, const CContour& contour, const RowSettings& settings,
                    std::vector<TableNode>& rows) {
    FillResult result;
    result.refusal = CheckRowSettings(settings, contour);
    if (result.refusal != RowRefusal::None) return result;
    ShowDoc& doc = family.Document();
    const double total = contour.TotalLength();
    // Rows already in the vector are not counted, so the cap and the answer concern this call
    // alone.
    const std::size_t first = rows.size();
    const auto append = [&](const RowSampler& sampler, const FieldPoint& point, PostBlock* block) {
        TableNode node;
        node.point = point;
        node.branch = sampler.branch;
        node.part = sampler.part;
        node.block = block;
        node.kind = sampler.kind;
        rows.push_back(node);
    };
    // The callback returns nothing to its caller, so after the cap is reached this flag makes it
    // leave at once for the remaining branches.
    bool stop = false;
    contour.ForEachBranch([&](const CBranch* branch) {
        // Written as a negated comparison so that a length that is not a number is skipped along
        // with zero.
        if (stop || !(branch->length > 0.0)) return;
        RowSampler sampler;
        sampler.Init(*branch, total, settings);
        // The loops below move on by adding the step; with 0 or a value that is not a number they
        // might never end. The test is repeated after BeginPart because that can derive a new
        // step.
        if (!(sampler.step > 0.0) || !std::isfinite(sampler.step)) return;
        for (const CLinePart* part = branch->first; part != nullptr && !stop; part = part->next) {
            sampler.BeginPart(*part, settings);
            if (!(sampler.step > 0.0) || !std::isfinite(sampler.step)) break;
            CContourWalker walker;
            walker.Start(*part, doc, 3);
            bool partDone = false;
            while (!partDone && walker.NextCrossing() != 0) {
                PostBlock* block = walker.CurrentBlock();
                // Crossings outside solved blocks make no rows and leave the position behind; it
                // catches up at the next solved piece.
                if (block == nullptr || !block->IsSolved()) continue;
                while (!partDone && walker.NextPiece() != 0) {
                    FieldPoint a, b;
                    walker.EvaluateEnds(a, b);
                    // Both ends are turned into distances along the branch, the same measure as
                    // the position. Positions before dA are then stepped forward without making
                    // rows, so a skipped stretch does not shift the spacing.
                    const double dA = branch->LengthTo(part, FloatPoint{a.x, a.y});
                    const double dB = branch->LengthTo(part, FloatPoint{b.x, b.y});
                    while (sampler.position < dA) sampler.position += sampler.step;
                    // One piece can hold several rows: from 0 to 1 with step 0.5 it gives 0, 0.5
                    // and 1, and the next place, 1.5, is left to later pieces.
                    while (sampler.position >= dA && sampler.position <= dB + kPieceEndSlack) {
                        append(sampler, InterpolatePointRecord(a, b, dA, dB, sampler.position),
                               block);
                        if (rows.size() - first >= static_cast<std::size_t>(kMaxTableRows)) {
                            result.capped = true;
                            stop = partDone = true;
                            break;
                        }
                        // The row on the segment's end has been made. Moving one step past it
                        // stops the part and keeps BeginPart from placing a row on the same joint
                        // again.
                        if (sampler.position >= sampler.segmentEnd) {
                            sampler.position += sampler.step;
                            partDone = true;
                            break;
                        }
                        sampler.Advance();
                    }
                }
            }
        }
    });
    result.added = static_cast<int>(rows.size() - first);
    return result;
}

bool EvaluateAtDistance(IResultFamily& family, const CContour& contour, double s, TableNode& node) {
    if (!std::isfinite(s) || s < 0.0) return false;
    ShowDoc& doc = family.Document();
    double before = 0.0;
    const CBranch* target = nullptr;
    contour.ForEachBranch([&](const CBranch* b) {
        if (target != nullptr) return;
        // A distance exactly on the joint of two branches belongs to the end of the earlier one.
        // With lengths 3 and 5, s = 3 is the end of the first and s = 4 lies 1 along the second.
        if (before + b->length >= s) {
            target = b;
            return;
        }
        before += b->length;
    });
    if (target == nullptr) return false;
    const double local = s - before;
    for (const CLinePart* part = target->first; part != nullptr; part = part->next) {
        CContourWalker walker;
        walker.Start(*part, doc, 3);
        while (walker.NextCrossing() != 0) {
            PostBlock* block = walker.CurrentBlock();
            if (block == nullptr || !block->IsSolved()) continue;
            while (walker.NextPiece() != 0) {
                const WalkPiece& piece = walker.Piece();
                // Both ends measured along the part, so that no distance
                // falls between the pieces of an arc.
                const double dA = target->LengthTo(part, piece.from.p);
                const double dB = target->LengthTo(part, piece.to.p);
                // A gap before this piece: the distance lies outside the
                // solved blocks.
                if (local < dA - kPieceEndSlack) return false;
                // The piece ends before the distance, so a later piece or part must hold it.
                if (dB < local) continue;
                FieldPoint a, b;
                walker.EvaluateEnds(a, b);
                // The node is written only once the piece is found; on false the caller's node is
                // unchanged.
                node.point = InterpolatePointRecord(a, b, dA, dB, local);
                node.branch = target;
                node.part = part;
                node.block = block;
                node.kind = kRowInserted;
                return true;
            }
        }
    }
    return false;
}

double DistanceAlongContour(const CContour& contour, const TableNode& node) {
    double before = 0.0;
    bool found = false;
    contour.ForEachBranch([&](const CBranch* b) {
        if (found) return;
        // Branches are matched by address, so the row must come from this same contour.
        if (b == node.branch) {
            found = true;
            return;
        }
        before += b->length;
    });
    if (node.branch == nullptr) return 0.0;
    return before + node.branch->LengthTo(node.part, FloatPoint{node.point.x, node.point.y});
}

// ---------------------------------------------------------------------------
// Columns

int ColumnReorder::Map(int position) const {
    // 0 is also the id of the x column, so the answer alone does not show that the position was
    // outside.
    if (position < 0 || position >= Count()) return 0;
    return m_order[static_cast<std::size_t>(position)];
}

int ColumnReorder::IndexOf(int id) const {
    for (int p = 0; p < Count(); ++p)
        if (Map(p) == id) return p;
    return -1;
}

// Bits stand for column ids, not display positions: code 2 has id 7 and sets 0x80. Reordering the
// columns therefore leaves the mask unchanged.
std::uint32_t DefaultColumnMask(const IResultFamily& family, const ColumnReorder& order,
                                const CContour& contour) {
    const bool hasBranch = contour.BranchCount() > 0;
    std::uint32_t mask = 0;
    for (int p = 0; p < order.Count() && p < 32; ++p) {
        const int id = order.Map(p);
        // The mask has 32 bits, and shifting by a negative amount or by 32 and more is undefined.
        if (id < 0 || id >= 32) continue;
        bool shown;
        if (id < 5) {
            shown = id < 2 || hasBranch;
        } else {
            const int code = id - 5;
            // A null block asks about the document as a whole instead of one block.
            shown = !family.IsUnavailable(code, nullptr);
            if (code >= family.DirectionalFirst()) shown = shown && hasBranch;
        }
        if (shown) mask |= 1u << id;
    }
    return mask;
}

std::string FormatColumnTitle(const IResultFamily& family, int id, std::uint32_t flags) {
    const ShowDoc& doc = family.Document();
    std::string name, symbol, unit;
    if (id >= 0 && id < 5) {
        name = GetTextLine(LoadResString(kIdsCoordinateNames), id);
        symbol =
            SubstituteAxisNamesCopy(GetTextLine(LoadResString(kIdsCoordinateSymbols), id), doc);
        unit = SubstituteAxisNamesCopy(GetTextLine(LoadResString(kIdsCoordinateUnits), id), doc);
        // In polar display the second coordinate is an angle, so its unit replaces the length unit
        // taken from the resource line.
        if (id == 1 && doc.GetCoordinatesMode() == 1) unit = LoadResString(kIdsDegrees);
    } else if (id >= 5) {
        name = family.QuantityName(id - 5);
        symbol = family.QuantitySymbol(id - 5);
        unit = family.QuantityUnit(id - 5);
    }
    std::string text;
    if (flags & TableFlag::kTitleName) text += name;
    if (flags & TableFlag::kTitleSymbol) {
        if (!text.empty()) text += ' ';
        text += symbol;
    }
    if (flags & TableFlag::kTitleUnit) {
        // Leading blanks are cut so that they do not land inside the parentheses; a unit of blanks
        // alone adds no parentheses. Symbol "T" and unit " K" give "T (K)".
        const std::size_t start = unit.find_first_not_of(' ');
        unit = start == std::string::npos ? std::string() : unit.substr(start);
        if (!unit.empty()) {
            if (!text.empty()) text += ' ';
            text += "(" + unit + ")";
        }
    }
    return text;
}

std::vector<float> BuildRowValues(IResultFamily& family, const TableNode& node) {
    ShowDoc& doc = family.Document();
    // Every column starts at 0, which is what l, the normal and the directional codes keep for a
    // row without a part.
    std::vector<float> values(static_cast<std::size_t>(5 + family.CodeCount()), 0.0f);
    const FieldPoint& p = node.point;
    if (doc.GetCoordinatesMode() == 1) {
        // The point (3, 4) gives radius 5 and an angle of about 53.13 degrees; atan2 keeps angles
        // between -180 and 180.
        values[0] = static_cast<float>(std::hypot(double(p.x), double(p.y)));
        values[1] =
            static_cast<float>(std::atan2(double(p.y), double(p.x)) * 180.0 / std::numbers::pi);
    } else {
        values[0] = p.x;
        values[1] = p.y;
    }
    FloatPoint normal{0.0f, 0.0f};
    if (node.part != nullptr && node.branch != nullptr) {
        const FloatPoint at{p.x, p.y};
        values[2] = static_cast<float>(node.branch->LengthTo(node.part, at));
        normal = node.part->NormalAt(at);
        values[3] = normal.x;
        values[4] = normal.y;
    }
    // Done before the family is asked for any value. The previous current block is not restored
    // here.
    if (node.block != nullptr) doc.SetCurrentBlock(node.block);
    // LocalValues fills this fixed array, so a family's local count must not exceed
    // kMaxFamilyCodes.
    float local[kMaxFamilyCodes] = {};
    family.LocalValues(p, local);
    for (int c = 0; c < family.LocalCount(); ++c)
        values[static_cast<std::size_t>(5 + c)] = local[c];
    // Directional values need the contour's normal at the point, hence the condition on the part.
    if (node.part != nullptr) {
        for (int c = family.DirectionalFirst(); c < family.CodeCount(); ++c)
            values[static_cast<std::size_t>(5 + c)] =
                static_cast<float>(family.Evaluate(c, p, normal));
    }
    return values;
}

// ---------------------------------------------------------------------------
// Texts

std::string TableCellText(double value) { return NumberToFixedText(value, -13, -6); }

std::string TableFileCellText(double value) { return NumberToFixedText(value, 16, -6); }

std::string TableShownCellText(double value) { return NumberToFixedText(value, -13, 6); }

std::string TableClipboardText(const TableTextContent& content, char separator, bool withTitles) {
    std::string text;
    bool firstLine = true;
    // The break goes before each line except the first, so the text never ends with one. The cell
    // formatter is a parameter because titles are strings and row values are floats.
    const auto line = [&](const auto& cells, auto cellText) {
        if (!firstLine) text += "\r\n";
        firstLine = false;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) text += separator;
            text += cellText(cells[i]);
        }
    };
    if (withTitles) line(content.titles, [](const std::string& t) { return t; });
    for (const auto& row : content.rows) line(row, [](float v) { return TableCellText(v); });
    return text;
}

std::string TableFileText(const TableTextContent& content) {
    std::string text;
    for (std::size_t i = 0; i < content.titles.size(); ++i) {
        if (i > 0) text += ' ';
        // Padding fills short titles up to 16 bytes but does not cut longer ones, which push their
        // column wider. Beyond 299 bytes snprintf cuts the title to fit the buffer.
        char cell[300];
        std::snprintf(cell, sizeof cell, "%*s", 16, content.titles[i].c_str());
        text += cell;
    }
    for (const auto& row : content.rows) {
        text += "\r\n";
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) text += ' ';
            text += TableFileCellText(row[i]);
        }
    }
    return text;
}

}  // namespace ShowSpace
