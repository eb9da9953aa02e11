#pragma once
// The check of a circuit block's area label against the problem that uses
// the circuit, and the reader of a label dropped on a circuit.
//
// The check answers
//   1  the label is in neither the model (when the model is looked at) nor
//      the data documents;
//   2  not in the model, but in a data document;
//   3  in the model (or the model is not looked at), in neither data
//      document;
//   4  its two-component value (items 0 and 1 of the area body) is 0 in
//      both components and not a curve;
//   5  its value of item 50 is 0;
//   0  in order.
// The first of the two data documents that holds the name decides; a
// magnetostatic or transient magnetic document (kinds 1, 7) reads the label
// as its magnetostatic area body, an AC magnetic one (kind 6) as its AC
// magnetic area body; other kinds' values are not looked at. A body that
// does not decode counts as code 4 (no usable value).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CDataDoc;

struct BlockLabelSources {
    // The model's area label names; null when the model is not looked at.
    const std::vector<std::string>* modelLabels = nullptr;
    CDataDoc* data1 = nullptr;
    CDataDoc* data2 = nullptr;
};

int CheckBlockLabel(const BlockLabelSources& sources, const std::string& name);

// Resource text of a check code: 5115 for 1, 5116 for 2, 5117 for 3, 5118
// for 4 and 5; empty for others.
std::string BlockCheckText(int code);

// The label name of a dropped data payload in the data documents' clipboard
// layout (int32 list index, the label record): only area labels (index 0)
// whose record reads whole give a name; anything else gives none.
std::optional<std::string> ReadDroppedLabelName(std::span<const std::uint8_t> payload);
