#pragma once
// The providers over the labels of an open data document of the main
// program: one class per problem kind and label kind, all on one frame.
// The frame finds labels by name only (a name of digits is a name, never a
// position), trims names and cuts them to the 16 characters a label keeps
// before the lookup, tells names apart by case, and removes a label that a
// failed save created on every path out of the save.
//
// Every problem kind has its three classes: electrostatics, current flow,
// AC magnetics and AC current flow (plain_condition_providers.cpp),
// magnetostatics (magnetic_providers.cpp), heat transfer
// (heat_providers.cpp) and stress analysis (stress_providers.cpp).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "converter/property_model.h"
#include "platform/com/com_ptr.h"

namespace Morphadex {

class MySpline;
class ValueChecks;

// The vacuum's permittivity (F/m) and permeability (H/m) by which the main
// program's contents turn the relative values a client reads and puts into
// the absolute ones they store.
inline constexpr double kVacuumPermittivity = 8.85418781762039e-12;
inline constexpr double kVacuumPermeability = 1.2566370614359173e-6;

class LabelProvider : public Provider {
  public:
    // `checks` asks about wrong values while saving; it outlives the
    // provider.
    explicit LabelProvider(ValueChecks* checks) : m_checks(checks) {}

    // Binds the provider to the Labels collection of its kind, lists the
    // names in the collection's order and declares the class's slots.
    // Failures of the main program pass as AutomationFailure.
    bool Init(IDispatch* labels, LabelKind kind);

    void AddProperty(const std::string&) override {}
    bool DelProperty(const std::string&) override { return false; }
    bool RenameProperty(const std::string&, const std::string&) override { return false; }
    void Load(const std::string& name) override;
    bool Save(const std::string& name) override;

    // The name as the main program keeps it: blanks trimmed, 16 characters.
    static std::string LabelName(const std::string& name);

  protected:
    struct Slot {
        int id;
        bool required;
        PropValue defaultValue;
    };
    virtual std::vector<Slot> Slots() const = 0;
    // Reads the content into the slots (the frame has set defaults and
    // unmarked them).
    virtual void ReadContent(IDispatch* content) = 0;
    // Checks and writes the slots into the content; false: skip the label.
    virtual bool WriteContent(IDispatch* content, const std::string& label) = 0;

    MatProp& SlotOf(int id) const;
    ValueChecks& Checks() const { return *m_checks; }
    // The main program's application object (through the label collection).
    ComPtr<IDispatch> Application() const;

    // Writes a number-or-formula member inside a trap of its own: when the
    // content refuses the slot's value, `message` decides; correct writes the
    // integer 0 to the same member. False: skip the label.
    bool WriteValueTrapped(IDispatch* content, const char* member, const MatProp& slot, int message,
                           const std::string& label);

    // A material curve of a content as a list of (abscissa, value) pairs, in
    // the curve's own order; an empty list for a curve without points. A
    // curve that is not the spline of its points (stored with cubics of its
    // own, as an analytic curve is) gives every point its cubic, so that
    // the list carries the curve exactly. Numbers are the shortest decimals
    // of the stored floats.
    static std::shared_ptr<MySpline> ReadCurve(IDispatch* curve);
    // Replaces every point of `curve` after the first `keep` by the points of
    // `points` (numbers), added through the application's PointXY. When
    // `cubics` is set, every node of the curve then gets its cubic: the
    // first `keep` from `keptCubics`, the others from their points. A point
    // or coefficient the curve refuses passes as AutomationFailure.
    static void WriteCurve(IDispatch* curve, const MySpline& points, int keep, bool cubics = false,
                           const std::vector<std::array<double, 3>>& keptCubics = {});
    // Whether a list's cubics can be written: true when no point has one
    // (the spline of the points is meant); true when every point has one
    // and each cubic reaches the next point's value, within the rounding of
    // the stored floats; false for a list with cubics at some points only,
    // or with a cubic that misses the next point (the points were edited
    // after the cubics were written, or corrections removed points between).
    static bool CubicsFit(const MySpline& points, bool* cubics);
    // CubicsFit of `points`; when they do not fit, asks with message 1208:
    // correct drops the cubics of `points` and of `also` (the curve becomes
    // the spline of its points, *cubics false), skip answers false.
    bool CheckCubics(MySpline& points, const MatProp& slot, const std::string& label, bool* cubics,
                     MySpline* also = nullptr);

  private:
    // Asks with message 1209, naming the cell, about every date, error value
    // or Boolean in a slot that takes a number or a formula (a date would
    // otherwise pass as the formula its text reads as, a Boolean as -1):
    // correct gives 0, skip answers false before anything is written.
    bool RefuseNoNumberCells(const std::string& label);
    // The label of that exact name and its 1-based position; null when none.
    ComPtr<IDispatch> FindLabel(const std::string& name, int* position) const;
    ValueChecks* m_checks;
    ComPtr<IDispatch> m_collection;
    LabelKind m_kind = LabelKind::Blocks;
};

// The provider of a data kind (1-7) and label kind; null for a kind outside
// 1-7.
std::unique_ptr<LabelProvider> MakeLabelProvider(int dataKind, LabelKind kind, ValueChecks* checks);

// The block providers of the kinds with curves and value objects, and the
// stress edges and vertices; MakeLabelProvider hands out these.
std::unique_ptr<LabelProvider> MakeMagneticBlockProvider(ValueChecks* checks);
std::unique_ptr<LabelProvider> MakeHeatProvider(LabelKind kind, ValueChecks* checks);
std::unique_ptr<LabelProvider> MakeStressProvider(LabelKind kind, ValueChecks* checks);

}  // namespace Morphadex
