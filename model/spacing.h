#pragma once
// Mesh spacing of the selection, labels and length units of a model.
//
// The document operations themselves are members of CModelDocImpl
// (model/model_doc.h, defined in model/spacing.cpp); this header holds
// what goes with them.
//
// Length units: the model keeps coordinates, radii and spacings in metres.
// A value shown to the user is the model value divided by the factor of the
// document's length unit (LengthUnitFactor, base/length_units.h), and a value
// the user enters is multiplied by it.
//
// Labels: label records hold a name of at most 16 characters. Every record
// that carries a label holds its running index in the label pool; -1 is no
// label. Each label keeps three usage bits (LabelUsedByArea,
// LabelUsedByEdge, LabelUsedByNode) telling which kinds of user-level
// records carry it; whenever the use of a label may have changed, the
// document sends a TypedLabel event with flag 2 to its label observers.

#include <cstdint>

namespace ModelOnlySpace {
struct maNode;
struct maArea;
}  // namespace ModelOnlySpace

namespace ModelSpace {

class CModelDocImpl;

// Label kinds of the label events and of select-by-label.
enum LabelKind : int32_t {
    kLabelKindAll = -1,
    kLabelKindArea = 0,
    kLabelKindEdge = 1,
    kLabelKindNode = 2,
};

// The flag of a label event that announces a change of use (the model's own
// announcements of a chosen label carry 1).
constexpr int32_t kLabelUseEventFlag = 2;

// Answers of CModelDocImpl::GetSelectionSpacing besides a spacing.
constexpr double kSpacingNoneSelected = -3.0;
constexpr double kSpacingMixed = -2.0;
constexpr double kSpacingDiffers = -1.0;

// Model length (metres) to display units and back, in the document's unit.
double ToDisplayLength(const CModelDocImpl& doc, double metres);
double ToModelLength(const CModelDocImpl& doc, double displayValue);

}  // namespace ModelSpace

// Saves for undo every top-level area around the vertex (the block that
// holds an isolated vertex) and answers the top-level area on the side of
// the last tip of its ring (for an isolated vertex that block); null when
// the vertex has no ring. The spacing command calls it before a user
// spacing changes.
ModelOnlySpace::maArea* SaveAreasAroundNode(ModelOnlySpace::maNode* vertex);
