// String table of the main frame, its bars, the document frames and their automation.

#include <iterator>

#include "lexipack/string_table.h"

namespace Lexipack {
namespace {

const StringEntry kMainFrameStrings[] = {
    {0, ""},  // ids of 0 are not entries

    // ---- Context tool bars (model bar, show bar, circuit bar) ----
    // The boxes' font face and the angle boxes' entries.
    {104, "Sans Serif"},
    {32822, "0\xC2\xB0"},
    {32823, "90\xC2\xB0"},
    {32824, "180\xC2\xB0"},
    {32825, "270\xC2\xB0"},
    // The bars' captions and the value box's first entry (":" follows it).
    {32830, "Model"},
    {34001, "Show"},
    {35678, "Time"},
    // The bars' buttons: "prompt\ntip", the tip is the button's text.
    {57648, "Open another window for the active document\nNew Window"},
    {32801, "Select objects\nSelect"},
    {32802, "Insert objects\nInsert"},
    {32811, "Build the mesh\nMesh"},
    {32817, "Remove meshes\nRemove Mesh"},
    {32835, "Zoom to a rectangle dragged with the mouse\nZoom"},
    {32836, "Go back to the previous zoom\nZoom Back"},
    {32837, "Show the whole picture\nZoom All"},
    {34003, "Show or hide the values pane\nValues"},
    {34010, "Pick points to see local values\nLocal Values"},
    {35522, "Show or hide the integrals along the contour\nIntegrals"},
    {34005, "Show or hide the legend\nLegend"},
    {35509, "Draw and edit a contour\nContour"},
    {35520, "Plot the values along the contour\nXY Plot"},
    {35523, "Table of the values along the contour\nTable"},
    {32905, "Open the circuit window\nCircuit"},
    {35590, "Trace charged particles from a point source\nParticle Beam"},
    {32885, "Select circuit elements\nSelect"},
    {32892, "Draw wires\nWire"},
    {32886, "Place resistors\nR"},
    {32887, "Place inductors\nL"},
    {32888, "Place capacitors\nC"},
    {32889, "Place voltage sources\nU"},
    {32890, "Place current sources\nI"},
    {32891, "Place blocks of the field model\nBlock"},
    {32882, "Rotate the selected devices a quarter turn counter-clockwise\nRotate Left"},
    {32883, "Rotate the selected devices half a turn\nRotate Half"},
    {32884, "Rotate the selected devices a quarter turn clockwise\nRotate Right"},
    // ---- End of the context tool bars ----

    // ---- Print setup ----
    // Where prints go, and the papers of the list.
    {1545, "PDF file: each print asks for the file's name"},
    {1546, "A4 (210 \xC3\x97 297 mm)"},
    {1547, "A3 (297 \xC3\x97 420 mm)"},
    {1548, "A5 (148 \xC3\x97 210 mm)"},
    {1549, "Letter (8.5 \xC3\x97 11 in)"},
    {1550, "Legal (8.5 \xC3\x97 14 in)"},
};

}  // namespace

StringTable MainFrameStrings() { return {kMainFrameStrings, std::size(kMainFrameStrings)}; }

}  // namespace Lexipack
