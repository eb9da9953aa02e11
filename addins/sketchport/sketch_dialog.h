#pragma once
// The "Select Sketch" dialog (the add-in's own template 202: tree 301, OK
// and Cancel) and the command's user interface on the window layer:
// message boxes, the open-file dialog for a drawing, and this dialog.
//
// The tree shows the document's title at its root and each sketch's path
// name below it, one level per "|"; only a sketch's own item can be chosen,
// and OK is enabled exactly while one is selected. A double click on a
// sketch chooses it.

#include <string>

#include "addins/sketchport/insert_sketch.h"
#include "platform/win/dialog.h"
#include "platform/win/tree_ctrl.h"

namespace Sketchport {

inline constexpr int kSketchTreeId = 301;

class SketchDialog : public CDialog {
  public:
    SketchDialog(const SketchList& list, const std::string& title, CWnd* parent = nullptr);

    // Runs the dialog from the add-in's own template.
    std::intptr_t DoModal() override;
    // The same dialog without a modal loop (pictures of it).
    bool CreateModeless(CWnd* parent = nullptr);
    bool OnInitDialog() override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnOK() override;

    const Sketch* Selected() const { return m_selected; }

  private:
    void UpdateSelection();

    const SketchList& m_list;
    std::string m_title;
    const Sketch* m_selected = nullptr;
    CTreeCtrl m_tree;
};

class WindowSketchportUi : public SketchportUi {
  public:
    void Message(const std::string& text) override;
    std::string ChooseFile() override;
    bool ChooseSketch(const SketchList& list, const std::string& title,
                      const Sketch** chosen) override;
};

}  // namespace Sketchport
