// The check of a circuit block's area label: where the label is found
// (model, data documents), which document decides, and the values that
// make a block unable to carry the circuit's current.

#include "circuit/block_label_check.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/data_docs.h"
#include "data/labels_ac.h"
#include "data/labels_magnetic.h"
#include "platform/resources.h"

namespace block_label_check_test {

// Builds small data documents in memory, gives them labels with chosen material values, and checks
// the code that the label check returns for a block's label. The helpers encode a body to bytes
// and put it in label list 0, so the check has to decode it again. One table then varies the
// label, the two documents and whether the model's label list is passed. A second test ties the
// codes to their message texts.
std::unique_ptr<CDataDoc> DataDoc(int kind) {
    std::unique_ptr<CDataDoc> doc = CreateDataDocument(kind, true);
    // The returned unique_ptr owns the document, so the document must not also delete itself.
    doc->m_bAutoDelete = false;
    return doc;
}

void AddMagnetic(CDataDoc& doc, const std::string& name, float reluctivity, float conductivity,
                 bool curve = false) {
    MSAreaBody body;
    body.reluctivity1 = reluctivity;
    body.reluctivity2 = reluctivity;
    body.conductivity = conductivity;
    // The flag alone separates "Curve" from "Empty" below: both have reluctivity 0, yet the
    // expected codes are 0 and 4.
    body.nonlinear = curve ? 1 : 0;
    LabelBody bytes;
    body.Encode(bytes);
    doc.GetLabelList(0)->Add(name, std::move(bytes));
}

void AddAC(CDataDoc& doc, const std::string& name, float reluctivity, float conductivity) {
    HEAreaBody body;
    body.reluctivityX = reluctivity;
    body.reluctivityY = reluctivity;
    body.conductivity = conductivity;
    LabelBody bytes;
    body.Encode(bytes);
    doc.GetLabelList(0)->Add(name, std::move(bytes));
}

TEST(BlockLabelCheck, WhereTheLabelIsAndWhatItHolds) {
    auto magnetic = DataDoc(1);
    AddMagnetic(*magnetic, "Copper", 795774.7f, 5.8e7f);
    AddMagnetic(*magnetic, "Orphan", 795774.7f, 5.8e7f);
    AddMagnetic(*magnetic, "Insulator", 795774.7f, 0.0f);
    AddMagnetic(*magnetic, "Empty", 0.0f, 5.8e7f);
    AddMagnetic(*magnetic, "Curve", 0.0f, 5.8e7f, true);
    // Three bytes are no readable body; the label is found but counts as having no permeability,
    // code 4.
    const std::uint8_t junk[] = {1, 2, 3};
    magnetic->GetLabelList(0)->Add("Broken", junk, sizeof junk);
    auto electrostatic = DataDoc(0);
    // This label has no body at all. When its document comes first the result is 0, so the AC
    // label of the same name, which would give 4, is not consulted.
    electrostatic->GetLabelList(0)->Add("Shared", nullptr, 0);
    auto ac = DataDoc(6);
    AddAC(*ac, "Coil", 795774.7f, 5.8e7f);
    // Both values are zero and the expected code is 4, not 5: permeability is judged before
    // conductivity.
    AddAC(*ac, "Shared", 0.0f, 0.0f);
    AddAC(*ac, "DeadCoil", 795774.7f, 0.0f);
    // "Orphan" and "Ghost" are left out on purpose; they are the names the model does not know.
    const std::vector<std::string> model = {"Copper", "Air",  "Insulator", "Empty",   "Curve",
                                            "Broken", "Coil", "Shared",    "DeadCoil"};
    struct Row {
        const char* name;
        std::string label;
        bool lookAtModel;
        CDataDoc* first;
        CDataDoc* second;
        int code;
    } rows[] = {
        {"in order", "Copper", true, magnetic.get(), ac.get(), 0},
        {"nowhere", "Ghost", true, magnetic.get(), ac.get(), 1},
        {"nowhere, model not looked at", "Ghost", false, magnetic.get(), ac.get(), 3},
        {"data only", "Orphan", true, magnetic.get(), ac.get(), 2},
        {"data only, model not looked at", "Orphan", false, magnetic.get(), ac.get(), 0},
        {"model only", "Air", true, magnetic.get(), ac.get(), 3},
        {"no conductivity", "Insulator", true, magnetic.get(), ac.get(), 5},
        {"no permeability", "Empty", true, magnetic.get(), ac.get(), 4},
        {"a curve is a value", "Curve", true, magnetic.get(), ac.get(), 0},
        {"a body that does not read", "Broken", true, magnetic.get(), ac.get(), 4},
        {"the second document, AC", "Coil", true, magnetic.get(), ac.get(), 0},
        {"AC without conductivity", "DeadCoil", true, magnetic.get(), ac.get(), 5},
        {"the first holder decides", "Shared", true, electrostatic.get(), ac.get(), 0},
        {"the AC holder decides", "Shared", true, nullptr, ac.get(), 4},
        {"no data documents", "Copper", true, nullptr, nullptr, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BlockLabelSources sources;
        // A null list means the model is not consulted, which turns "Ghost" from 1 into 3 and
        // "Orphan" from 2 into 0.
        sources.modelLabels = row.lookAtModel ? &model : nullptr;
        sources.data1 = row.first;
        sources.data2 = row.second;
        EXPECT_EQ(CheckBlockLabel(sources, row.label), row.code);
    }
}

TEST(BlockLabelCheck, EachReasonHasItsText) {
    // Indexed by code. Codes 4 and 5 share one text; 0 and the out-of-range 6 have none.
    const unsigned ids[] = {0, 5115, 5116, 5117, 5118, 5118, 0};
    for (int code = 0; code <= 6; ++code) {
        SCOPED_TRACE(code);
        const unsigned id = ids[code];
        EXPECT_EQ(BlockCheckText(code), id ? LoadResString(id) : std::string());
        // Without this, a missing resource would pass, as both sides above would be empty.
        if (id) EXPECT_FALSE(BlockCheckText(code).empty());
    }
}

}  // namespace block_label_check_test
