// Gallery pages of the label sheets of magnetostatics: a transient copper
// coil driven by its total current, a nonlinear magnet steel block with a
// coercive force (axisymmetric, so option C shows), an edge with a potential
// formula and a vertex with a line current.

#include <string>

#include "data/data_doc.h"
#include "data/label_body.h"
#include "data/labels_magnetic.h"
#include "data/views/label_pages_magnetic.h"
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

ProblemSummary Summary(int type, int coordinateClass) {
    ProblemSummary summary;
    summary.Init(type);
    summary.coordinateClass = coordinateClass;
    return summary;
}

}  // namespace

void SaveMagneticLabelPages(const SaveWindowPicture& save) {
    {
        MSAreaBody coil;
        coil.reluctivity1 = coil.reluctivity2 = static_cast<float>(1.0 / kSheetMu0);
        coil.conductivity = 5.8e7f;
        coil.totalCurrent = 1;
        coil.serial = 1;
        coil.source.SetValue(250.0f);
        CAreaMSProps sheet(coil, coil.curve, Label(0, "Copper coil"), Summary(7, 0));
        SaveSheet(save, sheet, "label-magnetic-area");
    }
    {
        MSAreaBody magnet;
        magnet.nonlinear = 1;
        const double points[][2] = {{0, 0}, {0.5, 60}, {1.0, 130}, {1.5, 1000}, {2.0, 36000}};
        for (const auto& p : points) magnet.curve.SetPoint(p[0], p[1]);
        magnet.curve.SetEmptyValue(magnet.curve.At(0).b);
        magnet.coerciveX = 0.0f;
        magnet.coerciveY = 9.0e5f;
        magnet.source.SetValue(2000.0f);
        magnet.totalCurrent = 1;
        CAreaMSProps sheet(magnet, magnet.curve, Label(0, "Magnet steel"), Summary(1, 1));
        SaveSheet(save, sheet, "label-magnetic-area-nonlinear");
    }
    {
        MSEdgeBody edge;
        edge.kind = EdgeBody::dirichlet;
        edge.potential.SetFormulaText("0.002*y");
        CEdgeMSProps sheet(edge, Label(1, "Outer rim"), 0, 1.0);
        SaveSheet(save, sheet, "label-magnetic-edge");
    }
    {
        NodeBody node;
        node.kind = NodeBody::loading;
        node.source.SetValue(15.0f);
        CNodeMSProps sheet(node, Label(2, "Wire"), 0);
        SaveSheet(save, sheet, "label-magnetic-vertex");
    }
}
