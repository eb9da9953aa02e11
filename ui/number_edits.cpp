/*
 * Binds edit boxes to float, double and path variables, so that typing updates the variable and
 * UpdateText or ShowPath writes it back as text. The edits take EN_CHANGE in OnChildNotify; the
 * numeric ones read it only while they have the focus, the path edit unless it is setting the text
 * itself. A text that is no number sets m_nInvalid and leaves the variable alone, and GetErrorText
 * reports it later. CEditSync joins several float edits, so that a change in one is copied to the
 * others while syncing is on. The bound variables are held by pointer and must outlive the edits.
 */
#include "ui/number_edits.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "base/length_units.h"
#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/doc_template.h"
#include "platform/exceptions.h"
#include "platform/native_path.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"
#include "platform/win/dialog.h"
#include "platform/win/file_dialog.h"

namespace {

// The zero words of float and double edits, loaded when an edit is
// subclassed (each family keeps its own copy).
std::string& FloatZeroWord() {
    static std::string word;
    return word;
}
std::string& DoubleZeroWord() {
    static std::string word;
    return word;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string WithoutLeadingBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The text of a value as the edits show it; `zeroWord` for the value 0 in
// zero mode 1, nothing in the other non-zero modes.
std::string ShowValue(double value, int zeroMode, const std::string& zeroWord, int width,
                      int digits) {
    // In mode 0 a zero falls through both tests and is printed like any other number.
    if (value == 0 && zeroMode == 1) return zeroWord;
    if (value == 0 && zeroMode != 0) return {};
    return WithoutLeadingBlanks(NumberToFixedText(value, width, digits));
}

// Reading a typed text: 0 for the zero texts of a zero mode, else exactly
// one finite number. Answers whether the text is taken.
bool ReadNumber(const std::string& raw, int zeroMode, const std::string& zeroWord, double& value) {
    const std::string text = Trimmed(raw);
    // Every non-zero mode takes a blank text as 0, and the zero word in any letter case, even in
    // the modes that show nothing for 0. In mode 0 both go to the number parser.
    if (zeroMode != 0 && (text.empty() || EqualNoCase(text, zeroWord))) {
        value = 0;
        return true;
    }
    return ParseDoubleText(text, value);
}

// WM_COMMAND carries the notification code in the high word of wParam and the control id in the
// low word.
bool IsReflectedChange(UINT message, WPARAM wParam) {
    return message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE;
}

}  // namespace

// ---------------------------------------------------------------------------
// CEditFloat.

CEditFloat::CEditFloat(float* value) : m_pValue(value != nullptr ? value : &m_fOwn) {}

// The zero word has to be loaded before UpdateText, which may show it for a value of 0.
void CEditFloat::PreSubclassWindow() {
    FloatZeroWord() = LoadResString(kIdsZeroWord);
    UpdateText();
    CEdit::PreSubclassWindow();
}

// Answers the error flag in any case; `text` may be null and is left untouched when the last text
// was valid.
int CEditFloat::GetErrorText(std::string* text) {
    if (m_nInvalid != 0 && text != nullptr) *text = LoadResString(kIdsInvalidNumber);
    return m_nInvalid;
}

// Divides by `factor` to get the shown number, the reverse of the multiplication in ReadText. A
// stored 0.1f is really 0.10000000149..., but "0.1" converts back to the same float, so that short
// text is enough.
std::string CEditFloat::FormatValue(float stored, double factor) const {
    if (stored == 0 && m_nZeroMode == 1) return FloatZeroWord();
    if (stored == 0 && m_nZeroMode != 0) return {};
    // A NaN equals nothing, itself included, so the comparison below could never accept a text for
    // it.
    if (!std::isfinite(stored)) return NumberToFixedText(stored, -8, 0);
    // The fewest digits that ReadText takes back as the stored float.
    return ShortestNumberText(static_cast<double>(stored) / factor, 17, [&](double back) {
        return static_cast<float>(back * factor) == stored;
    });
}

void CEditFloat::UpdateText() {
    m_nInvalid = 0;
    SetWindowText(FormatValue(*m_pValue, 1.0));
}

void CEditFloat::SetValue(double value) {
    *m_pValue = static_cast<float>(value);
    UpdateText();
}

// The typed number times `factor` is what gets stored: "5" with a factor of 0.01 stores 0.05. When
// the text is refused the variable keeps its last good value.
bool CEditFloat::ReadText(double factor) {
    m_nInvalid = 0;
    double value = 0;
    // A float variable cannot hold more than FLT_MAX: such a text is refused
    // rather than stored as infinity.
    if (!ReadNumber(GetWindowText(), m_nZeroMode, FloatZeroWord(), value) ||
        std::fabs(value * factor) > FLT_MAX) {
        m_nInvalid = 1;
        return false;
    }
    *m_pValue = static_cast<float>(value * factor);
    return true;
}

bool CEditFloat::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (!IsReflectedChange(message, wParam))
        return CEdit::OnChildNotify(message, wParam, lParam, result);
    // A text the program set is not read, and the dialog is not told.
    if (GetFocus() != this) return true;
    // The variable and the error flag are set before false lets the notification go on, so the
    // dialog's handler already finds the new state.
    ReadText(1.0);
    return false;
}

