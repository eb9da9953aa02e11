#pragma once
// The About box: two texts, the program's version and two links that open
// in the user's web browser or mail program when clicked. A link that
// cannot be opened beeps and stays blue; one that opened turns purple for
// the rest of the dialog's life.

#include <string>

#include "platform/win/controls.h"
#include "ui/cv_dialog.h"

inline constexpr UINT kAboutTemplate = 100;
inline constexpr int kLinkCursorResource = 1064;

// The version text of the program, shown in control 1264 when set.
void SetProgramVersionText(std::string text);
const std::string& GetProgramVersionText();

class CAboutDlg : public CCVDialog {
  public:
    CAboutDlg(std::string firstText, std::string secondText, UINT templateId = kAboutTemplate);
    bool OnInitDialog() override;

  protected:
    std::string m_strFirst;
    std::string m_strSecond;
};

class CAboutLinkedDlg : public CAboutDlg {
  public:
    // A static control whose text is an address: underlined, blue until it
    // was opened and purple after, with the link cursor.
    class CStaticLink : public CStatic {
      public:
        void PreSubclassWindow() override;
        void OnPaint() override;
        bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
        bool IsVisited() const { return m_bVisited; }

      private:
        bool m_bVisited = false;
    };

    using CAboutDlg::CAboutDlg;
    void DoDataExchange(CDataExchange* dx) override;

    CStaticLink m_link1;  // control 1144
    CStaticLink m_link2;  // control 1143
};
