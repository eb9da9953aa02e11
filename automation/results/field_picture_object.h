#pragma once
// The FieldPicture object: a detached copy of a field view's picture
// settings that a client reads from a field window, changes and gives back
// to a window (FieldWindow.Picture put), which then redraws. Changing the
// object changes no window.
//
// Served for the three families' pictures: the general family's (layers:
// colour map 0x1, isolines 0x2, vectors 0x4, mesh 0x8; vector choice 0 is
// local code 1, choice 1 code 4), the AC family's (Isolines and Vectors
// switch both of their layers, the Quadrature members the later one alone;
// ColorComponent is the part of the colour-map quantity; Phase is applied
// to the document with the picture) and the stress family's (colour map
// 0x1, deformed boundary 0x2, deformed mesh 0x4, displacement vectors 0x8,
// tensor crosses 0x10, mesh 0x20; Vectors always shows the displacement,
// id 200; Tensors the principal stresses, id 206, or strains, id 218;
// TensorScale and DeformationScale are the stress view's scales). Members
// a family has no use for read their neutral value (-1, false, 0.0 or 1.0)
// and take any value without effect.
//
// Refused, with nothing changed: a ColorMap id the family does not know
// or that names no colour-map quantity (E_INVALIDARG); a ColorRange index
// other than 0 and 1 (error 10024); ColorLevels outside the counts a
// picture can draw (error 34029); a ColorComponent outside 0-2 (30031);
// VectorGridStep, IsolineStep and VectorScale that are zero, negative or
// not finite (E_INVALIDARG), and likewise TensorScale and
// DeformationScale of a stress picture, so that no drawing loops over a step it
// cannot take. The largest float (3.402823466e38) restores the automatic
// value computed when the picture was taken, for those and ColorRange.
// Phase is kept in degrees, read back between -180 and 180.

#include <cstdint>
#include <memory>

#include "corvane/corvane.h"
#include "post/eddy/ac_picture_state.h"
#include "post/picture_settings.h"
#include "post/stress/stress_picture.h"

namespace Automation {

// What a picture holds.
struct FieldPictureRecord {
    int problemKind = 0;
    int colourCode = 0;
    int vectorChoice = 0;
    int thirdSelection = 0;
    int layers = 0;
    ShowSpace::PictureSettings settings;
    // The view's automatic settings for its visible rectangle.
    ShowSpace::PictureSettings automatic;
    double phaseCos = 1.0;
    double phaseSin = 0.0;
    // AC pictures (problem kinds 6 and 8): their own layers (colour map
    // 0x1, isolines 0x2 and a quarter period later 0x4, vectors 0x8 and
    // 0x10, mesh 0x20), colour-map code (quantity and part), vector kind
    // and settings.
    bool ac = false;
    int acLayers = 0;
    int acColourCode = 0;
    int acVectorKind = 0;
    ShowSpaceEddy::AcPictureSettings acSettings;
    ShowSpaceEddy::AcPictureSettings acAutomatic;
    // Stress pictures (problem kind 4): the stress view's layers
    // (ShowSpaceStress::StressLayer), colour-map code 0-20, vector kind,
    // tensor choice (0 the principal stresses, 1 the principal strains)
    // and settings.
    bool stress = false;
    int stressLayers = 0;
    int stressCode = 0;
    int stressVectorKind = 0;
    int stressTensor = 0;
    ShowSpaceStress::StressPictureSettings stressSettings;
    ShowSpaceStress::StressPictureSettings stressAutomatic;
};

// What the picture was taken from: its window while it lives.
class FieldPictureSource {
  public:
    virtual ~FieldPictureSource() = default;
    // The FieldWindow of the view's frame; S_FALSE with null once it is
    // gone or without one.
    virtual HRESULT ParentWindow(Corvane::FieldWindow** out) = 0;
};

// A new FieldPicture in *out (one reference). E_POINTER, E_OUTOFMEMORY.
HRESULT NewFieldPictureObject(const FieldPictureRecord& record,
                              std::shared_ptr<FieldPictureSource> source,
                              Corvane::FieldPicture** out);

// The record of one of this program's FieldPicture objects; false for a
// null or foreign object.
bool FieldPictureRecordOf(Corvane::FieldPicture* picture, FieldPictureRecord* out);

}  // namespace Automation
