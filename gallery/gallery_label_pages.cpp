// Gallery pages of the label sheets of electrostatics and current flow: an
// anisotropic dielectric block in polar components with a charge density
// formula, a new block label, an edge with a potential formula, a new edge
// label (the focus on its first box), a vertex
// with a point charge, and a current-flow block with anisotropic
// conductivities.

#include <string>

#include "data/label_body.h"
#include "data/labels_electro.h"
#include "data/views/label_pages_electro.h"
#include "gallery/gallery_pages.h"

namespace {

DataEditor::Item Label(int list, const char* name) {
    DataEditor::Item label;
    label.list = list;
    label.name = name;
    return label;
}

template <class Sheet>
void SaveSheet(const SaveWindowPicture& save, Sheet& sheet, const std::string& name) {
    if (sheet.Create()) save(sheet, name);
    sheet.DestroyWindow();
}

}  // namespace

void SaveLabelPages(const SaveWindowPicture& save) {
    {
        ESAreaBody block;
        block.frame = 1;
        block.permittivity1 = static_cast<float>(4.5 * kVacuumPermittivity);
        block.permittivity2 = static_cast<float>(2.25 * kVacuumPermittivity);
        block.chargeDensity.SetFormulaText("1e-6*exp(-r/0.01)");
        CAreaESProps sheet(block, Label(0, "Ceramic"), 0);
        SaveSheet(save, sheet, "label-es-area");
    }
    {
        // A new block label: it opens as vacuum.
        CAreaESProps sheet(ESAreaBody{}, Label(0, "Air"), 0);
        SaveSheet(save, sheet, "label-es-area-new");
    }
    {
        EdgeBody edge;
        edge.kind = EdgeBody::dirichlet;
        edge.potential.SetFormulaText("100*y/0.02");
        CEdgeESProps sheet(edge, Label(1, "Electrode"), 0, 1.0, CEdgeESPropsGeneral::kTemplateES);
        SaveSheet(save, sheet, "label-es-edge");
    }
    {
        // A new edge label: nothing checked yet, the focus on the first box.
        CEdgeESProps sheet(EdgeBody{}, Label(1, "Shield"), 0, 1.0,
                           CEdgeESPropsGeneral::kTemplateES);
        SaveSheet(save, sheet, "label-es-edge-new");
    }
    {
        NodeBody node;
        node.kind = NodeBody::loading;
        node.source.SetValue(2.5e-9f);
        CNodeESProps sheet(node, Label(2, "Tip"), 1, CNodeESPropsGeneral::kTemplateES);
        SaveSheet(save, sheet, "label-es-vertex");
    }
    {
        CFAreaBody block;
        block.resistivityX = 0.5f;
        block.resistivityY = 0.25f;
        CAreaCFProps sheet(block, Label(0, "Graphite"), 1);
        SaveSheet(save, sheet, "label-cf-area");
    }
    {
        EdgeBody edge;
        edge.kind = EdgeBody::neumann;
        edge.neumannValue.SetValue(150.0f);
        CEdgeESProps sheet(edge, Label(1, "Contact"), 0, 1.0, CEdgeESPropsGeneral::kTemplateCF);
        SaveSheet(save, sheet, "label-cf-edge");
    }
}
