#pragma once
// The beam property sheet: the modeless window through which the user sets
// up the particle beam of a field view (post/particle_beam.h) and reads the
// motion at a picked point. Three pages: the particle (charge, mass,
// energy and speed, each in a unit of its own, and the presets), the
// emitter (position, the fan of launch directions, the number of
// trajectories and the crossing limit) and, read-only, the kinematic
// values at the picked point of a trajectory.
//
// The sheet's OK button carries Apply's caption and traces: the active
// page's entries go to the beam, and the beam is traced when its emitter
// lies strictly inside a triangle of a shown block; otherwise message
// 35710 says so, the beam keeps its previous emitter and the page keeps
// what the user typed. Cancel, Escape and the close box end the beam mode
// of the field view (which hides the sheet; it is not destroyed).
//
// A value the page cannot take stays in its edit with the page's pending
// error (the dialog engine's validation state): the error shows when the
// user tries to trace, to leave the page, or puts the focus on one of the
// page's lists. Refused values: a mass not above 0 (35700), a negative
// energy (35701), a negative speed (35702) or one at or above the speed of
// light (35703), a trajectory count above 1000 (35708; one of 0 or less
// becomes 1 at once), a crossing limit below 1 (35709), any text that is
// not a number (32775).

#include <string>

#include "ui/cv_dialog.h"
#include "ui/number_edits.h"

namespace ShowSpace {

class CPointSourceBeam;
class CBeamMode;
class CBeamPropertySheet;

// Resource ids of the sheet.
namespace BeamText {
inline constexpr unsigned kCaption = 35680;
inline constexpr unsigned kMassNotPositive = 35700;
inline constexpr unsigned kEnergyNegative = 35701;
inline constexpr unsigned kSpeedNegative = 35702;
inline constexpr unsigned kSpeedOfLight = 35703;
inline constexpr unsigned kPositionCaption = 35704;
inline constexpr unsigned kVelocityCaption = 35705;
inline constexpr unsigned kAccelerationCaption = 35706;
inline constexpr unsigned kPathLengthCaption = 35707;
inline constexpr unsigned kTrajectoryCount = 35708;
inline constexpr unsigned kCrossingLimit = 35709;
inline constexpr unsigned kEmitterRefused = 35710;
inline constexpr unsigned kPresets = 35711;
inline constexpr unsigned kChargeUnits = 35712;
inline constexpr unsigned kMassUnits = 35713;
inline constexpr unsigned kEnergyUnits = 35714;
inline constexpr unsigned kSpeedUnits = 35715;
}  // namespace BeamText

// A number edit bound to a value shown in a display unit. SetValue takes
// the SI value and shows it in the edit's unit; GetValue converts the text
// back to SI and checks its range: 0 when taken, 1 for a text that is not a
// number, 2 for a value out of range, 3 for a speed at or above the speed
// of light (the code is also kept). Message() is the text of the last
// refusal.
class CUnitEdit : public CEditDouble {
  public:
    CUnitEdit();
    int GetUnit() const { return m_unit; }
    // The unit index only; the text is not touched.
    void SetUnit(int unit) { m_unit = unit; }
    void SetValue(double si);
    int GetValue(double& si);
    int GetErrorCode() const { return m_error; }
    std::string Message() const;

  protected:
    // SI units per display unit of `unit`.
    virtual double Factor(int unit) const = 0;
    // 0, or the refusal code of an SI value.
    virtual int Check(double si) const;
    virtual unsigned MessageId(int code) const;

  private:
    double m_shown = 0.0;
    int m_unit = 0;
    int m_error = 0;
};

// Units: 0 multiples of -e, 1 multiples of +e, others coulombs.
class CChargeEdit : public CUnitEdit {
  protected:
    double Factor(int unit) const override;
};

// Units: 0 electron, 1 proton, 2 neutron masses, others kilograms; > 0.
class CMassEdit : public CUnitEdit {
  protected:
    double Factor(int unit) const override;
    int Check(double si) const override;
    unsigned MessageId(int code) const override;
};

// Units: 0 eV, 1 keV, 2 MeV, others joules; >= 0.
class CEnergyEdit : public CUnitEdit {
  protected:
    double Factor(int unit) const override;
    int Check(double si) const override;
    unsigned MessageId(int code) const override;
};

// Units: 0 m/s, 1 km/s, 2 fractions of c; 0 <= speed < c.
class CSpeedEdit : public CUnitEdit {
  protected:
    double Factor(int unit) const override;
    int Check(double si) const override;
    unsigned MessageId(int code) const override;
};

// A page of the sheet: loads from and saves to the beam.
class CBeamPage : public CCVPropertyPage {
  public:
    CBeamPage(UINT templateId, CBeamPropertySheet& sheet);
    // Shows the beam's values (not while a refused entry waits to be
    // mended: the user's text stays).
    virtual void Load() {}
    // Writes the page's values into the beam; false while an error is
    // pending (nothing written).
    virtual bool Save() { return true; }
    bool HasPendingError() const { return m_validation.invalid != 0; }
    int GetFailedControl() const { return m_validation.invalidControl; }
    // Leaving the page keeps its entries in the beam.
    bool OnKillActive() override;