// Enabling builds the text from the variable again, which also clears an error; disabling only
// blanks the window.
void CEditFloat::OnEnable(bool enable) {
    if (enable) {
        UpdateText();
    } else {
        SetWindowText("");
    }
    CEdit::OnEnable(enable);
}

// ---------------------------------------------------------------------------
// CEditLength.

CEditLength::CEditLength(float* value, int unitLabelId)
    : CEditFloat(value), m_nUnitLabel(unitLabelId) {}

void CEditLength::UpdateText() {
    m_nInvalid = 0;
    SetWindowText(FormatValue(*m_pValue, LengthUnitFactor(m_nUnit)));
    UpdateUnitLabel();
}

void CEditLength::UpdateUnitLabel() {
    // An id of 0 stands for an edit without a unit label. A missing parent or label is passed over
    // too.
    if (m_nUnitLabel == 0) return;
    CWnd* parent = GetParent();
    if (CWnd* label = parent != nullptr ? parent->GetDlgItem(m_nUnitLabel) : nullptr)
        label->SetWindowText(GetStringListItem(m_nUnit));
}

// Only the text changes, not the stored length: a stored 2 shows as 2 with a factor of 1 and as 4
// with a factor of 0.5. A refused text is replaced by the last good value.
void CEditLength::SetUnit(int unit) {
    m_nUnit = unit;
    UpdateText();
}

// Other messages go straight to CEdit, and changes are read here, because the handler of
// CEditFloat reads with a factor of 1.
bool CEditLength::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (!IsReflectedChange(message, wParam))
        return CEdit::OnChildNotify(message, wParam, lParam, result);
    if (GetFocus() != this) return true;
    ReadText(LengthUnitFactor(m_nUnit));
    return false;
}

// ---------------------------------------------------------------------------
// CEditSync.

CEditSync::~CEditSync() {
    // The edit objects are freed with the group, so windows that still exist must be detached from
    // them first.
    for (auto& edit : m_edits)
        if (edit->m_hWnd != nullptr) edit->UnsubclassWindow();
}

// `values` must hold one float for each id from `firstId` to `lastId`, both included; a last id
// below the first gives an empty group.
void CEditSync::Init(int firstId, int lastId, float* values, int zeroMode) {
    m_nFirst = firstId;
    m_nLast = lastId;
    m_nCount = std::max(0, lastId - firstId + 1);
    m_nCurrent = 0;
    m_edits.clear();
    if (values != nullptr) {
        m_values = values;
        // Syncing starts on only if the values already agree: 1, 1, 1 turns it on, while 1, 1, 2
        // leaves it off so that no value is overwritten.
        m_bSync = true;
        for (int i = 1; i < m_nCount; ++i)
            if (values[i] != values[0]) m_bSync = false;
    } else {
        // The edits below keep pointers into m_own, so it gets its full size first and must not be
        // resized while they exist.
        m_own.assign(static_cast<std::size_t>(m_nCount), 0.0f);
        m_values = m_own.data();
        m_bSync = true;
    }
    for (int i = 0; i < m_nCount; ++i) {
        m_edits.push_back(std::make_unique<CEditFloatS>(&m_values[i], this));
        m_edits.back()->SetZeroMode(zeroMode);
    }
}

