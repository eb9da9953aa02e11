/*
 * Chooses the record type that serves a label from its problem kind and list, and hands it back
 * behind the LabelRecord interface. CreateLabelRecord picks the family of three types, MakeOf
 * picks one of them by list, and DecodeLabel fills the new record from the label's body.
 * RegisterLabelKinds gives the data documents one decoder for each kind and list, and each of them
 * ends in DecodeLabel.
 */
#include "data/label_kinds.h"

#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "data/labels_magnetic.h"
#include "data/labels_stress.h"

// Forwards to the virtual Decode of the concrete record, so a body that throws leaves the record
// unchanged here too.
void LabelRecord::Decode(const DataEditor::Item& label) {
    Decode(label.body, LabelCodec::LabelWhere(label));
}

namespace {

// The record keeps the pointer `name` and not a copy of the text, so callers must pass a string
// that outlives every record and its clones, as the literals below do.
template <typename Body>
std::unique_ptr<LabelRecord> Make(const char* name) {
    return std::make_unique<LabelRecordOf<Body>>(name);
}

// The records of one family, by list: area, edge, vertex.
template <typename Area, typename Edge, typename Node>
std::unique_ptr<LabelRecord> MakeOf(int list, const char* area, const char* edge,
                                    const char* node) {
    switch (list) {
        case 0:
            return Make<Area>(area);
        case 1:
            return Make<Edge>(edge);
        case 2:
            return Make<Node>(node);
        default:
            return nullptr;
    }
}

}  // namespace

std::unique_ptr<LabelRecord> CreateLabelRecord(int problemKind, int list) {
    switch (problemKind) {
        case 0:
            return MakeOf<ESAreaBody, EdgeBody, NodeBody>(list, "ESAreaBody", "EdgeBody",
                                                          "NodeBody");
        case 1:
        case 7:
            return MakeOf<MSAreaBody, MSEdgeBody, NodeBody>(list, "MSAreaBody", "MSEdgeBody",
                                                            "NodeBody");
        case 2:
        case 3:
            return MakeOf<HTAreaBody, HTEdgeBody, NodeBody>(list, "HTAreaBody", "HTEdgeBody",
                                                            "NodeBody");
        case 4:
            return MakeOf<StressAreaBody, SAEdgeBody, SANodeBody>(list, "StressAreaBody",
                                                                  "SAEdgeBody", "SANodeBody");
        case 5:
            return MakeOf<CFAreaBody, EdgeBody, NodeBody>(list, "CFAreaBody", "EdgeBody",
                                                          "NodeBody");
        case 6:
            return MakeOf<HEAreaBody, HEEdgeBody, HENodeBody>(list, "HEAreaBody", "HEEdgeBody",
                                                              "HENodeBody");
        case 8:
            return MakeOf<ECAreaBody, HEEdgeBody, HENodeBody>(list, "ECAreaBody", "HEEdgeBody",
                                                              "HENodeBody");
        default:
            return nullptr;
    }
}

std::unique_ptr<LabelRecord> DecodeLabel(int problemKind, const DataEditor::Item& label) {
    std::unique_ptr<LabelRecord> record = CreateLabelRecord(problemKind, label.list);
    // An unknown kind or list gives null, which is returned without looking at the body.
    if (record) record->Decode(label);
    return record;
}

void RegisterLabelKinds() {
    for (int kind = 0; kind <= 8; ++kind)
        for (int list = 0; list <= 2; ++list)
            RegisterLabelDecoder(kind, list, [kind](const DataEditor::Item& label) {
                // Captures only `kind`, by value because the loop variable is gone when the
                // decoder runs; the list is taken from the label itself.
                return std::unique_ptr<LabelProperties>(DecodeLabel(kind, label));
            });
}