  protected:
    void SetError(int id, const std::string& text);
    void ClearError(int id);
    CPointSourceBeam& Beam() const;
    CoordinateContext Coordinates() const;
    double UnitsPerMetre() const;

    CBeamPropertySheet& m_sheet;
    // Set while the page writes its own edits (their change notices are
    // not the user's).
    bool m_showing = false;
};

class CPageParticleProperties : public CBeamPage {
  public:
    static constexpr UINT kTemplateId = 1240;
    static constexpr int kPresetId = 1239;
    static constexpr int kChargeId = 1205, kChargeUnitId = 1240;
    static constexpr int kMassId = 1229, kMassUnitId = 1241;
    static constexpr int kEnergyId = 1175, kEnergyUnitId = 1243;
    static constexpr int kSpeedId = 1176, kSpeedUnitId = 1258;

    explicit CPageParticleProperties(CBeamPropertySheet& sheet);
    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Load() override;
    bool Save() override;

  private:
    void OnEdited(int id);
    void OnUnitChosen(int comboId);
    void OnPresetChosen();
    void Show(CUnitEdit& edit, double si);
    CUnitEdit* EditOf(int id);

    CChargeEdit m_charge;
    CMassEdit m_mass;
    CEnergyEdit m_energy;
    CSpeedEdit m_speed;
    // The last values taken (SI).
    double m_q = 0.0, m_m = 1.0, m_e = 0.0, m_v = 0.0;
};

class CPageEmitterProperties : public CBeamPage {
  public:
    static constexpr UINT kTemplateId = 1241;
    static constexpr int kFirstId = 1235, kSecondId = 1236;
    static constexpr int kFirstCaptionId = 35040, kSecondCaptionId = 35041;
    static constexpr int kFirstUnitId = 1048, kSecondUnitId = 1045;
    static constexpr int kStartAngleId = 1226, kEndAngleId = 1232, kElevationId = 1234;
    static constexpr int kCountId = 1242, kCrossingsId = 1238;

    explicit CPageEmitterProperties(CBeamPropertySheet& sheet);
    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void Load() override;
    bool Save() override;
    // After the coordinates mode or the length unit changed.
    void RefreshLabels();

  private:
    void OnEdited(int id);
    CEditDouble* EditOf(int id);

    double m_first = 0.0, m_second = 0.0;
    double m_start = 0.0, m_end = 0.0, m_elevation = 0.0;
    double m_count = 1.0, m_crossings = 1.0;
    CEditDouble m_editFirst{&m_first, 6}, m_editSecond{&m_second, 6};
    CEditDouble m_editStart{&m_start, 6}, m_editEnd{&m_end, 6}, m_editElevation{&m_elevation, 6};
    CEditDouble m_editCount{&m_count, 10}, m_editCrossings{&m_crossings, 10};
};

class CPageKinematicValues : public CBeamPage {
  public:
    static constexpr UINT kTemplateId = 1242;
    static constexpr int kLaunchAngleId = 1293;
    static constexpr int kTotalTimeId = 1298, kTimeId = 1082;
    static constexpr int kTotalLengthId = 1299, kLengthId = 1300;
    static constexpr int kPositionIds[3] = {1313, 1302, 1303};
    static constexpr int kVelocityIds[3] = {1305, 1306, 1307};
    static constexpr int kAccelerationIds[3] = {1520, 1521, 1522};
    static constexpr int kPositionCaptionId = 1278, kVelocityCaptionId = 1314,
                         kAccelerationCaptionId = 1279;

    explicit CPageKinematicValues(CBeamPropertySheet& sheet);
    bool OnInitDialog() override;
    // The picked point's values (empty texts while none is picked).
    void Load() override;
    void RefreshLabels();

  private:
    void SetCaptions();
};

class CBeamPropertySheet : public CCVPropertySheet {
  public:
    CBeamPropertySheet(CPointSourceBeam& beam, CBeamMode& mode);
    ~CBeamPropertySheet() override;

    // Makes the modeless window (owned by `parent`, the field view) and
    // shows it; its OK button takes Apply's caption, Apply goes.
    bool CreateSheet(CWnd* parent);

    // OK: traces (see the header comment). True when the beam was traced.
    bool Apply();
    // Every built page shows the beam's values again.
    void ReloadPages();
    // The field view's coordinates mode (hint 3) or length unit (hint 4)
    // changed.
    void RefreshCoordinates();
    // The picked point changed: the kinematic page shows it when active.
    void RefreshKinematics();
    // The active page's pending error, shown with the focus on its edit;
    // false when there is none.
    bool ReportPendingError();
    // The active page's entries into the beam (false while it has an error).
    bool SaveActivePage();

    CPointSourceBeam& GetBeam() const { return m_beam; }
    CBeamMode& GetMode() const { return m_mode; }
    CPageParticleProperties& ParticlePage() { return m_particle; }
    CPageEmitterProperties& EmitterPage() { return m_emitter; }
    CPageKinematicValues& KinematicPage() { return m_kinematics; }

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;

  private:
    CPointSourceBeam& m_beam;
    CBeamMode& m_mode;
    CPageParticleProperties m_particle;
    CPageEmitterProperties m_emitter;
    CPageKinematicValues m_kinematics;
};

}  // namespace ShowSpace
