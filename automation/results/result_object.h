#pragma once
// The object of an open results document (IResult), and the field points
// it hands out.
//
// The results document makes its object on the first request (the
// documents' hook, CreateDocumentObject) and detaches it when it goes; a
// client may hold the object longer, and from then on its members answer
// error 10032 like every detached document object.
//
// Served in this build, for the general family (electrostatics,
// magnetostatics, heat transfer, current flow, transient magnetics):
// GetLocalValues (a new field point: FieldPointES for electrostatics,
// FieldPointTE for transient magnetics, else FieldPoint; stress results
// give FieldPointSA, whose K holds the block's two Young moduli; AC
// magnetics FieldPointHE
// and AC current flow FieldPointEC, whose Component (0 the value at the
// document's phase, 1 RMS or mean, the default, 2 amplitude or peak; others
// error 30031) chooses what the real members read, while the complex
// members give the point's phasors), Time, its put
// (the nearest layer, a tie taking the earlier one; non-finite times are
// refused with E_INVALIDARG), TimeLayers, Problem and GetIntegral (along
// or inside a Contour of this program, automation/results/contour_object.h;
// without one, the first field view's contour through ResultViewHooks; ids
// by IntegralCodeOfId: an id the family does not know is refused with
// E_INVALIDARG, a code above 103 with error 10020, a code the results do
// not offer with error 10021; AC integrals are complex quantities of
// kinds 6-9 by their catalogue entry, geometric ones real; stress
// force and elongation are vectors, ids 18-22 stress codes 22-26),
// GetSelectionIntegral (the same ids; a line integral along the first
// field view's contour, any other over the blocks that contour marks as a
// block contour, each block whole: the blocks taken with AddBlocks or by
// clicking in contour mode are the selection; AC and stress results
// integrate inside that contour, which for a block contour is its blocks;
// S_FALSE without a contour),
// GetLocalQuantities and GetIntegralQuantities (the quantity lists of
// automation/results/field_quantities.h; the integral list for the given
// contour, else the first field view's), SavePictureState and
// LoadPictureState (those of the first field window: S_FALSE without one),
// Export and CreateExportSettings (result_export.cpp; kinds 0 grid, 1 mesh,
// 2 and 100 nothing, others error 10036), CircuitResult
// (circuit_result_object.h; S_FALSE without a circuit, E_NOTIMPL for stress
// results), GetTableWindow (error 10023), GetXYPlotWindow (error 10022) and
// GetTimeTableWindow and GetTimePlotWindow through ResultViewHooks (AC
// results: not available for the table and plot; the time windows
// E_NOTIMPL outside the general family). A contour argument
// must be this program's, of these results (else E_INVALIDARG).
// Every other member, and GetLocalValues of the AC family, fails with
// "... is not available in this build".
//
// A field point is also a Point: moving it (X, Y, R, Angle put) evaluates
// the field again at the new position (S_OK inside the solved region,
// S_FALSE outside, where every value reads 0 and IsEmpty is True). It holds
// a snapshot of the values and the object of its results document, not
// the document: once the document is gone its values stay readable and a
// move answers error 10032.

#include <functional>
#include <memory>

#include "automation/document_objects.h"

namespace ShowSpace {
class ShowDoc;
}

namespace Automation {

class CShowDocThunk : public IDocumentThunk<CShowDocThunk, Corvane::IResult> {
  public:
    // The results document while the object stands for it, else null.
    ShowSpace::ShowDoc* ResultDocument() const;

