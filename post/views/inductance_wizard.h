#pragma once
// The inductance wizard (field kind 1): L = |Psi / I| from the flux linkage
// or L = 2 W / I^2 from the stored energy, the method chosen on the first
// page.
//
// Pages, in order: welcome (1084, the method), energy (1087, item 3005 W),
// flux (1086, item 3001 Psi), current (1085, item 3002, 3006 with the
// energy method), complete (1088, item 3003, 3007 with the energy method).
// The values window gets, under its inductance root 35452, the group of the
// method (35462 flux, 35461 energy) with the page results. The chapter
// keeps the turns and the texts of the chosen labels for the next run.
//
// The flux page moves labels between its candidate list and the forward
// and return lists with buttons or by dragging them (left or right button;
// a right-button drop asks with menu 203). Only the page's own drags are
// taken: the drag data name one of its lists and the drag it started.

#include <memory>
#include <string>
#include <vector>

#include "platform/win/clipboard.h"
#include "platform/win/image_list.h"
#include "post/views/multi_tree_ctrl.h"
#include "post/views/wizard_sheet.h"
#include "post/wizard_values.h"

namespace ShowSpace {

class CWizardSheetInductance;
class CLWizardPageFlux;

class CWizardChapterInductance : public CWizardValuesChapter {
  public:
    explicit CWizardChapterInductance(CValuesWnd* wnd)
        : CWizardValuesChapter(wnd, WizardKey::kInductance, WizardImage::kInductanceRoot) {}

    int m_nFluxTurns = 0;
    int m_nCurrentTurns = 0;
    std::vector<std::string> m_forward;
    std::vector<std::string> m_return;
    std::vector<std::string> m_current;
};

// The number of turns (1195): 1 to 2000000000; an empty text (32775) or 0
// (30024) keeps the user on the page.
class CTurnsPage : public CWizardPage {
  public:
    using CWizardPage::CWizardPage;
    unsigned GetTurns() const { return m_nTurns; }
    void ShowTurns();

  protected:
    // The turns edit changed: true when a valid number was taken.
    bool ReadTurns();
    CWizardSheetInductance& Sheet() const;
    const CoilCandidate* CandidateOf(const CMultiTreeCtrl& tree, HTREEITEM item) const;

    unsigned m_nTurns = 1;
};

class CLWizardPageWelcome : public CWizardPage {
  public:
    static constexpr int kFluxRadio = 1174;
    static constexpr int kEnergyRadio = 1176;

    CLWizardPageWelcome() : CWizardPage(1084, WizardKey::kByFlux) {}
    unsigned GetWizardButtons() override { return PSWIZB_NEXT; }
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    LRESULT OnWizardNext() override;

    int m_nMethod = -1;  // 0 flux, 1 energy
};

class CLWizardPageEnergy : public CWizardPage {
  public:
    static constexpr int kComputeButton = 1127;
    CLWizardPageEnergy() : CWizardPage(1087, WizardKey::kEnergy) {}
    void ComputeEnergy();
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnWizardBack() override { return 1084; }
    LRESULT OnWizardNext() override { return 1085; }
};

// The flux page's receiver of its own drags.
class CFluxDropTarget : public COleDropTarget {
  public:
    explicit CFluxDropTarget(CLWizardPageFlux& page) : m_page(page) {}
    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point) override;
    void OnDragLeave(CWnd* wnd) override;
    DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT dropDefault,
                        DROPEFFECT dropList, CPoint point) override;

  private:
    CLWizardPageFlux& m_page;
    bool m_bRightButton = false;
};

class CLWizardPageFlux : public CTurnsPage {
  public:
    static constexpr int kForward = 1054;
    static constexpr int kReturn = 1055;
    static constexpr int kToForward = 1193;
    static constexpr int kToReturn = 1191;
    static constexpr int kFromForward = 1194;
    static constexpr int kFromReturn = 1192;
    static constexpr unsigned kDropMenu = 203;

    CLWizardPageFlux();
    ~CLWizardPageFlux() override;

