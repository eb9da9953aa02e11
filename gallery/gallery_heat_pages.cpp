// Gallery pages of the label sheets of heat transfer: a steel block with a
// temperature-dependent conductivity, a heat-source formula and a specific
// heat curve; an anisotropic laminate with constant values; an edge with
// heat flux, convection and radiation; and a vertex with a point source.

#include <string>

#include "data/label_body.h"
#include "data/labels_heat.h"
#include "data/views/label_pages_heat.h"
#include "gallery/gallery_pages.h"

namespace {

// Saves pictures of four heat-transfer label sheets without a data document or a modal loop. Each
// block of SaveHeatLabelPages fills a label body, builds the matching sheet from it and a named
// item, and leaves creating, saving and destroying the window to SaveSheet. The item's list number
// goes with the sort of label: 0 for blocks, 1 for edges, 2 for vertices.
DataEditor::Item Label(int list, const char* name) {
    DataEditor::Item label;
    label.list = list;
    label.name = name;
    return label;
}

// If Create fails no picture is saved, but DestroyWindow is still called.
template <class Sheet>
void SaveSheet(const SaveWindowPicture& save, Sheet& sheet, const std::string& name) {
    if (sheet.Create()) save(sheet, name);
    sheet.DestroyWindow();
}

// Needs at least one point, because the first one's value also becomes the empty value: 51.9 for
// the steel conductivity. The changed mark is cleared last, after the edits.
LabelCurve Curve(std::initializer_list<std::pair<double, double>> points) {
    LabelCurve curve;
    for (const auto& p : points) curve.SetPoint(p.first, p.second);
    curve.SetEmptyValue(static_cast<float>(points.begin()->second));
    curve.SetChanged(false);
    return curve;
}

}  // namespace

void SaveHeatLabelPages(const SaveWindowPicture& save) {
    {
        HTAreaBody block;
        block.nonlinearConductivity = 1;
        block.conductivityCurve = Curve({{300, 51.9}, {600, 42.7}, {900, 32.6}});
        // Decays with time: 2e6 at t = 0, about 7.4e5 at t = 60.
        block.heatSource.SetFormulaText("2e6*exp(-t/60)");
        block.nonlinearSpecificHeat = 1;
        block.specificHeatCurve = Curve({{300, 473}, {600, 574}, {900, 800}});
        block.density = 7850.0f;
        CAreaHTProps sheet(block, Label(0, "Steel"), 0);
        SaveSheet(save, sheet, "label-heat-area");
    }
    {
        HTAreaBody block;
        block.frame = 1;
        // Two different constants make the laminate anisotropic.
        block.conductivity1 = 0.87f;
        block.conductivity2 = 3.2f;
        block.heatSource.SetValue(1.5e4f);
        block.specificHeat = 1100.0f;
        block.density = 1900.0f;
        CAreaHTProps sheet(block, Label(0, "Laminate"), 1);
        SaveSheet(save, sheet, "label-heat-area-constant");
    }
    {
        HTEdgeBody edge;
        edge.kind = HTEdgeBody::combined;
        // The flags combine three conditions on one edge, and each has its own values set below.
        edge.combination = HTEdgeBody::kHeatFlux | HTEdgeBody::kConvection | HTEdgeBody::kRadiation;
        edge.heatFlux.SetValue(-350.0f);
        edge.convection.Coefficient().SetValue(15.0f);
        edge.convection.Temperature().SetValue(293.15f);
        edge.radiation.Coefficient().SetValue(0.85f);
        // A formula in place of a number: 303.15 at t = 100.
        edge.radiation.Temperature().SetFormulaText("293.15+0.1*t");
        CEdgeHTProps sheet(edge, Label(1, "Surface"), 0, 1.0);
        SaveSheet(save, sheet, "label-heat-edge");
    }
    {
        NodeBody node;
        node.kind = NodeBody::loading;
        node.source.SetValue(25.0f);
        CNodeHTProps sheet(node, Label(2, "Wire"), 0);
        SaveSheet(save, sheet, "label-heat-vertex");
    }
}
