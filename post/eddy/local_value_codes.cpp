/*
 * Converts between a flat value code and a quantity q with its part p, and classifies q by shape.
 * VectorComponentIndex tells both conversions which quantities are stored as x, y pairs, so they
 * stay inverse to each other only while both rely on it. ShapeOf keeps its own tables, which must
 * name the same components. The functions share no state.
 */
#include "post/eddy/local_value_codes.h"

namespace ShowSpaceEddy {

int VectorComponentIndex(int q, int problemKind) {
    if (problemKind == 6) {
        if (q == 3 || q == 6 || q == 14 || q == 17) return 0;
        if (q == 4 || q == 7 || q == 15 || q == 18) return 1;
        return -1;
    }
    if (problemKind == 8) {
        if (q == 3 || q == 6 || q == 9 || q == 12 || q == 15) return 0;
        if (q == 4 || q == 7 || q == 10 || q == 13 || q == 16) return 1;
    }
    return -1;
}

QuantityPart SplitLocalValueCode(int code, int problemKind) {
    if (code < 0) return {-1, 0};
    if (code < 57) {
        int q = code / 3;
        int p = code % 3;
        const int d = VectorComponentIndex(q, problemKind);
        if (d != -1) {
            const int a = p + 3 * d;
            // A component pair shares six codes, x and y alternating within each part. Code 12 in
            // kind 6 starts as q 4, p 0, d 1, so a is 3, which gives part 1 of q 4.
            p = a / 2;
            q = q - d + (a % 2);
        }
        return {q, p};
    }
    // Codes 57 and 58 are quantities 19 and 20, which have no parts.
    if (code < 59) return {code - 38, 0};
    return {21 + (code - 59) / 3, (code - 59) % 3};
}

int MakeLocalValueCode(int q, int p, int problemKind) {
    if (q < 0 || q > 28 || p < 0 || p > 2) return -1;
    if (q == 19 || q == 20) return q + 38;
    if (q >= 21) return 59 + 3 * (q - 21) + p;
    const int d = VectorComponentIndex(q, problemKind);
    // Inverse of the unpacking above: q 4, part 1 in kind 6 gives 9 + 1 + 2 = 12.
    if (d != -1) return 3 * (q - d) + d + 2 * p;
    return 3 * q + p;
}

QuantityShape ShapeOf(int q, int problemKind) {
    // Material and directional quantities are tested before the kind, so they have the same shape
    // in every kind.
    if (q == 19 || q == 20) return QuantityShape::Material;
    if (q >= 21 && q <= 28) return QuantityShape::Directional;
    if (problemKind == 6) {
        switch (q) {
            case 0:
            case 1:
            case 8:
            case 9:
            case 10:
                return QuantityShape::Phasor;
            case 2:
            case 5:
                return QuantityShape::Vector;
            case 3:
            case 4:
            case 6:
            case 7:
                return QuantityShape::Component;
            case 11:
            case 12:
                return QuantityShape::Product;
            case 13:
            case 16:
                return QuantityShape::ProductVector;
            case 14:
            case 15:
            case 17:
            case 18:
                return QuantityShape::ProductComponent;
            default:
                return QuantityShape::None;
        }
    }
    if (problemKind == 8) {
        switch (q) {
            case 0:
                return QuantityShape::Phasor;
            case 2:
            case 5:
            case 8:
            case 11:
            case 14:
                return QuantityShape::Vector;
            case 3:
            case 4:
            case 6:
            case 7:
            case 9:
            case 10:
            case 12:
            case 13:
            case 15:
            case 16:
                return QuantityShape::Component;
            case 1:
            case 17:
            case 18:
                return QuantityShape::Product;
            default:
                return QuantityShape::None;
        }
    }
    return QuantityShape::None;
}

}  // namespace ShowSpaceEddy