    CMultiTreeCtrl& Candidates() { return m_candidates; }
    CMultiTreeCtrl& Forward() { return m_forward; }
    CMultiTreeCtrl& Return() { return m_return; }
    // Psi of the lists, shown and stored; when a part cannot be integrated
    // the page shows the reason in a message box and Psi is 0.
    double ComputeFlux();
    // The flux of one list; FLT_MAX when it holds the symmetry mark. A part
    // that cannot be integrated gives no flux and its reason in `error`.
    ListFlux FluxOfTree(CMultiTreeCtrl& tree, std::string* error = nullptr);
    // Moves the items of `list` from `source` to the top level of `target`
    // (sorted, selected, with their images, bold state and data; texts cut
    // to 16 characters); answers how many moved.
    int MoveTreeItems(CMultiTreeCtrl& source, CMultiTreeCtrl& target,
                      const std::vector<HTREEITEM>& list);
    // A list holding the symmetry mark and other items sends the others back
    // to the candidates; answers how many.
    int NormalizeList(CMultiTreeCtrl& tree);
    // The selected items of `source` (expanded parts) into `target`.
    int MoveSelected(CMultiTreeCtrl& source, CMultiTreeCtrl& target);
    void EnableMoveButtons();
    // The list of the page at a point of the page; null elsewhere.
    CMultiTreeCtrl* TreeAt(CPoint point);
    bool IsDragging() const { return m_pDragSource != nullptr; }

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT OnWizardBack() override { return 1084; }
    LRESULT OnWizardNext() override { return 1085; }

  private:
    friend class CFluxDropTarget;
    void BeginDrag(CMultiTreeCtrl& tree, HTREEITEM item);
    // The drop: the drag data must be this page's drag from one of its
    // lists.
    bool AcceptDrop(COleDataObject* data, CMultiTreeCtrl& target);
    CMultiTreeCtrl* TreeOfId(int id);

    CMultiTreeCtrl m_candidates, m_forward, m_return;
    CImageList m_images;
    CFluxDropTarget m_target{*this};
    UINT m_nFormat = 0;
    std::vector<HTREEITEM> m_dragList;
    CMultiTreeCtrl* m_pDragSource = nullptr;
    std::unique_ptr<CImageList> m_pDragImage;
    // Tells this page's drags from any other: changes with every drag.
    std::uint32_t m_nDragSerial = 0;
};

class CLWizardPageCurrent : public CTurnsPage {
  public:
    CLWizardPageCurrent() : CTurnsPage(1085, WizardKey::kFluxCurrent) {}
    CMultiTreeCtrl& Tree() { return m_tree; }
    // I of the selected items, shown and stored.
    double SumCurrents();

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT OnWizardBack() override;
    LRESULT OnWizardNext() override { return 1088; }

  private:
    CMultiTreeCtrl m_tree;
    CImageList m_images;
};

class CLWizardPageComplete : public CWizardPage {
  public:
    static constexpr int kFirstEdit = 1175;
    static constexpr int kCurrentEdit = 1080;
    CLWizardPageComplete() : CWizardPage(1088, WizardKey::kFluxInductance) {}
    bool OnInitDialog() override;
    bool OnSetActive() override;
    // I = 0 (opened from a result without a current): refused, message
    // 35463.
    bool OnKillActive() override;
    bool OnWizardFinish() override;
    LRESULT OnWizardBack() override { return 1085; }

    float m_fFirst = 0.0f;  // W or Psi
    float m_fCurrent = 0.0f;

  private:
    CEditFloat m_editFirst{&m_fFirst}, m_editCurrent{&m_fCurrent};
};

class CWizardSheetInductance : public CWizardSheet {
  public:
    CWizardSheetInductance(FieldView* view, CWnd* parent);

    // 3001 flux, 3002 and 3006 current, 3003 and 3007 complete, 3005
    // energy, the others the welcome page; 3005-3007 and 35461 choose the
    // energy method.
    int GetStartPage(int itemKey) override;
    // The coil parts, the contour entry and the symmetry mark, built on
    // first use; a current that cannot be taken is told in a message box.
    std::vector<CoilCandidate>& Candidates();
    CWizardChapterInductance* GetInductanceChapter() const;
    bool IsEnergyMethod() const { return m_bEnergy; }
    void SetEnergyMethod(bool energy) { m_bEnergy = energy; }

    CLWizardPageWelcome m_welcome;
    CLWizardPageEnergy m_energy;
    CLWizardPageFlux m_flux;
    CLWizardPageCurrent m_current;
    CLWizardPageComplete m_complete;

  private:
    bool m_bEnergy = false;
    bool m_bBuilt = false;
    std::vector<CoilCandidate> m_candidates;
};

}  // namespace ShowSpace
