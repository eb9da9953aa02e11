// Gallery pages of the label sheets of stress analysis: an orthotropic
// block in polar components with thermal expansion, a body force and
// allowable stresses (all three pages), an edge fixed in x with a linear
// displacement in millimetres and a surface force, and a vertex fixed in y
// with a spring in x and a force.

#include <string>

#include "data/label_body.h"
#include "data/labels_stress.h"
#include "data/views/label_pages_stress.h"
#include "gallery/gallery_pages.h"

namespace {

DataEditor::Item Label(int list, const char* name) {
    DataEditor::Item label;
    label.list = list;
    label.name = name;
    return label;
}

}  // namespace

void SaveStressLabelPages(const SaveWindowPicture& save) {
    {
        StressAreaBody block;
        block.frame = 1;
        block.elasticity = ElasticityData{1.4e11f, 9.0e9f, 9.0e9f, 0.3f, 0.02f, 0.3f, 5.0e9f};
        block.thermalStrain.Expansion() = {-1.0e-6f, 3.0e-5f, 3.0e-5f};
        block.thermalStrain.SubItem(0).SetFormulaText("80*(1-r/0.05)");
        block.bodyForce.SubItem(1).SetValue(-7.85e4f);
        block.limits.value = {1.5e9f, 5.0e7f, 7.0e7f, 1.2e9f, 2.0e8f, 7.0e7f};
        CAreaSAProps sheet(block, Label(0, "Laminate"), 1);
        if (sheet.Create()) {
            save(sheet, "label-stress-area");
            if (sheet.SetActivePage(1)) save(sheet, "label-stress-area-loads");
            if (sheet.SetActivePage(2)) save(sheet, "label-stress-area-limits");
        }
        sheet.DestroyWindow();
    }
    {
        SAEdgeBody edge;
        edge.fixedX = 1;
        edge.displacementX = {0.0005f, 0.001f, 0.0f};
        edge.pressure.SetValue(2.0e6f);
        edge.force.SubItem(1).SetFormulaText("1e5*x");
        CEdgeSAProps sheet(edge, Label(1, "Clamp"), 0, 1);
        if (sheet.Create()) save(sheet, "label-stress-edge");
        sheet.DestroyWindow();
    }
    {
        SANodeBody node;
        node.constrainedY = 1;
        node.displacementY = -0.002f;
        node.springKX = 5.0e6f;
        node.springDX = 0.001f;
        node.force.SubItem(0).SetValue(1500.0f);
        CNodeSAProps sheet(node, Label(2, "Bolt"), 0, 1);
        if (sheet.Create()) save(sheet, "label-stress-vertex");
        sheet.DestroyWindow();
    }
}