void CEditSync::Subclass(CWnd* dialog) {
    // Edit i takes the control with id m_nFirst + i, so the ids in the dialog must be consecutive.
    for (int i = 0; i < m_nCount; ++i)
        m_edits[static_cast<std::size_t>(i)]->SubclassDlgItem(static_cast<UINT>(m_nFirst + i),
                                                              dialog);
}

void CEditSync::Refresh() {
    for (auto& edit : m_edits)
        if (edit->m_hWnd != nullptr) edit->UpdateText();
}

void CEditSync::SetSync(bool sync) {
    m_bSync = sync;
    // Turning syncing on makes the first edit's text and value win over the others, whichever edit
    // was last in use.
    if (sync && !m_edits.empty()) Sync(m_edits.front().get());
}

// Copies the source's text as typed, its value and its error flag. After a refused text the others
// thus show the same text, hold the source's last good value and are marked invalid too.
void CEditSync::Sync(CEditFloatS* source) {
    if (!m_bSync || source == nullptr || m_bSyncing) return;
    // Setting a text can raise a change notification; the flag keeps that from starting a second
    // round inside this one.
    m_bSyncing = true;
    const std::string text = source->GetWindowText();
    for (auto& edit : m_edits) {
        if (edit.get() == source) continue;
        if (edit->m_hWnd != nullptr && edit->GetWindowText() != text) edit->SetWindowText(text);
        *edit->m_pValue = *source->m_pValue;
        edit->m_nInvalid = source->m_nInvalid;
    }
    m_bSyncing = false;
}

bool CEditSync::CEditFloatS::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam,
                                           LRESULT* result) {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_SETFOCUS) {
        const int id = GetDlgCtrlID();
        // The index counts from 0: with a first id of 100, control 102 gives 2.
        m_pGroup->m_nCurrent = id - m_pGroup->m_nFirst;
        return false;
    }
    if (!IsReflectedChange(message, wParam))
        return CEditFloat::OnChildNotify(message, wParam, lParam, result);
    if (GetFocus() != this) return true;
    // Must come before Sync, which copies the value and error flag set here. The result is ignored
    // because a failure is shared as well.
    ReadText(1.0);
    m_pGroup->Sync(this);
    return false;
}

// ---------------------------------------------------------------------------
// CEditDouble.

CEditDouble::CEditDouble(double* value, int digits)
    : m_pValue(value != nullptr ? value : &m_dOwn), m_nDigits(digits) {}

void CEditDouble::PreSubclassWindow() {
    DoubleZeroWord() = LoadResString(kIdsZeroWord);
    UpdateText();
    CEdit::PreSubclassWindow();
}

int CEditDouble::GetErrorText(std::string* text) {
    if (m_nInvalid != 0 && text != nullptr) *text = LoadResString(kIdsInvalidNumber);
    return m_nInvalid;
}

void CEditDouble::UpdateText() {
    m_nInvalid = 0;
    // Unlike the float edits, this text has a set number of digits and may be rounded; the
    // variable keeps its full value until the user types.
    SetWindowText(ShowValue(*m_pValue, m_nZeroMode, DoubleZeroWord(), 14, m_nDigits));
}

void CEditDouble::SetValue(double value) {
    *m_pValue = value;
    UpdateText();
}

bool CEditDouble::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (!IsReflectedChange(message, wParam))
        return CEdit::OnChildNotify(message, wParam, lParam, result);
    if (GetFocus() != this) return true;
    m_nInvalid = 0;
    double value = 0;
    if (ReadNumber(GetWindowText(), m_nZeroMode, DoubleZeroWord(), value)) {
        *m_pValue = value;
    } else {
        m_nInvalid = 1;
    }
    return false;
}

void CEditDouble::OnEnable(bool enable) {
    if (enable) {
        UpdateText();
    } else {
        SetWindowText("");
    }
    CEdit::OnEnable(enable);
}

// ---------------------------------------------------------------------------
// CFileEdit.

void CFileEdit::PreSubclassWindow() {
    // Without this the window gets no WM_DROPFILES, which OnWndMsg waits for.
    DragAcceptFiles(true);
    CEdit::PreSubclassWindow();
}

// The window may show a path relative to m_strBase while m_path keeps the full one. The flag stops
// OnChildNotify from reading the shown text back into m_path.
void CFileEdit::ShowPath() {
    m_bSettingText = true;
    SetWindowText(m_strBase.empty() ? m_path.str()
                                    : MakeRelativePath(m_path.str(), m_strBase).str());
    m_bSettingText = false;
}

