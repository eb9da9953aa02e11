#pragma once
// The calculator wizards' framework: modal property sheets in wizard mode
// (Back, Next, Finish) whose pages each yield one value, written into an
// item of the wizard's chapter of the values window, so that the results
// stay in view after the sheet closes. Double-clicking such an item opens
// the wizard again at the page that made it.
//
// - CWizardSheet: the sheet of one field view; the values window is that
//   view's frame's values pane (none: the pages still compute, nothing is
//   stored). The parent item is where the pages insert their results.
// - CWizardPage: a page with a value edit (1184) between its caption
//   (1183), symbol (1182) and unit (1185), and title texts (1049 in the
//   heading font of string 35454, 1181 in the font of 35455). A value that
//   is not a number keeps the user on the page (message 32775).
// - CWizardValuesChapter: the chapter of a wizard's results (root 35451
//   capacitance, 35452 inductance); cleared when the results change in
//   place (a new time layer).
// - RunCalculatorWizard: commands 35580 and 35581 of the field view.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/gdi_objects.h"
#include "post/views/values_chapter.h"
#include "ui/cv_dialog.h"
#include "ui/number_edits.h"

class CCmdUI;

namespace ShowSpace {

class FieldFrame;
class FieldView;
class CValuesWnd;
class ShowDoc;
class CWizardValuesChapter;

// Keys of the wizards' items in the values window, their groups and texts.
namespace WizardKey {
inline constexpr int kCapacitance = 35451;  // sheet caption and chapter root
inline constexpr int kInductance = 35452;
inline constexpr int kImpedance = 35453;
inline constexpr int kHeadingFont = 35454;
inline constexpr int kSubtitleFont = 35455;
inline constexpr int kSymmetry = 35460;
inline constexpr int kByEnergy = 35461;  // group of the energy results
inline constexpr int kByFlux = 35462;    // group of the flux results
inline constexpr int kZeroCurrent = 35463;
inline constexpr int kContour = 35464;
inline constexpr int kByCharge = 35465;  // group of the charge results
inline constexpr int kNotAvailable = 35467;
// Inductance results.
inline constexpr int kFlux = 3001;
inline constexpr int kFluxCurrent = 3002;
inline constexpr int kFluxInductance = 3003;
inline constexpr int kEnergy = 3005;
inline constexpr int kEnergyCurrent = 3006;
inline constexpr int kEnergyInductance = 3007;
// Capacitance results.
inline constexpr int kVoltage = 3021;
inline constexpr int kCharge = 3022;
inline constexpr int kFieldEnergy = 3023;
inline constexpr int kByChargeCapacitance = 3024;
inline constexpr int kByEnergyCapacitance = 3025;
}  // namespace WizardKey

// Controls every page may have.
namespace WizardControl {
inline constexpr int kHeading = 1049;
inline constexpr int kSubtitle = 1181;
inline constexpr int kSymbol = 1182;
inline constexpr int kCaption = 1183;
inline constexpr int kValue = 1184;
inline constexpr int kUnit = 1185;
inline constexpr int kLabels = 1187;
inline constexpr int kTurns = 1195;
}  // namespace WizardControl

namespace WizardCommand {
inline constexpr UINT kCalculator = 35580;
inline constexpr UINT kImpedance = 35581;
}  // namespace WizardCommand

// Images of the values window (bitmap 192).
namespace WizardImage {
inline constexpr int kGroupClosed = 2;
inline constexpr int kGroupOpen = 3;
inline constexpr int kResult = 4;
inline constexpr int kInductanceRoot = 26;
inline constexpr int kCapacitanceRoot = 27;
}  // namespace WizardImage

// Line n of a text (lines split at '\n'); empty when there is none.
std::string TextLine(const std::string& text, int n);
// The window text of a dialog's control without trailing blanks and '='
// characters; empty when the control does not exist.
std::string GetDlgItemLabel(CWnd* page, int id);
// Makes `font` from a description of three lines: face name, size in
// points, style letters (b bold, i italic, u underline, s strike-out).
// False for a description without face or size.
bool CreateDescribedFont(CFont& font, const std::string& description);

class CWizardSheet : public CCVPropertySheet {
  public:
    // A sheet of the wizard whose caption and chapter root is `rootKey`,
    // started from `view` (its frame's values pane receives the results).
    CWizardSheet(int rootKey, FieldView* view, CWnd* parent);

    // The page to open for a values-window item key; also sets the parent
    // item.
    virtual int GetStartPage(int itemKey);

