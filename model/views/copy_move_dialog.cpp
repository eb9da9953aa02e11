/*
 * Asks for a transform in a modal dialog and applies it to a model's selection as one undoable
 * copy or move. A command starts from its remembered transform in a CopyMoveData record; the
 * dialog turns that into display values in a float array to which its edits are bound, and OK
 * converts them back into the record. The confirmed record updates the remembered transforms,
 * which outlive the dialog, and then reaches the document as parameters between BeginOperation and
 * EndOperation. Typed numbers are checked as they change, and a refused one stays pending in
 * m_validation.
 */
#include "model/views/copy_move_dialog.h"

#include <cmath>
#include <memory>
#include <string>

#include "base/geometry.h"
#include "base/text_utils.h"
#include "model/undo.h"
#include "platform/resources.h"
#include "platform/win/dialog.h"
#include "ui/number_edits.h"

namespace ModelSpace {

namespace {

constexpr unsigned kIdsTitles = 1007;
constexpr unsigned kIdsFactorNotPositive = 30021;
constexpr unsigned kIdsCopiesNotWhole = 30022;
constexpr int kKindText = 32855;
constexpr int kFirstRadio = 1036;
constexpr int kFirstNumberId = 1160;
constexpr int kLastNumberId = 1181;
constexpr int kFactorField = 5;
constexpr int kCopiesField = 7;

// The transform part of a record, which the remembered records keep.
struct RememberedTransform {
    int32_t kind = CopyMoveData::kTranslate;
    FloatPoint vector{0.0f, 0.0f};
    FloatPoint centre{0.0f, 0.0f};
    double angle = 0.0;
    double factor = 1.0;
    // Sine and cosine must agree with angle, since they are copied along with it and not
    // recomputed on loading; these defaults belong to 0 degrees.
    double sine = 0.0;
    double cosine = 1.0;
};

RememberedTransform& Remembered(int32_t operation) {
    // Function-local statics keep one transform per command for the rest of the run; callers get a
    // reference and write through it.
    static RememberedTransform copy;
    static RememberedTransform move;
    return operation == CopyMoveData::kMove ? move : copy;
}

CopyMoveData FromRemembered(int32_t operation, const ModelCoordinates& settings) {
    const RememberedTransform& r = Remembered(operation);
    CopyMoveData data;
    data.kind = r.kind;
    data.vector = r.vector;
    data.centre = r.centre;
    data.angle = r.angle;
    data.factor = r.factor;
    data.sine = r.sine;
    data.cosine = r.cosine;
    data.operation = operation;
    data.hiddenKind =
        operation == CopyMoveData::kMove ? CopyMoveData::kMirror : CopyMoveData::kScale;
    // The number of copies is not remembered, so each dialog starts at one.
    data.copies = 1;
    data.coordinates = settings;
    return data;
}

void Remember(int32_t operation, const CopyMoveData& data) {
    RememberedTransform& r = Remembered(operation);
    r.kind = data.kind;
    r.vector = data.vector;
    r.centre = data.centre;
    r.angle = data.angle;
    r.factor = data.factor;
    r.sine = data.sine;
    r.cosine = data.cosine;
}

// Which fields each kind shows (bit i: field i), for copy and for move.
constexpr unsigned FieldMask(int32_t operation, int32_t kind) {
    // Example: rotate for copy is 0b10011100, bits 2, 3, 4 and 7, which shows centre x and y, the
    // rotation angle and the number of copies. Move drops bit 7. The kind a command does not offer
    // has mask 0 and shows no field.
    const bool copy = operation == CopyMoveData::kCopy;
    switch (kind) {
        case CopyMoveData::kTranslate:
            return copy ? 0b10000011u : 0b00000011u;
        case CopyMoveData::kRotate:
            return copy ? 0b10011100u : 0b00011100u;
        case CopyMoveData::kScale:
            return copy ? 0u : 0b00101100u;
        case CopyMoveData::kMirror:
            return copy ? 0b01001100u : 0u;
        default:
            return 0u;
    }
}

void ShowControl(CWnd* wnd, bool show) {
    // Callers pass the results of GetDlgItem and GetWindow unchecked, and both give null when
    // there is no such window.
    if (wnd == nullptr) return;
    wnd->ShowWindow(show ? SW_SHOW : SW_HIDE);
    wnd->EnableWindow(show);
}

}  // namespace

// ---------------------------------------------------------------------------
// CopyMoveData

CopyMoveData CopyMoveData::ForCopy(const ModelCoordinates& settings) {
    return FromRemembered(kCopy, settings);
}

CopyMoveData CopyMoveData::ForMove(const ModelCoordinates& settings) {
    return FromRemembered(kMove, settings);
}

void CopyMoveData::ResetRemembered() {
    Remembered(kCopy) = RememberedTransform{};
    Remembered(kMove) = RememberedTransform{};
}

bool CopyMoveData::RunDialog(CWnd* parent) {
    CMDialog dialog(*this, parent);
    // DoModal writes to the record only on OK, so a cancelled dialog leaves both the record and
    // the remembered transforms as they were.
    if (dialog.DoModal() != IDOK) return false;
    // One confirmed dialog feeds both commands: a rotation entered for copy is also offered by the
    // next move. The two exceptions keep each command from starting on a kind whose radio button
    // it hides.
    if (kind != kScale) Remember(kCopy, *this);
    if (kind != kMirror) Remember(kMove, *this);
    // An unchanged geometry answers false even after OK, so the commands then open no operation;
    // the transform has been remembered all the same.
    switch (kind) {
        case kTranslate:
            return vector.x != 0.0f || vector.y != 0.0f;
        case kRotate:
            return angle != 0.0;
        case kMirror:
            return true;
        case kScale:
            return factor != 1.0;
        default:
            return false;
    }
}

TransformParameters CopyMoveData::ToParameters() const {
    TransformParameters p;
    p.kind = kind;
    p.x = vector.x;
    p.y = vector.y;
    p.x2 = centre.x;
    p.y2 = centre.y;
    p.angle = angle;
    p.scale = factor;
    p.sine = sine;
    p.cosine = cosine;
    return p;
}

// ---------------------------------------------------------------------------
// CMDialog

CopyMoveData::CMDialog::CMDialog(CopyMoveData& data, CWnd* parent)
    : CCVDialog(kTemplateId, parent), m_kind(data.kind), m_data(data) {
    // Each edit keeps a pointer into m_values, so the array has to stay in place for as long as
    // the edits exist.
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        m_fields[i] = std::make_unique<CEditFloat>(&m_values[i]);
    }
    m_values[kCopiesField] = static_cast<float>(data.copies);
    const FloatPoint vector = ToDisplay(data.vector, data.coordinates);
    const FloatPoint centre = ToDisplay(data.centre, data.coordinates);
    m_values[0] = vector.x;
    m_values[1] = vector.y;
    m_values[2] = centre.x;
    m_values[3] = centre.y;
    // The one stored angle fills both the rotation and the mirror-line field, because the user may
    // switch kind inside the dialog and DoModal reads only the field of the final kind.
    m_values[4] = static_cast<float>(data.angle);
    m_values[6] = static_cast<float>(data.angle);
    m_values[kFactorField] = static_cast<float>(data.factor);
}

