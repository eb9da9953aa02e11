#pragma once
// The pictures of TGD's trees and the label tree's own texts, answered by
// TGD's resource module (tgd_resources.cpp).

#include <memory>

class CImageList;
namespace Resources {
struct PictureStrip;
}

// The label trees' pictures: 0 a group, 2-4 a block label, 5-7 an edge
// label, 8-10 a vertex label (defined, defined nowhere, empty), 11 a
// compound contour, 12 the problem's properties, 13 + type a circuit
// element (resistor, capacitor, inductor, voltage source, current source,
// field-model block, other).
inline constexpr unsigned kTgdBitmapLabelTree = 133;
// The quantity and property trees' pictures: groups 2, 10-14 and 17, a
// scalar 4, a vector 6, an integral 7, X and Y components 8 and 9, a phase 19.
inline constexpr unsigned kTgdBitmapQuantities = 131;
// The serial view's steps tree and the variations lists: 0 the base problem
// (step 0), 1-4 what a step or variation changes (block, edge or vertex
// labels, a mixture of them), 5 a step, 6 the problem or no label, 7 + kind
// a circuit element (resistor, capacitor, inductor, voltage source, current
// source).
inline constexpr unsigned kTgdBitmapSteps = 132;
inline constexpr int kTgdStepImageCount = 12;

// The strip of `id`, null for another id.
const Resources::PictureStrip* TgdTreePictures(unsigned id);
// An image list of the 16-pixel pictures of bitmap `bitmapId` (one of the
// three above), RGB(128, 0, 128) transparent; null when the module has none.
std::unique_ptr<CImageList> MakeTgdTreeImages(unsigned bitmapId);
// The text of `id`, null for another id.
const char* TgdLabelTreeString(unsigned id);
