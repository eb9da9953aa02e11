#pragma once
// The vertex dialog of the model editor (command 32809): the user types a
// point in the model's display form (length unit; radius and angle in
// degrees when the coordinates are polar) and each OK adds a vertex there
// as one undoable AddNodeOperation; the dialog stays open for the next
// one. Cancel or the close box end it. A point that lies on an existing
// vertex (within the model's tolerance) adds nothing; one on an edge
// splits it.

#include "model/model_doc.h"
#include "ui/cv_dialog.h"
#include "ui/number_edits.h"

namespace ModelSpace {

class NodesDialog : public CCVDialog {
  public:
    static constexpr UINT kTemplateId = 1062;
    static constexpr int kXId = 1176;
    static constexpr int kYId = 1177;
    static constexpr int kXCaptionId = 35040;
    static constexpr int kYCaptionId = 35041;
    static constexpr int kXUnitId = 1048;
    static constexpr int kYUnitId = 1045;

    NodesDialog(CModelDocImpl& doc, const EditContext& context, CWnd* parent = nullptr);

    bool OnInitDialog() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Adds the typed vertex (or reports the refused number) and stays open.
    void OnOK() override;

    // Vertices this dialog has added.
    int AddedCount() const { return m_added; }

  private:
    void OnNumberChanged(int id);

    CModelDocImpl& m_doc;
    EditContext m_context;
    float m_x = 0.0f;
    float m_y = 0.0f;
    CEditFloat m_editX;
    CEditFloat m_editY;
    int m_added = 0;
};

}  // namespace ModelSpace