CopyMoveData::CMDialog::~CMDialog() = default;

FloatPoint CopyMoveData::CMDialog::ToDisplay(FloatPoint model, const ModelCoordinates& settings) {
    return ModelCoordinates::ToDisplay(model, settings);
}

FloatPoint CopyMoveData::CMDialog::FromDisplay(FloatPoint display,
                                               const ModelCoordinates& settings) {
    return ModelCoordinates::FromDisplay(display, settings);
}

bool CopyMoveData::CMDialog::OnInitDialog() {
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        m_fields[i]->SubclassDlgItem(kFieldIds[i], this);
    }
    const bool result = CCVDialog::OnInitDialog();
    // The radio ids do not follow the order of the kinds: scale (2) is 1040, while mirror (3) is
    // 1038.
    const int hiddenRadio = m_data.hiddenKind == kScale ? 1040 : 1038;
    ShowControl(GetDlgItem(hiddenRadio), false);
    SetWindowText(GetTextLine(LoadResString(kIdsTitles), m_data.operation));
    const ModelCoordinates& c = m_data.coordinates;
    const CoordinateContext context{c.first, c.polar, c.lengthUnit};
    const int line = 2 * c.first + (c.polar ? 1 : 0);
    for (int id = 32850; id <= 32853; ++id) GetEngine().SetResourceLineText(id, line, context);
    SetCoordinateUnitLabels(this, 1048, 1045, c.lengthUnit, c.polar);
    SetCoordinateUnitLabels(this, 1044, 1046, c.lengthUnit, c.polar);
    return result;
}

