#pragma once
// Local-value codes of the AC family: one code names a quantity q (the
// catalogue code) and a phasor part p (0 the instantaneous value at the
// document's phase, 1 the RMS value of a phasor or the time mean of a
// product, 2 the amplitude of a phasor or the peak of a product).
//
//   q below 19, not a vector component:  code = 3q + p
//   a vector component (x: d = 0, y: d = 1): code = 3q + 2(p - d), so the
//       six codes from 3q of the x component read x0, y0, x1, y1, x2, y2
//   q 19 and 20 (material values, one part): code = q + 38 (57, 58)
//   q 21 to 28 (measured against a direction): code = 59 + 3(q - 21) + p
//
// Codes 0-58 are the floats of the local-value record; 59-82 need a
// direction. Problem kind 6 is AC magnetics, 8 AC current flow.

namespace ShowSpaceEddy {

inline constexpr int kLocalValueCount = 59;   // codes of the record
inline constexpr int kDirectionalCodes = 24;  // codes 59-82
inline constexpr int kAllLocalCodes = kLocalValueCount + kDirectionalCodes;

// 0 for an x component, 1 for a y component, -1 for any other quantity
// (kind 6: x 3, 6, 14, 17 and y 4, 7, 15, 18; kind 8: x 3, 6, 9, 12, 15 and
// y 4, 7, 10, 13, 16; any other kind has no components).
int VectorComponentIndex(int q, int problemKind);

struct QuantityPart {
    int q = 0;
    int p = 0;
    friend bool operator==(const QuantityPart&, const QuantityPart&) = default;
};

// The quantity and part of a code 0-82. A negative code gives (-1, 0).
QuantityPart SplitLocalValueCode(int code, int problemKind);
// The code of a quantity 0-28 and part 0-2 (q 19 and 20 take part 0); -1 for
// a quantity outside 0-28 or a part outside 0-2.
int MakeLocalValueCode(int q, int p, int problemKind);

// Kinds of quantity, for choosing how parts are formed.
enum class QuantityShape {
    None,              // not a quantity of the kind
    Phasor,            // a complex scalar: instantaneous, RMS, amplitude
    Vector,            // magnitude of a complex vector
    Component,         // a component of a complex vector
    Product,           // product of two phasors: instantaneous, mean, peak
    ProductVector,     // magnitude of a product vector
    ProductComponent,  // a component of a product vector
    Material,          // one real value
    Directional,       // normal or tangential component along a direction
};
QuantityShape ShapeOf(int q, int problemKind);

}  // namespace ShowSpaceEddy