void CFileEdit::SetPath(const PathBuffer& path) {
    m_path = path;
    ShowPath();
}

void CFileEdit::SetExtension(const std::string& extension, const std::string& filter) {
    m_strExtension = extension;
    m_strFilter = filter;
    if (m_path.empty()) return;
    // The extension of the path becomes the new one.
    m_path = MergePath(extension, MergePath("", m_path.str(), "pn").str(), "pn");
    ShowPath();
}

void CFileEdit::SetDocumentType(const CDocTemplate* docTemplate) {
    if (docTemplate == nullptr) return;
    std::string extension, name;
    docTemplate->GetDocString(extension, CDocTemplate::filterExt);
    docTemplate->GetDocString(name, CDocTemplate::filterName);
    // An extension ".abc" and a name "Data" give the filter "Data|*.abc||".
    SetExtension(extension, name + "|*" + extension + "||");
}

void CFileEdit::Browse() {
    FileDialogRequest request;
    request.title = LoadResString(kIdsBrowseTitle);
    request.filter = m_strFilter;
    // Drops the leading dot, ".abc" becoming "abc"; the test for empty is needed because substr(1)
    // throws on an empty string.
    request.defaultExtension = m_strExtension.empty() ? "" : m_strExtension.substr(1);
    request.fileName = m_path.str();
    request.overwritePrompt = true;
    const std::string chosen = ShowFileDialog(request);
    // An empty answer keeps the path as it was; the focus comes back to the edit either way.
    if (!chosen.empty()) SetPath(PathBuffer(chosen));
    SetFocus();
}

// Answers 0 when the path is empty, exists or could be created, and 1 with a message in `error`
// otherwise. An existing file is tested for presence only, not for write access.
int CFileEdit::CheckFile(std::string& error) {
    if (m_path.empty()) return 0;
    const std::string native = ToNativePath(m_path.str());
    if (access(native.c_str(), F_OK) == 0) {
        SetPath(m_path);
        return 0;
    }
    // O_EXCL makes the call fail if the file has appeared since the test above, so the unlink
    // below removes only a file made here.
    const int fd = open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        // Saved at once, as later library calls may change errno.
        const int code = errno;
        const int cause = code == ENOENT || code == ENOTDIR ? CFileException::badPath
                          : code == EACCES || code == EROFS ? CFileException::accessDenied
                                                            : CFileException::genericException;
        error = CutUtf8AtBoundary(CFileException(cause, code, m_path.str()).what(), 511);
        return 1;
    }
    // The probe only showed that the file can be made; it was not there.
    close(fd);
    unlink(native.c_str());
    SetPath(m_path);
    return 0;
}

bool CFileEdit::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (!IsReflectedChange(message, wParam))
        return CEdit::OnChildNotify(message, wParam, lParam, result);
    // There is no focus test here, so a text set from outside ShowPath is read into m_path as
    // well.
    if (m_bSettingText) return false;
    const std::string text = Trimmed(GetWindowText());
    if (text.empty()) {
        m_path = PathBuffer();
        return false;
    }
    PathBuffer path = MergePath(text, m_strExtension, "e");
    // The counterpart of ShowPath: what was shown relative to the base is resolved against it. The
    // window text is not rewritten, so typing goes on undisturbed.
    if (!m_strBase.empty()) MakeAbsolutePath(path, m_strBase);
    m_path = path;
    return false;
}

bool CFileEdit::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message != WM_DROPFILES) return CEdit::OnWndMsg(message, wParam, lParam, result);
    const auto* drop = reinterpret_cast<const DropFiles*>(wParam);
    if (drop != nullptr && !drop->paths.empty()) {
        const std::string& first = drop->paths.front();
        // A name longer than a PathBuffer holds becomes empty and is then refused instead of being
        // cut.
        const std::string name = first.size() > PathBuffer::kCapacity ? std::string() : first;
        const std::string extension = SplitPath(name).extension.str();
        // Only the first dropped file counts, and its extension must match in any letter case:
        // "DATA.ABC" passes for ".abc". A refused drop leaves the path alone but still counts as
        // handled.
        if (!name.empty() && EqualNoCase(extension, m_strExtension)) SetPath(PathBuffer(name));
    }
    *result = 0;
    return true;
}