void CopyMoveData::CMDialog::DoDataExchange(CDataExchange* dx) {
    CCVDialog::DoDataExchange(dx);
    DDX_Radio(dx, kFirstRadio, m_kind);
    // Loading always refreshes the fields; saving does so only when another radio button was
    // chosen. m_shownKind starts at -1, which matches no kind.
    if (!dx->m_bSaveAndValidate || m_kind != m_shownKind) ShowFieldsForKind();
}

void CopyMoveData::CMDialog::ShowFieldsForKind() {
    m_shownKind = m_kind;
    if (CWnd* text = GetDlgItem(kKindText)) {
        text->SetWindowText(GetTextLine(LoadResString(kKindText), m_kind));
    }
    const unsigned mask = FieldMask(m_data.operation, m_kind);
    for (int i = 0; i < kFieldCount; ++i) {
        CWnd* field = GetDlgItem(kFieldIds[static_cast<std::size_t>(i)]);
        if (field == nullptr) continue;
        const bool show = (mask >> i & 1u) != 0;
        // The caption and the unit text are found as the window neighbours of the edit, so the
        // control order in the dialog template must keep caption, edit and unit together.
        ShowControl(field->GetWindow(GW_HWNDPREV), show);
        ShowControl(field, show);
        ShowControl(field->GetWindow(GW_HWNDNEXT), show);
    }
    // A refused value in a field that is no longer offered is no error.
    for (int i = 0; i < kFieldCount; ++i) {
        const bool shown = (mask >> i & 1u) != 0;
        // Example: a factor of 0 is pending on control 1180 when move switches from scale to
        // rotate. Bit 5 of 0b00011100 is clear, so the error is dropped.
        if (!shown && m_validation.invalid != 0 &&
            m_validation.invalidControl == kFieldIds[static_cast<std::size_t>(i)]) {
            m_validation = CCVValidationState{};
        }
    }
}

void CopyMoveData::CMDialog::OnNumberChanged(int controlId) {
    int field = -1;
    for (int i = 0; i < kFieldCount; ++i) {
        if (kFieldIds[static_cast<std::size_t>(i)] == controlId) field = i;
    }
    // The id range tested in OnCommand is wider than the set of fields; 1162, for instance, lies
    // inside it but belongs to no field.
    if (field < 0) return;
    CEditFloat& edit = *m_fields[static_cast<std::size_t>(field)];
    // The control is noted before the checks so that ShowFieldsForKind can later tell whose error
    // is pending.
    m_validation.invalidControl = controlId;
    m_validation.warned = 0;
    std::string text;
    if (edit.GetErrorText(&text) != 0) {
        m_validation.invalid = 1;
        m_validation.errorText = text;
        return;
    }
    const double value = m_values[static_cast<std::size_t>(field)];
    // The syntax has passed by now, leaving the range rules. A copies value of 2.5 is refused
    // because its floor is 2, and 0 because it is below 1.
    if (field == kFactorField && value <= 0.0) {
        m_validation.invalid = 1;
        m_validation.errorText = LoadResString(kIdsFactorNotPositive);
    } else if (field == kCopiesField && (value < 1.0 || value != std::floor(value))) {
        m_validation.invalid = 1;
        m_validation.errorText = LoadResString(kIdsCopiesNotWhole);
    } else {
        m_validation = CCVValidationState{};
    }
}

