#pragma once
// The AC field picture's settings and their place in the picture-state
// file (post/picture_state_file.h holds the container, the contour chunk
// and the write beside the target).
//
// AcPictureSettings: colour levels, a colour range per local value (codes
// 0-58), the vector grid step (display units), a scale per vector kind
// (0-4: B or E, H or D, J or the active current density, the Poynting
// vector or the reactive current density, the Lorentz force or the total
// current density) and the isoline step.
//
// The chunk (code 10, index the problem type 6 or 8) holds: 5 (6: the
// model extent and the view's region made square, in metres; 7: the
// picking tolerance as stored), 8 the view's region in metres, 50 layers,
// 51 colour quantity, 57 levels, 80 the phase (cos, sin as floats), 81 the
// colour quantity's quantity number (not read back), 60 (index i) the
// range of value i for each value the document offers, 70 the grid step in
// metres, 71 (index j) the scale of vector kind j, 55 the vector kind, 56
// the auxiliary selector (not read back), 72 the isoline step.
//
// A load reads and checks the whole file first (every length, index, count,
// range and step; the phase must be a unit vector within 1e-3) and changes
// nothing when anything is wrong; a save keeps every chunk of the old file
// that belongs to another problem type (and its contour unless a contour
// is written), and writes the new file beside the old one before it
// replaces it.

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "post/eddy/local_value_codes.h"
#include "post/picture_state_file.h"

namespace ShowSpace {
class CContour;
class ShowDoc;
}  // namespace ShowSpace

namespace ShowSpaceEddy {

class ShowDoc;

inline constexpr int kAcVectorKinds = 5;

// Layer bits of an AC field view.
enum AcLayer : int {
    kAcLayerColourMap = 0x01,
    kAcLayerIsolines = 0x02,    // at the phase
    kAcLayerIsolines90 = 0x04,  // 90 degrees later
    kAcLayerVectors = 0x08,     // at the phase
    kAcLayerVectors90 = 0x10,   // 90 degrees later
    kAcLayerMesh = 0x20,
    kAcLayerAll = 0x3F,
};

struct AcPictureSettings {
    std::int32_t levels = 20;
    float range[kLocalValueCount][2];
    float gridStep = 1.0f;
    float vectorScale[kAcVectorKinds] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float isolineStep = 1.0f;

    AcPictureSettings() {
        for (auto& r : range) {
            r[0] = -0.001f;
            r[1] = 0.001f;
        }
    }
    friend bool operator==(const AcPictureSettings&, const AcPictureSettings&) = default;
};

// Empty when the record can make a picture: 3 to 1000 levels, finite
// ranges with minimum below maximum, finite positive steps and scales; else
// what is wrong.
std::string CheckAcPictureSettings(const AcPictureSettings& settings);

struct AcPictureState {
    int problemType = 6;
    double unitsPerMetre = 1.0;
    FloatRect modelRect;
    FloatRect visibleRect;
    double pickTolerance = 0.0;
    bool monochrome = false;
    std::uint16_t layers = kAcLayerColourMap;
    std::uint16_t colourQuantity = 0;  // local value code 0-58
    std::uint16_t vectorKind = 0;      // 0-4
    std::uint16_t auxSelector = 0;     // written, not read back
    AcPictureSettings settings;
    double phaseCos = 1.0;
    double phaseSin = 0.0;
    // The values the document offers (their ranges are written).
    std::bitset<kLocalValueCount> offered = std::bitset<kLocalValueCount>().set();
    // The view's contour (not owned) and whether it is saved (the view is
    // in contour mode); the document whose model the contour is matched to.
    ShowSpace::CContour* contour = nullptr;
    bool saveContour = false;
    ShowSpace::ShowDoc* doc = nullptr;
};

struct AcPictureLoadInfo {
    bool settingsFound = false;
    bool visibleRectFound = false;
    bool contourFound = false;
};

// The settings chunk of a state.
ShowSpace::RawStateChunk BuildAcSettingsChunk(const AcPictureState& state);
// The whole file image: the settings chunk, the contour chunk when asked
// and the contour has a branch, the kept chunks of `old`.
std::vector<std::uint8_t> BuildAcPictureStateImage(
    const AcPictureState& state, const std::vector<ShowSpace::RawStateChunk>& old);
// Reads a state file's chunks into `state` (checked whole first; throws
// CArchiveException 5 naming what is wrong, and changes nothing).
AcPictureLoadInfo ReadAcPictureState(const std::vector<ShowSpace::RawStateChunk>& chunks,
                                     const std::string& path, AcPictureState& state);

// Saves and restores one view's state to and from a path.
class CStatus {
  public:
    CStatus(AcPictureState& state, std::string path);
    virtual ~CStatus() = default;
    CStatus(const CStatus&) = delete;
    CStatus& operator=(const CStatus&) = delete;

    // True when the file was replaced; false with LastError() (the old
    // file whole).
    bool Save();
    // True when read and applied; false with LastError() (message 4015
    // with the path and what was wrong): nothing changed.
    bool Restore();
    const std::string& LastError() const { return m_error; }
    const AcPictureLoadInfo& LoadInfo() const { return m_info; }

  private:
    AcPictureState& m_state;
    std::string m_path;
    std::string m_error;
    AcPictureLoadInfo m_info;
};

}  // namespace ShowSpaceEddy