    int GetRootKey() const { return m_nRootKey; }
    FieldView* GetFieldView() const { return m_pView; }
    FieldFrame* GetFieldFrame() const;
    // The frame's values pane; null when it has none.
    CValuesWnd* GetValuesWnd() const;
    ShowDoc* GetShowDoc() const;
    // The wizard's chapter of the values window; null without one.
    CWizardValuesChapter* GetChapter() const;
    CValuesItem* GetParentItem() const { return m_pParentItem; }
    void SetParentItem(CValuesItem* item) { m_pParentItem = item; }
    // The item with `key` becomes the parent item, or its parent when it
    // lies deeper than level 1; none without it or without values window.
    void SetParentFromKey(int key);
    // The values item of a key in any chapter; null without values window.
    CValuesItem* FindItem(int key) const;

  private:
    FieldView* m_pView;
    int m_nRootKey;
    CValuesItem* m_pParentItem = nullptr;
};

class CWizardPage : public CCVPropertyPage {
  public:
    CWizardPage(UINT templateId, int resultKey);

    // Finds or makes the values item of the page's result under the sheet's
    // parent item; `store` writes the page's value into it, otherwise the
    // item's value is loaded into the edit; `select` selects it. Null
    // without values window.
    virtual CValuesItem* UpdateValuesItem(bool select, bool store);
    // Back unless first, Next unless last, Finish when last.
    virtual unsigned GetWizardButtons();

    int GetResultKey() const { return m_nResultKey; }
    void SetResultKey(int key) { m_nResultKey = key; }
    float GetResultValue() const { return m_fResult; }
    // Shows a value in the edit (1184) and keeps it as the page's value.
    void ShowResult(double value);
    CWizardSheet* GetWizardSheet() const;

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

  protected:
    bool HasControl(int id) const;
    void SetPendingError(int id, const std::string& text);
    void ClearPendingError(int id);
    // Checks the value edit's text: invalid keeps the page; a valid one is
    // stored. False when invalid.
    bool CheckValueEdit();
    // Inserts an item under `parent` (its caption, symbol and unit from the
    // page's controls for a key below 10000) into the sheet's chapter.
    CValuesItem* MakeItem(CValuesItem* parent, int key, int image, int selectedImage, int captionId,
                          int symbolId, int unitId, double value);
    // A group item (key >= 10000, images 2/3) under `parent`, made when
    // missing.
    CValuesItem* EnsureGroup(CValuesItem* parent, int key);

    int m_nResultKey;
    float m_fResult = 0.0f;
    CEditFloat m_editResult{&m_fResult};

  private:
    CFont m_headingFont;
    CFont m_subtitleFont;
};

class CWizardValuesChapter : public CValuesChapter {
  public:
    CWizardValuesChapter(CValuesWnd* wnd, int rootKey, int rootImage)
        : CValuesChapter(wnd), m_nRootKey(rootKey), m_nRootImage(rootImage) {}

    int GetRootKey() const { return m_nRootKey; }
    void Init() override;
    // Opens the wizard at the page of the item (the root: the first page).
    bool OnActivate(CValuesItem& item, UINT hitFlags) override;
    void OnResultsChanged() override { Clear(); }

  private:
    int m_nRootKey;
    int m_nRootImage;
};

// Makes the wizard chapter of a values window for a field kind: 0
// capacitance, 1 and 4 inductance, any other none.
std::unique_ptr<CWizardValuesChapter> MakeWizardChapter(CValuesWnd* wnd, int fieldKind);

// The wizards of another family of results: the sheet of a root key (null
// for a key that is not the family's) and the chapters it adds to a values
// window of a field kind (after the one of MakeWizardChapter).
struct WizardFamily {
    std::function<std::unique_ptr<CWizardSheet>(int rootKey, FieldView* view, CWnd* parent)> sheet;
    std::function<std::vector<std::unique_ptr<CWizardValuesChapter>>(CValuesWnd* wnd,
                                                                     int fieldKind)>
        chapters;
};
void RegisterWizardFamily(WizardFamily family);
// Every wizard chapter of a values window of a field kind, in order.
std::vector<std::unique_ptr<CWizardValuesChapter>> MakeWizardChapters(CValuesWnd* wnd,
                                                                      int fieldKind);

// Commands 35580 and 35581 of a field view: without a root key, 35580
// takes 35451 for field kind 0 and 35452 for field kinds 1 and 4, 35581
// takes 35453 for field kind 4; the sheet of the root key (a registered
// family's for the keys that are not the general family's; none: "not
// available in this build") runs modally, opened at the page of `itemKey`
// when that is above 0. Answers how the sheet ended (ID_WIZFINISH,
// IDCANCEL), 0 when no sheet ran.
std::intptr_t RunCalculatorWizard(FieldView* view, UINT command, int rootKey, int itemKey);
// Their menu state: 35580 "Capacitance..." (field kind 0) or
// "Inductance..." (1 and 4), 35581 "Impedance..." (4); otherwise disabled.
void UpdateCalculatorWizard(const ShowDoc* doc, CCmdUI* ui);

}  // namespace ShowSpace