bool CopyMoveData::CMDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == EN_CHANGE && id >= kFirstNumberId && id <= kLastNumberId) {
        OnNumberChanged(id);
        return true;
    }
    return CCVDialog::OnCommand(wParam, lParam);
}

std::intptr_t CopyMoveData::CMDialog::DoModal() {
    const std::intptr_t result = CCVDialog::DoModal();
    if (result != IDOK) return result;
    CopyMoveData& d = m_data;
    // The copies field is hidden for mirror and for move, so its content is ignored there.
    d.copies = m_kind == kMirror || d.operation == kMove
                   ? 1
                   : static_cast<int32_t>(m_values[kCopiesField]);
    d.kind = m_kind;
    // Values the chosen kind does not use are reset, so they are not remembered either: after a
    // translate by (5, 0), a confirmed rotate stores the vector (0, 0).
    d.vector = m_kind == kTranslate
                   ? FromDisplay(FloatPoint{m_values[0], m_values[1]}, d.coordinates)
                   : FloatPoint{0.0f, 0.0f};
    d.centre = m_kind == kRotate || m_kind == kScale || m_kind == kMirror
                   ? FromDisplay(FloatPoint{m_values[2], m_values[3]}, d.coordinates)
                   : FloatPoint{0.0f, 0.0f};
    // Unlike vector and factor, the angle is not reset: translate and scale also take field 4, so
    // a remembered rotation of 30 degrees survives a translate.
    d.angle = m_kind == kMirror ? m_values[6] : m_values[4];
    d.factor = m_kind == kScale ? m_values[kFactorField] : 1.0;
    // Computed last, from the angle just stored; 90 degrees gives sine 1 and cosine 0.
    d.sine = SinDeg(d.angle);
    d.cosine = CosDeg(d.angle);
    return result;
}

// ---------------------------------------------------------------------------
// Commands

bool CopySelectionWithDialog(CModelDocImpl& doc, const EditContext& context, CWnd* parent) {
    CopyMoveData data = CopyMoveData::ForCopy(doc.coordinates);
    // The dialog runs before BeginOperation, so cancelling it adds no history entry and costs no
    // redoable ones.
    if (!data.RunDialog(parent)) return false;
    doc.BeginOperation(std::make_unique<CopyOperation>(), context);
    try {
        doc.CopySelectionBy(data.ToParameters(), data.copies, context);
    } catch (...) {
        // The operation must be closed on this path too, or the document would go on recording
        // after the exception has left.
        doc.EndOperation();
        throw;
    }
    doc.SetModifiedFlag(true);
    doc.EndOperation();
    return true;
}

bool MoveSelectionWithDialog(CModelDocImpl& doc, const EditContext& context, CWnd* parent) {
    CopyMoveData data = CopyMoveData::ForMove(doc.coordinates);
    if (!data.RunDialog(parent)) return false;
    doc.BeginOperation(std::make_unique<MoveOperation>(), context);
    try {
        // The document is marked modified only when the transform reports a change, yet the
        // command still answers true, as the model was asked to change.
        if (doc.TransformSelection(data.ToParameters(), context)) doc.SetModifiedFlag(true);
    } catch (...) {
        doc.EndOperation();
        throw;
    }
    doc.EndOperation();
    return true;
}

}  // namespace ModelSpace
