#pragma once
// The add-in manager's dialogs: the list of add-ins with a check box each
// (CAddinManagerDlg), an add-in's properties as a two-page sheet (general:
// kind, server and commands; description: name and text), a command's
// dialog with its shortcut, and the list of programmable classes to pick
// an automation add-in from.
//
// Every change an add, edit or removal makes is written to the hive at once
// (CAddinManager); OK of the manager writes only the "LoadBehavior" of each
// add-in. RunAddinManagerDialog then sorts and renumbers the add-ins and
// rebuilds their shortcuts and buttons, however the dialog was closed.

#include <string>

#include "app/addin_manager.h"
#include "platform/win/hot_key_ctrl.h"
#include "platform/win/image_list.h"
#include "platform/win/list_ctrl.h"
#include "ui/cv_dialog.h"

// The manager's description of an add-in: its description, or one line per
// command naming its menu text and menu; then its server.
std::string AddinDescriptionText(const CAddin& addin);

class CAddinManagerDlg : public CCVDialog {
  public:
    CAddinManagerDlg(CAddinManager& manager, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    void Fill(int select);
    int Selected() const;
    void RefreshDescription();
    void OnAdd();
    void OnProperties();
    void OnRemove();

    CAddinManager& m_manager;
    CListCtrl m_list;
};

class CAddinPropSheet;

class CAddinProppageGeneral : public CCVPropertyPage {
  public:
    explicit CAddinProppageGeneral(CAddinPropSheet& sheet);

    bool OnInitDialog() override;
    bool OnKillActive() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  private:
    void ShowType();
    void FillCommands(int select);
    int SelectedCommand() const;
    void OnBrowse();
    void OnAddCommand();
    void OnEditCommand();
    void OnDeleteCommand();

    CAddinPropSheet& m_sheet;
    CListCtrl m_commands;
};

class CAddinProppageDescr : public CCVPropertyPage {
  public:
    explicit CAddinProppageDescr(CAddinPropSheet& sheet);

    bool OnInitDialog() override;
    void OnOK() override;

  private:
    CAddinPropSheet& m_sheet;
};

class CAddinPropSheet : public CCVPropertySheet {
  public:
    // `index`: the add-in edited (-1 for a new one); the record is a copy
    // the pages edit.
    CAddinPropSheet(UINT captionId, const CAddin& record, CAddinManager& manager, int index,
                    CWnd* parent);

    // Opens 35 pixels right of and 25 below where a sheet opens by default,
    // so the add-in manager's list stays in sight beside it.
    bool OnInitDialog() override;

    static constexpr int kOffsetX = 35;
    static constexpr int kOffsetY = 25;

    CAddin m_record;
    CAddinManager& m_manager;
    int m_nIndex;

  private:
    CAddinProppageGeneral m_general;
    CAddinProppageDescr m_descr;
};

class CAddinCommandDlg : public CCVDialog {
  public:
    CAddinCommandDlg(const CAddinCommand& command, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    CAddinCommand m_command;

  private:
    void FillPopupFlags();

    CComboBox m_viewFlags;
    CComboBox m_inMenu;
    CComboBox m_popupFlags;
    CComboBox m_icon;
    CImageList m_pictures;  // bitmap 133, shown by the icon choice
    CHotKeyCtrl m_hotKey;
};

class CAddinClassesDlg : public CCVDialog {
  public:
    explicit CAddinClassesDlg(CWnd* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    std::string m_strProgId;

  private:
    CListBox m_classes;
};

// Command 1115: the manager over `parent`, then the add-ins sorted,
// renumbered, their shortcuts and buttons rebuilt. The caller recomputes
// its frame's layout.
void RunAddinManagerDialog(CAddinManager& manager, CWnd* parent);
