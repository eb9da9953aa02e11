/*
 * Grades a block label name against the model's labels and up to two data documents, giving a code
 * from 0 to 5 that BlockCheckText turns into a message. Presence is settled first, and the label's
 * values are decoded only when the name is found on both sides. A separate reader takes the label
 * name out of a dropped byte payload.
 */
#include "circuit/block_label_check.h"

#include <algorithm>
#include <cstring>

#include "base/file_header.h"
#include "data/data_doc.h"
#include "data/data_file.h"
#include "data/labels_ac.h"
#include "data/labels_magnetic.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"
#include "platform/resources.h"

namespace {

// Code 4, 5 or 0 from a label's two-component value and item 50.
int CheckValues(const CDataDoc& doc, const DataEditor::Item& label) {
    const int kind = doc.GetProblemKind();
    try {
        if (kind == 1 || kind == 7) {
            MSAreaBody body;
            body.Decode(label);
            // Code 4 needs all three fields zero, and it wins over 5: reluctivities 0 and 2 with
            // conductivity 0 give 5, not 4.
            if (body.nonlinear == 0 && body.reluctivity1 == 0 && body.reluctivity2 == 0) return 4;
            if (body.conductivity == 0) return 5;
        } else if (kind == 6) {
            HEAreaBody body;
            body.Decode(label);
            if (body.reluctivityX == 0 && body.reluctivityY == 0) return 4;
            if (body.conductivity == 0) return 5;
        }
    } catch (const CException&) {
        // A record that fails to decode gets the same code as one with no reluctivity.
        return 4;
    }
    // Problem kinds other than 1, 6 and 7 arrive here without their values being decoded.
    return 0;
}

const DataEditor::Item* FindAreaLabel(CDataDoc* doc, const std::string& name) {
    if (doc == nullptr) return nullptr;
    const DataEditor::ItemList* list = doc->GetLabelList(CDataDoc::kAreaList);
    return list != nullptr ? list->FindByName(name) : nullptr;
}

}  // namespace

int CheckBlockLabel(const BlockLabelSources& sources, const std::string& name) {
    // A null label list counts as containing the name, so codes 1 and 2 cannot occur then.
    const bool inModel = sources.modelLabels == nullptr ||
                         std::find(sources.modelLabels->begin(), sources.modelLabels->end(),
                                   name) != sources.modelLabels->end();
    // The first document holding the name decides; data2 is not consulted even if the label in
    // data1 gets 4 or 5.
    for (CDataDoc* doc : {sources.data1, sources.data2}) {
        if (const DataEditor::Item* label = FindAreaLabel(doc, name))
            return inModel ? CheckValues(*doc, *label) : 2;
    }
    return inModel ? 3 : 1;
}

std::string BlockCheckText(int code) {
    switch (code) {
        case 1:
            return LoadResString(5115);
        case 2:
            return LoadResString(5116);
        case 3:
            return LoadResString(5117);
        case 4:
        case 5:
            return LoadResString(5118);
        default:
            return {};
    }
}

std::optional<std::string> ReadDroppedLabelName(std::span<const std::uint8_t> payload) {
    try {
        CMemFile file;
        file.Attach(std::vector<std::uint8_t>(payload.begin(), payload.end()));
        std::uint8_t index[4];
        ReadFileExact4(file, index);
        // The label record follows these four bytes; a nonzero one rejects the payload before the
        // record is parsed.
        if (index[0] != 0 || index[1] != 0 || index[2] != 0 || index[3] != 0) return std::nullopt;
        DataEditor::ItemList list(CDataDoc::kAreaList);
        return ReadLabelRecord(list, file).name;
    } catch (const CException&) {
        return std::nullopt;
    }
}
