#pragma once
// The copy, move and rotate dialog of the model editor: it asks for the
// transform that copy (command 32810) applies to the selection n times and
// move (command 32807) applies once. Coordinates are shown and typed in the
// model's display form (length unit, Cartesian or polar) and stored in
// metres. Copy offers translate, rotate and mirror (one copy); move offers
// translate, rotate and scale.

#include <array>
#include <cstdint>
#include <memory>

#include "base/geometry.h"
#include "model/model_doc.h"
#include "ui/cv_dialog.h"

class CEditFloat;

namespace ModelSpace {

struct CopyMoveData {
    enum Kind : int32_t { kTranslate = 0, kRotate = 1, kScale = 2, kMirror = 3 };
    enum Operation : int32_t { kCopy = 0, kMove = 1 };

    // The transform (metres, degrees). A new record: translate by (0, 0),
    // centre (0, 0), angle 0, factor 1.
    int32_t kind = kTranslate;
    FloatPoint vector{0.0f, 0.0f};
    FloatPoint centre{0.0f, 0.0f};
    double angle = 0.0;
    double factor = 1.0;
    double sine = 0.0;
    double cosine = 1.0;
    // The command: copy or move; the kind it does not offer (scale for
    // copy, mirror for move); the number of copies (1 for move and mirror).
    int32_t operation = kCopy;
    int32_t hiddenKind = kScale;
    int32_t copies = 1;
    ModelCoordinates coordinates;

    class CMDialog;

    // The record a copy or move command starts from: the transform of the
    // last confirmed dialog of that command, one copy, the model's
    // coordinate settings.
    static CopyMoveData ForCopy(const ModelCoordinates& settings);
    static CopyMoveData ForMove(const ModelCoordinates& settings);
    // Back to the start of a run (translate by (0, 0), factor 1) for both.
    static void ResetRemembered();

    // Runs the dialog on this record. On OK the record takes the values and
    // the remembered transform of copy (unless the kind is scale) and of
    // move (unless it is mirror) take its transform. True when confirmed and
    // the transform changes the geometry: a non-zero vector, a non-zero
    // angle, a mirror, or a factor other than 1. Cancel changes nothing.
    bool RunDialog(CWnd* parent = nullptr);

    // The parameters of the model's copy and move workers.
    TransformParameters ToParameters() const;
};

class CopyMoveData::CMDialog : public CCVDialog {
  public:
    static constexpr UINT kTemplateId = 1017;
    static constexpr int kFieldCount = 8;
    // The controls of fields 0..7: vector x, y, centre x, y, rotation angle,
    // scale factor, mirror-line angle, number of copies.
    static constexpr std::array<int, kFieldCount> kFieldIds = {1176, 1177, 1160, 1161,
                                                               1178, 1180, 1181, 1179};

    explicit CMDialog(CopyMoveData& data, CWnd* parent = nullptr);
    ~CMDialog() override;

    // On OK the record takes, in order: copies (1 for mirror and move, else
    // field 7 truncated), kind, vector (translate only, else 0), centre
    // (rotate, scale and mirror, else 0), angle (field 6 for mirror, else
    // field 4), factor (scale only, else 1), sine and cosine of the angle.
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Shows and enables the fields of the chosen kind with their caption
    // and unit texts, hides and disables the others.
    void ShowFieldsForKind();
    // Checks a typed number: a syntax error, a factor <= 0 (30021) or a
    // copies count below 1 or not whole (30022) becomes the pending error.
    void OnNumberChanged(int controlId);

    static FloatPoint ToDisplay(FloatPoint model, const ModelCoordinates& settings);
    static FloatPoint FromDisplay(FloatPoint display, const ModelCoordinates& settings);

    int Kind() const { return m_kind; }
    float FieldValue(int field) const { return m_values[static_cast<std::size_t>(field)]; }

  private:
    int m_kind = 0;
    int m_shownKind = -1;
    std::array<float, kFieldCount> m_values{};
    std::array<std::unique_ptr<CEditFloat>, kFieldCount> m_fields;
    CopyMoveData& m_data;
};

// The copy and move commands: the dialog on the remembered record, then, when
// it asks for a change, one CopyOperation (copies of the selection) or
// MoveOperation (the selection moved in place) in the context. True when
// the model was asked to change.
bool CopySelectionWithDialog(CModelDocImpl& doc, const EditContext& context,
                             CWnd* parent = nullptr);
bool MoveSelectionWithDialog(CModelDocImpl& doc, const EditContext& context,
                             CWnd* parent = nullptr);

}  // namespace ModelSpace