    HRESULT Export(Corvane::ExportSettings* settings,
                   Corvane::FieldQuantities* quantities) override;
    HRESULT SavePictureState(BSTR fileName) override;
    HRESULT LoadPictureState(BSTR fileName) override;
    HRESULT GetLocalValues(Corvane::Point* point, Corvane::FieldPoint** result) override;
    HRESULT GetIntegral(std::int32_t quantityId, Corvane::Contour* contour,
                        Corvane::Quantity** result) override;
    HRESULT GetXYPlotWindow(Corvane::Contour* contour, Corvane::XYPlotWindow** result) override;
    HRESULT GetTableWindow(Corvane::Contour* contour, Corvane::TableWindow** result) override;
    HRESULT get_Time(double* result) override;
    HRESULT put_Time(double value) override;
    HRESULT get_TimeLayers(SAFEARRAY** result) override;
    HRESULT GetTimePlotWindow(Corvane::TimePlotWindow** result) override;
    HRESULT GetTimeTableWindow(Corvane::Point* point, Corvane::TimeTableWindow** result) override;
    HRESULT get_Problem(Corvane::IProblem** result) override;
    HRESULT GetLocalQuantities(Corvane::Point* point, Corvane::FieldQuantities** result) override;
    HRESULT GetIntegralQuantities(Corvane::Contour* contour,
                                  Corvane::FieldQuantities** result) override;
    HRESULT GetSelectionIntegral(std::int32_t quantityId, Corvane::Quantity** result) override;
    HRESULT GetFieldWindow(std::int32_t index, Corvane::FieldWindow** result) override;
    HRESULT get_CircuitResult(Corvane::CircuitResult** result) override;
    HRESULT CreateExportSettings(Corvane::ExportSettings** result) override;

  private:
    // The results document for a member, or the member's failure in *hr.
    ShowSpace::ShowDoc* Served(HRESULT* hr) const;
    // The first field window's picture state, written or read.
    HRESULT PictureState(BSTR fileName, bool save);
};

class ContourHost;

// The results document of a results object of this program (IResult made
// by CShowDocThunk); null for null and once the document is gone.
ShowSpace::ShowDoc* ResultDocumentOf(Corvane::IResult* result);

// What the results object asks of the program's field windows. Empty: the
// object knows no window (GetIntegral without a contour answers S_FALSE).
struct ResultViewHooks {
    // The contour of the first field view of `doc` whose contour has a
    // branch; null when there is none.
    std::function<std::shared_ptr<ContourHost>(ShowSpace::ShowDoc& doc)> firstContour;
    // The FieldWindow object of the field view counted max(index - 1, 0)
    // among the document's field views (the first when there are fewer);
    // S_FALSE with null when it has none. Empty: "not available".
    std::function<HRESULT(ShowSpace::ShowDoc& doc, std::int32_t index, Corvane::FieldWindow** out)>
        fieldWindow;
    // The contour table of `contour`'s field view (null: the first field
    // view whose contour has a branch), opened or activated, as the user's
    // command does; error 10023 when that view has no branch or there is
    // none. Empty: "not available".
    std::function<HRESULT(ShowSpace::ShowDoc& doc, std::shared_ptr<ContourHost> contour,
                          Corvane::TableWindow** out)>
        tableWindow;
    // The XY plot of `contour`'s field view (null: the first field view
    // whose contour is one branch), opened or activated; error 10022 when
    // that contour is not one branch of some length. Empty: "not
    // available".
    std::function<HRESULT(ShowSpace::ShowDoc& doc, std::shared_ptr<ContourHost> contour,
                          Corvane::XYPlotWindow** out)>
        xyPlotWindow;
    // The document's time table, opened or activated; `x`, `y` (when
    // `withPoint`) become its point when they lie in the solved region.
    // Empty: "not available".
    std::function<HRESULT(ShowSpace::ShowDoc& doc, bool withPoint, float x, float y,
                          Corvane::TimeTableWindow** out)>
        timeTableWindow;
    // The document's time plot, opened or activated. Empty: "not
    // available".
    std::function<HRESULT(ShowSpace::ShowDoc& doc, Corvane::TimePlotWindow** out)> timePlotWindow;
    // The phasor part (0-2, IResultFamily::SetValuePartSource) that the
    // program's active document window shows of `doc`: its field view's,
    // or that of the field view its XY plot or table was made from; -1
    // when the active window shows no part of `doc`. Empty: no window.
    std::function<int(ShowSpace::ShowDoc& doc)> activeValuePart;
};

// The phasor part exports and samples of `doc` take when no window of their
// own decides: the active window's (ResultViewHooks::activeValuePart),
// else 1 (RMS).
int ActiveValuePartOf(ShowSpace::ShowDoc& doc);
ResultViewHooks& GetResultViewHooks();

// The layer chosen for a requested time among layer times in layer order:
// the first at or before the first time, the last at or after the last,
// else the nearer of the two around it, the earlier on a tie. -1 without
// layers.
int NearestLayerIndex(const float* times, int count, double t);

}  // namespace Automation
