// Gallery pages of the label sheets of AC magnetics and AC conduction: a
// conducting copper coil of an axisymmetric problem coupled to a circuit
// (its source set by the circuit), a plane copper bar driven by a voltage
// across the depth, an edge with a linear potential and a
// phase, a vertex with a line current, and the AC conduction block, edge and
// vertex of a wet-soil model.

#include <string>

#include "data/label_body.h"
#include "data/labels_ac.h"
#include "data/views/label_pages_ac.h"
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

void SaveAcLabelPages(const SaveWindowPicture& save) {
    {
        HEAreaBody coil;
        coil.reluctivityX = coil.reluctivityY = kAcInvMu0;  // relative permeability 1
        coil.conductivity = 5.8e7f;
        coil.totalCurrent = 1;
        coil.serial = 1;
        coil.source.Amplitude().SetValue(1200.0f);
        coil.source.Phase().SetValue(-30.0f);
        CAreaHEProps sheet(coil, Label(0, "Coil"), 1, false);
        SaveSheet(save, sheet, "label-ac-area");
    }
    {
        HEAreaBody coil;
        coil.reluctivityX = coil.reluctivityY = kAcInvMu0;
        coil.conductivity = 5.8e7f;
        CAreaHEProps sheet(coil, Label(0, "Winding"), 0, true);
        SaveSheet(save, sheet, "label-ac-area-circuit");
    }
    {
        // A plane copper bar driven by a voltage across the problem's depth.
        HEAreaBody bar;
        bar.reluctivityX = bar.reluctivityY = kAcInvMu0;
        bar.conductivity = 5.8e7f;
        bar.source.Amplitude().SetValue(0.5f);
        CAreaHEProps sheet(bar, Label(0, "Copper"), 0, false);
        SaveSheet(save, sheet, "label-ac-area-voltage");
    }
    {
        HEEdgeBody edge;
        edge.kind = HEEdgeBody::dirichlet;
        edge.dirichletValue.SetLinear(0.0f, 0.0f, 2e-3f);
        edge.dirichletValue.Phase().SetValue(90.0f);
        CEdgeHEProps sheet(edge, Label(1, "Shield"), 0, 1.0, CEdgeHEPropsGeneral::kTemplateHE);
        SaveSheet(save, sheet, "label-ac-edge");
    }
    {
        HENodeBody node;
        node.kind = HENodeBody::loading;
        node.loadingValue.SubItem(0).SetValue(150.0f);
        node.loadingValue.SubItem(1).SetValue(-120.0f);
        CNodeHEProps sheet(node, Label(2, "Busbar"), 0, CNodeHEPropsGeneral::kTemplateHE);
        SaveSheet(save, sheet, "label-ac-vertex");
    }
    {
        ECAreaBody soil;
        soil.frame = 1;
        soil.permittivityX = 80.0f * kAcEps0;
        soil.permittivityY = 40.0f * kAcEps0;
        soil.conductivityX = 0.02f;
        soil.conductivityY = 0.01f;
        CAreaECProps sheet(soil, Label(0, "Wet soil"), 0);
        SaveSheet(save, sheet, "label-ac-conduction-area");
    }
    {
        HEEdgeBody edge;
        edge.kind = HEEdgeBody::neumann;
        edge.neumannValue.SubItem(0).SetValue(25.0f);
        edge.neumannValue.SubItem(1).SetFormulaText("10*x");
        CEdgeHEProps sheet(edge, Label(1, "Electrode"), -1, 1.0, CEdgeHEPropsGeneral::kTemplateEC);
        SaveSheet(save, sheet, "label-ac-conduction-edge");
    }
    {
        HENodeBody node;
        node.kind = HENodeBody::dirichlet;
        node.dirichletValue.SubItem(0).SetValue(230.0f);
        node.dirichletValue.SubItem(1).SetValue(0.0f);
        CNodeHEProps sheet(node, Label(2, "Terminal"), -1, CNodeHEPropsGeneral::kTemplateEC);
        SaveSheet(save, sheet, "label-ac-conduction-vertex");
    }
}
