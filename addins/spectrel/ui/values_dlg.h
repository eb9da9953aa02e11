#pragma once
// The Values dialog: the tree of the quantities the active problem offers,
// each with its components. Selecting a value node makes the Harmonics
// dialog read and analyse it at once; OK keeps the choice, Cancel lets the
// Harmonics dialog go back to the value it had.

#include "platform/win/dialog.h"
#include "platform/win/image_list.h"
#include "platform/win/tree_ctrl.h"

class CSpectrelDlg;

class CValuesDlg : public CDialog {
  public:
    enum : int { kTree = 203 };
    explicit CValuesDlg(CSpectrelDlg& owner) : m_owner(owner) {}

    std::intptr_t DoModal() override;
    bool CreateModeless(CWnd* parent);
    CTreeCtrl& Tree() { return m_tree; }
    // The tree's images (bitmap 205); empty when they could not be made.
    const CImageList& Images() const { return m_images; }

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool PreTranslateMessage(MSG* msg) override;

  private:
    CSpectrelDlg& m_owner;
    CImageList m_images;
    CTreeCtrl m_tree;
    bool m_building = false;
};
