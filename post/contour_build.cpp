// Building and rescaling the user's contour: new branches, new line parts,
// straight and circular pieces from their end points and sweep angle.

#include <cmath>

#include "post/contour.h"

namespace ShowSpace {

CLinePart* CBranch::NewLinePart() {
    CLinePart* part = contour->AllocatePart();
    CLinePart* last = GetLastPart();
    if (last == nullptr) {
        first = part;
    } else {
        last->next = part;
        part->prev = last;
    }
    return part;
}

CBranch* CContour::AddBranch() {
    CBranch* b = m_branches.New();
    b->contour = this;
    if (m_head == nullptr) {
        m_head = b;
        b->prev = b;
        b->next = b;
    } else {
        CBranch* last = m_head->prev;
        last->next = b;
        b->prev = last;
        b->next = m_head;
        m_head->prev = b;
    }
    ++m_branchCount;
    m_current = b;
    return b;
}

CLinePart* CBranch::AddLinePart(float x1, float y1, int startKind, void* startRef, float x2,
                                float y2, int endKind, void* endRef, double sweep) {
    CLinePart* part = NewLinePart();
    part->start = FloatPoint{x1, y1};
    part->end = FloatPoint{x2, y2};
    part->startKind = startKind;
    part->startRef = startRef;
    part->endKind = endKind;
    part->endRef = endRef;
    if (sweep != 0.0) {
        const bool clockwise = sweep < 0.0;
        if (clockwise) part->flags |= CLinePart::kClockwise;
        // The centre sees the chord under the sweep angle: from the chord's
        // first point it lies half the chord along it and half the chord times
        // cot(|sweep| / 2) to its left.
        const double c = std::tan(1.5707963267948966 - std::fabs(sweep) / 2);
        const FloatPoint from = clockwise ? part->end : part->start;
        const FloatPoint to = clockwise ? part->start : part->end;
        const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
        const double ox = (dx - c * dy) / 2, oy = (dy + c * dx) / 2;
        part->centre = FloatPoint{float(from.x + ox), float(from.y + oy)};
        part->radius = float(std::hypot(ox, oy));
    }
    part->flags |= CLinePart::kMadeByUser | CLinePart::kFree;
    if (first != nullptr && (first != part || part->radius != 0.0f) &&
        PointsEqual(part->end, first->start)) {
        flags |= kClosed;
        if (contour != nullptr) contour->m_flags |= CContour::kHasClosedBranch;
    }
    return part;
}

void CContour::Scale(double f) {
    if (m_branchCount == 0) return;
    m_totalLength *= f;
    m_totalArea *= f * f;
    const auto scale = [f](FloatPoint& p) {
        p.x = float(p.x * f);
        p.y = float(p.y * f);
    };
    ForEachBranch([&](CBranch* b) {
        b->length *= f;
        b->area *= f * f;
        for (CLinePart* p = b->first; p != nullptr; p = p->next) {
            scale(p->start);
            scale(p->end);
            scale(p->centre);
            p->radius = float(p->radius * f);
        }
    });
}

}  // namespace ShowSpace
