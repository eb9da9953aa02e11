/*
 * Exports a result as a grid of values or as its mesh, with the choices made in a wizard. One set
 * of options lives for the whole run of the program: the sheet's constructor copies it into the
 * pages, and GetSettings reads it back once the user finishes. The first page's choice decides the
 * path, either over the quantities page to the grid file page or straight to the mesh file page,
 * and each page names its neighbour by template id. Both file pages share a base that keeps the
 * name and folder and checks the target before the wizard may close. The writers run after that,
 * from the options and not from the pages.
 */
#include "post/views/grid_export_wizard.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/text_utils.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/temporary_file.h"
#include "platform/win/controls.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/image_list_resource.h"
#include "post/contour_ranges.h"
#include "post/mesh_export.h"
#include "post/result_family.h"
#include "post/show_doc.h"
#include "problem/problem_doc.h"

namespace ShowSpace {

namespace {

namespace fs = std::filesystem;

constexpr unsigned kIdsReplaceFile = 1013;
constexpr unsigned kIdsExportTypes = 35439;
constexpr unsigned kIdsMeshType = 35440;
constexpr unsigned kIdsBinaryLines = 35441;
constexpr unsigned kIdsTextLines = 35442;
constexpr unsigned kIdsBrowseTitle = 35443;
constexpr unsigned kIdsBadSteps = 35444;
constexpr unsigned kIdsNoQuantity = 35445;
constexpr unsigned kIdsGridOutside = 35446;
constexpr unsigned kIdsNodeCount = 35447;
constexpr UINT kGridPicture = 1137;
constexpr UINT kMeshPicture = 1138;
constexpr std::size_t kMaxNameLength = 256;
// The captions of the grid edits ("@x from:" ...), with axis names.
constexpr int kFirstAxisCaptionId = 1190;
constexpr int kAxisCaptionCount = 4;

// The widths on offer. A width in the options that is not listed here leaves the box without a
// selection, and the value is kept until the user picks another.
const int kWidths[] = {0, 8, 10, 12, 14, 16, 18, 20, 24, 32};
// The order must match the strings put into the letter box, because the page stores the index of
// the selection and GetSettings turns it back into a letter through this array.
constexpr char kLetters[3] = {'e', 'g', 'f'};

// The four characters from the first full stop of a text (".txt").
std::string ExtensionOf(const std::string& text) {
    const std::size_t dot = text.find('.');
    return dot == std::string::npos ? std::string() : text.substr(dot, 4);
}

// A save dialog filter for the files of an extension, described by `text`.
std::string FilterFor(const std::string& text, const std::string& extension) {
    // The text's own pattern in parentheses is replaced by one made from the extension. "Text
    // files (*.txt)" with ".txt" gives "Text files (*.txt)|*.txt||", the pairs of description and
    // pattern that a file dialog expects.
    const std::size_t open = text.find('(');
    const std::string description = open == std::string::npos ? text : text.substr(0, open);
    return description + "(*" + extension + ")|*" + extension + "||";
}

std::string ReplaceExtension(const std::string& name, const std::string& extension) {
    return TextExportOptions::RenameExtension(name, extension);
}

int LetterIndex(char letter) {
    for (int i = 0; i < 3; ++i)
        if (kLetters[i] == letter) return i;
    // An unknown letter falls back to index 1, which is 'g'.
    return 1;
}

}  // namespace

// Returned by reference to a static object, so what one export chose is offered again by the next.
TextExportOptions& GridExportOptions() {
    static TextExportOptions options;
    return options;
}

// Fills the options from the result: its extent as the range, a twentieth of each side as the
// step, and a file name beside the result. A side from 0 to 10 gives a step of 0.5.
void InitExportFromResult(TextExportOptions& options, const ShowDoc& doc) {
    FloatRect extent = doc.GetExtent();
    // An empty extent would make both steps 0, which the quantities page refuses. The unit square
    // gives steps of 0.05 instead.
    if (extent.IsEmpty()) extent = FloatRect{0.0f, 0.0f, 1.0f, 1.0f};
    options.range = extent;
    options.startX = extent.x0;
    options.startY = extent.y0;
    options.stepX = static_cast<double>((extent.x1 - extent.x0) / 20.0f);
    options.stepY = static_cast<double>((extent.y1 - extent.y0) / 20.0f);
    // With no quantity marked, RunGridExport still takes the options as not set up, until a grid
    // export has chosen one.
    options.quantities = 0;
    const std::string extension =
        TextExportOptions::ExportExtension((options.flags & GridFlag::kBinary) ? 1 : 0);
    // A result opened without a path of its own is named after its problem.
    std::string path = doc.GetPathName();
    if (path.empty() && doc.GetProblem() != nullptr) path = doc.GetProblem()->GetPathName();
    if (path.empty()) path = "_Export";
    options.SetFileName(ReplaceExtension(path, extension));
}

GridExportSettings GridSettingsOf(const TextExportOptions& o) {
    GridExportSettings s;
    s.x0 = o.startX;
    s.y0 = o.startY;
    s.dx = o.stepX;
    s.dy = o.stepY;
    s.rect = o.range;
    s.mask = o.quantities;
    s.flags = o.flags;
    s.separator = o.separator;
    s.width = o.width;
    s.digits = o.precision;
    s.letter = o.letter;
    s.path = o.fileName;
    return s;
}

// ---------------------------------------------------------------------------
// The welcome page

void CGridExportPicture::Show(UINT bitmapId) {
    // The bitmap is loaded again only when a different one is asked for. Show may be called before
    // the window exists, in which case it loads the picture and leaves the painting for later.
    if (bitmapId != m_shown) {
        m_picture.DeleteImageList();
        LoadImageListBitmap(m_picture, bitmapId, 32, RGB(128, 0, 128));
        m_shown = bitmapId;
    }
    if (m_hWnd != nullptr) Invalidate(true);
}

void CGridExportPicture::OnPaint() {
    // The paint context is made before any return, because constructing it is what marks the
    // window as painted. Without it Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    if (m_picture.GetImageCount() == 0) return;
    const CSize size = m_picture.GetIconSize();
    m_picture.Draw(&dc, 0, POINT{(client.Width() - size.cx) / 2, (client.Height() - size.cy) / 2},
                   ILD_TRANSPARENT);
}

bool CGridExportWelcome::OnInitDialog() {
    m_picture.SubclassDlgItem(kPictureId, this);
    const bool result = CCVPropertyPage::OnInitDialog();
    // A choice of 1 is the grid and 0 the mesh, here and throughout the wizard.
    m_picture.Show(m_choice == 1 ? kGridPicture : kMeshPicture);
    return result;
}

bool CGridExportWelcome::OnSetActive() {
    if (CPropertySheet* sheet = GetSheet()) sheet->SetWizardButtons(PSWIZB_NEXT);
    return CCVPropertyPage::OnSetActive();
}

void CGridExportWelcome::DoDataExchange(CDataExchange* dx) {
    CCVPropertyPage::DoDataExchange(dx);
    DDX_Radio(dx, kChoiceId, m_choice);
}

LRESULT CGridExportWelcome::OnWizardNext() {
    if (!UpdateData(true)) return -1;
    // The returned template id selects the page to go to, while -1 stays on this one. The two
    // branches of the wizard part here.
    return m_choice == 1 ? CGridExportQuantities::kTemplateId : CGridExportMesh::kTemplateId;
}

bool CGridExportWelcome::OnCommand(WPARAM wParam, LPARAM lParam) {
    const bool handled = CCVPropertyPage::OnCommand(wParam, lParam);
    // A non-zero lParam means that a control sent the command, not a menu or an accelerator. The
    // radio buttons are read into m_choice before the picture is chosen, so the picture shows the
    // new choice.
    if (lParam != 0 && HIWORD(wParam) == BN_CLICKED) {
        UpdateData(true);
        m_picture.Show(m_choice == 1 ? kGridPicture : kMeshPicture);
    }
    return handled;
}

// ---------------------------------------------------------------------------
// The quantities page

CGridExportQuantities::CGridExportQuantities(CGridExport& sheet)
    : CCVPropertyPage(kTemplateId), m_sheet(sheet), m_edits{CEditFloat(&m_xMin),
                                                            CEditFloat(&m_yMin),
                                                            CEditFloat(&m_xMax),
                                                            CEditFloat(&m_yMax),
                                                            CEditFloat(&m_xStep),
                                                            CEditFloat(&m_yStep)} {}

bool CGridExportQuantities::OnInitDialog() {
    const int ids[6] = {kXMinId, kYMinId, kXMaxId, kYMaxId, kXStepId, kYStepId};
    // The ids stand in the same order as the members bound to m_edits in the constructor. Swapping
    // two of them would write one edit's number into another's member without any error.
    for (int i = 0; i < 6; ++i) m_edits[i].SubclassDlgItem(ids[i], this);
    m_list.SubclassDlgItem(kListId, this);
    for (int i = 0; i < kAxisCaptionCount; ++i)
        if (CWnd* caption = GetDlgItem(kFirstAxisCaptionId + i))
            caption->SetWindowText(
                SubstituteAxisNamesCopy(caption->GetWindowText(), m_sheet.Document()));
    const bool result = CCVPropertyPage::OnInitDialog();
    const IResultFamily& family = m_sheet.Family();
    for (int code : family.ExportCodes()) {
        std::string text = family.QuantityName(code) + " " + family.QuantitySymbol(code);
        StripFormatting(text);
        const int line = m_list.AddString(text);
        // The list line carries the quantity's code, because the position in the list need not
        // equal it. The mask has one bit per code, so code 3 is checked when the bit of value 8 is
        // set.
        m_list.SetItemData(line, static_cast<std::uintptr_t>(code));
        m_list.SetCheck(line, (m_mask & (1u << code)) ? 1 : 0);
    }
    UpdateNodeCount();
    return result;
}

bool CGridExportQuantities::OnSetActive() {
    if (CPropertySheet* sheet = GetSheet()) sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return CCVPropertyPage::OnSetActive();
}

void CGridExportQuantities::DoDataExchange(CDataExchange* dx) {
    CCVPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, kCountsId, m_counts);
    DDX_Radio(dx, kOutsideId, m_outside);
}

// Builds the mask from the checked lines and also stores it in m_mask, from which GetSettings
// takes it. Checked codes 0 and 3 give 1 + 8 = 9. Codes outside 0 to 31 have no bit in the mask
// and are left out.
std::uint32_t CGridExportQuantities::ReadMask() {
    std::uint32_t mask = 0;
    for (int i = 0; i < m_list.GetCount(); ++i) {
        const auto code = static_cast<int>(m_list.GetItemData(i));
        if (m_list.GetCheck(i) == 1 && code >= 0 && code < 32) mask |= 1u << code;
    }
    m_mask = mask;
    return mask;
}

void CGridExportQuantities::UpdateNodeCount() {
    int nx = 0, ny = 0;
    GridNodeCounts(FloatRect{m_xMin, m_yMin, m_xMax, m_yMax}, m_xStep, m_yStep, nx, ny);
    SetDlgItemText(kInfoId,
                   FormatResString(kIdsNodeCount, {nx, ny, static_cast<long long>(nx) * ny}));
}

bool CGridExportQuantities::CheckGridInsideModel() const {
    return GridHasPointInside(FloatRect{m_xMin, m_yMin, m_xMax, m_yMax}, m_xStep, m_yStep,
                              m_sheet.Document().GetExtent());
}

LRESULT CGridExportQuantities::OnWizardBack() { return CGridExportWelcome::kTemplateId; }

// The checks run from the edits inwards: first a number that could not be read, then the
// quantities, then the steps, and last the position of the grid, which relies on usable steps. The
// steps are tested with a negated comparison, so NaN is refused as well. Each failure returns -1
// and keeps the user on the page.
LRESULT CGridExportQuantities::OnWizardNext() {
    if (m_validation.invalid != 0) {
        ReportInvalid();
        return -1;
    }
    const auto warn = [](unsigned id) {
        ShowMessageBox(LoadResString(id), MB_OK | MB_ICONEXCLAMATION);
        return LRESULT{-1};
    };
    if (ReadMask() == 0) return warn(kIdsNoQuantity);
    // A step of 0 or below would never end the grid.
    if (!(m_xStep > 0.0f) || !(m_yStep > 0.0f) || !std::isfinite(m_xStep) ||
        !std::isfinite(m_yStep))
        return warn(kIdsBadSteps);
    if (!CheckGridInsideModel()) return warn(kIdsGridOutside);
    if (!UpdateData(true)) return -1;
    return CGridExportFile::kTemplateId;
}

bool CGridExportQuantities::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (lParam != 0) {
        // Button 1135 checks all the quantities and button 1136 clears them. The mask is not
        // touched here, since ReadMask collects it when the user goes on.
        if (code == BN_CLICKED && (id == 1135 || id == 1136)) {
            for (int i = 0; i < m_list.GetCount(); ++i) m_list.SetCheck(i, id == 1135 ? 1 : 0);
            m_list.Invalidate(true);
            return true;
        }
        if (code == EN_CHANGE) {
            for (int i = 0; i < 6; ++i) {
                if (m_edits[i].GetDlgCtrlID() != id) continue;
                // An unreadable number is only recorded at this point. The message comes when the
                // user presses Next, so that typing is not interrupted halfway through a number.
                if (m_edits[i].IsInvalid()) {
                    m_validation.invalid = 1;
                    m_validation.invalidControl = id;
                    m_validation.errorText = LoadResString(kIdsInvalidNumber);
                    m_validation.warned = 0;
                } else {
                    // A valid number clears the stored error only if that error came from the same
                    // edit, so correcting one field does not hide the error recorded for another.
                    // The node count is refreshed for valid numbers alone.
                    if (m_validation.invalidControl == id) m_validation = CCVValidationState{};
                    UpdateNodeCount();
                }
                return true;
            }
        }
    }
    return CCVPropertyPage::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// The file pages

std::string CGridExportFilePageBase::TargetPath() const {
    // Without a folder the bare name is returned, which the system resolves against the current
    // directory.
    if (m_folder.empty()) return m_name;
    return (fs::path(m_folder) / m_name).string();
}

// Run by both file pages on Finish, and false keeps the wizard open. An existing target needs the
// user's consent. For a new one the folder is tested with a temporary file, so that a missing
// folder or a lack of permission shows up before the export starts.
bool CGridExportFilePageBase::CheckTargetFile() {
    const std::string path = TargetPath();
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as an
    // existing file and the question is asked.
    if (fs::exists(fs::symlink_status(path, ec))) {
        // The question is left out if the name was already confirmed, either by the browse dialog
        // or by an earlier Finish. Editing the name or the folder withdraws the confirmation.
        if (!m_confirmed && ShowMessageBox(FormatResString(kIdsReplaceFile, {path}),
                                           MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
    } else {
        // Proves a file can be made beside it, as what is written later is
        // (and then renamed over the name); nothing is made under the name
        // itself.
        int fd = -1;
        const std::string probe = TemporaryFile::MakeBeside(path, "probe", fd);
        if (fd < 0) {
            ShowMessageBox(path + ": " + std::error_code(errno, std::generic_category()).message(),
                           MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        ::close(fd);
        // MakeBeside hands over an open descriptor, so the probe is closed and then removed. The
        // result of the removal is not looked at.
        fs::remove(probe, ec);
    }
    m_confirmed = true;
    return true;
}

void CGridExportFilePageBase::ExchangeNames(CDataExchange* dx) {
    // Filling the edits sends EN_CHANGE just as typing does. While m_loading is set, OnNameCommand
    // does not take such a change for the user's, so the confirmation and the buttons stay as they
    // are. When reading from the edits the flag is not needed.
    m_loading = !dx->m_bSaveAndValidate;
    DDX_Text(dx, kNameId, m_name);
    DDX_Text(dx, kFolderId, m_folder);
    if (m_name.size() > kMaxNameLength) m_name.resize(kMaxNameLength);
    if (m_folder.size() > kMaxNameLength) m_folder.resize(kMaxNameLength);
    m_loading = false;
}

void CGridExportFilePageBase::UpdateFinishButton() {
    CPropertySheet* sheet = GetSheet();
    if (sheet == nullptr) return;
    const std::string name = GetDlgItemText(kNameId);
    // Finish is offered once there is a name, whereas the folder may stay empty.
    sheet->SetWizardButtons(name.empty() ? PSWIZB_BACK : (PSWIZB_BACK | PSWIZB_FINISH));
}

bool CGridExportFilePageBase::OnNameCommand(int id, WORD code) {
    // The change is reported as handled even while the page itself is loading the edits, so
    // callers pass it no further.
    if (code != EN_CHANGE || (id != kNameId && id != kFolderId)) return false;
    if (!m_loading) {
        m_confirmed = false;
        UpdateFinishButton();
    }
    return true;
}

void CGridExportFilePageBase::Browse(const std::string& filter, const std::string& extension) {
    // What the user has typed is read first, so the dialog opens at that name and folder, and the
    // UpdateData(false) below does not overwrite the other controls with older values.
    UpdateData(true);
    FileDialogRequest request;
    request.save = true;
    request.title = LoadResString(kIdsBrowseTitle);
    request.filter = filter;
    // The dialog wants the extension without its full stop, so ".txt" becomes "txt". An extension
    // of one character or none gives an empty default.
    request.defaultExtension = extension.size() > 1 ? extension.substr(1) : std::string();
    request.fileName = m_name;
    request.initialFolder = m_folder;
    request.overwritePrompt = true;
    const std::string chosen = ShowFileDialog(request);
    // A cancelled dialog leaves the name, the folder and the confirmation as they were.
    if (chosen.empty()) return;
    const fs::path path(chosen);
    m_folder = path.parent_path().string();
    m_name = path.filename().string();
    UpdateData(false);
    // The dialog was asked to prompt before overwriting, so CheckTargetFile need not put the same
    // question again.
    m_confirmed = true;
}

bool CGridExportFile::OnInitDialog() {
    m_letterBox.SubclassDlgItem(kLetterId, this);
    m_widthBox.SubclassDlgItem(kWidthId, this);
    m_digitsBox.SubclassDlgItem(kDigitsId, this);
    m_separatorList.SubclassDlgItem(kSeparatorId, this);
    const bool result = CGridExportFilePageBase::OnInitDialog();
    // The number boxes: widths and digit counts, shown as the settings
    // give them.
    if (CComboBox* box = &m_letterBox; box->m_hWnd != nullptr) {
        // Added in the order of kLetters, since m_letter is an index into both.
        for (const char* letter : {"e", "g", "f"}) box->AddString(letter);
        box->SetCurSel(m_letter);
    }
    if (CComboBox* box = &m_widthBox; box->m_hWnd != nullptr) {
        int selected = -1;
        for (int w : kWidths) {
            char text[8];
            // Single digits get a leading blank, so 8 becomes " 8". The atoi in OnCommand skips it
            // when the text is read back.
            std::snprintf(text, sizeof text, "%2d", w);
            const int index = box->AddString(text);
            // The index comes from AddString and not from the loop, as a sorting box may insert
            // the string elsewhere. It stays -1 if the current width is not on offer.
            if (w == m_width) selected = index;
        }
        box->SetCurSel(selected);
    }
    if (CComboBox* box = &m_digitsBox; box->m_hWnd != nullptr) {
        int selected = -1;
        // Seventeen significant digits are enough to write any double so that it reads back
        // unchanged, so more would add nothing.
        for (int d = 1; d <= 17; ++d) {
            const int index = box->AddString(std::to_string(d));
            if (d == m_digits) selected = index;
        }
        box->SetCurSel(selected);
    }
    // Called once the boxes are filled, to bring the separator list, the enabled controls and the
    // file's extension into line with the starting kind.
    OnKindChanged();
    return result;
}

// Adapts the page to a text or a binary file. It runs at the start and whenever a data exchange
// finds that the kind has changed.
void CGridExportFile::OnKindChanged() {
    const bool binary = m_kind == 1;
    // The number format and the titles are the text file's only.
    for (int id :
         {kLetterId, kDigitsId, kWidthId, kNameCheckId, kSymbolCheckId, kUnitCheckId, kJoinCheckId})
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(!binary);
    if (CListBox* list = &m_separatorList; list->m_hWnd != nullptr) {
        list->ResetContent();
        const std::string lines = LoadResString(binary ? kIdsBinaryLines : kIdsTextLines);
        const int count = binary ? 2 : 3;
        for (int i = 0; i < count; ++i) list->AddString(GetTextLine(lines, i));
        // The binary list is shorter, so the index is brought back into range: a separator of 2
        // becomes 1 on the change to binary. Changing back to text does not restore the 2.
        m_separator = std::min(std::max(m_separator, 0), count - 1);
        list->SetCurSel(m_separator);
    }
    m_name = ReplaceExtension(
        m_name, ExtensionOf(GetTextLine(LoadResString(kIdsExportTypes), binary ? 1 : 0)));
    m_loading = true;
    SetDlgItemText(kNameId, m_name);
    m_loading = false;
}

bool CGridExportFile::OnSetActive() {
    const bool result = CGridExportFilePageBase::OnSetActive();
    // The buttons belong to the sheet and still stand as the page before left them, so they are
    // set again each time this page appears.
    UpdateFinishButton();
    return result;
}

LRESULT CGridExportFile::OnWizardBack() { return CGridExportQuantities::kTemplateId; }

bool CGridExportFile::OnWizardFinish() {
    if (!UpdateData(true)) return false;
    return CheckTargetFile();
}

void CGridExportFile::DoDataExchange(CDataExchange* dx) {
    CGridExportFilePageBase::DoDataExchange(dx);
    // The old kind is kept to see whether the exchange changes it.
    const int kind = m_kind;
    DDX_Radio(dx, kKindId, m_kind);
    DDX_Radio(dx, kOrderId, m_order);
    DDX_LBIndex(dx, kSeparatorId, m_separator);
    DDX_CBIndex(dx, kLetterId, m_letter);
    DDX_Check(dx, kNameCheckId, m_nameCheck);
    DDX_Check(dx, kSymbolCheckId, m_symbolCheck);
    DDX_Check(dx, kUnitCheckId, m_unitCheck);
    DDX_Check(dx, kJoinCheckId, m_joinCheck);
    ExchangeNames(dx);
    // A box without a selection reports -1. That becomes 'g' for the letter and the first entry
    // for the separator, so later code can use both as indices.
    if (m_letter < 0) m_letter = 1;
    if (m_separator < 0) m_separator = 0;
    // This must follow ExchangeNames. The name is then already read from its edit, and the new
    // extension is applied to what the user typed. Done earlier, the exchange would overwrite it
    // with the old name.
    if (dx->m_bSaveAndValidate && kind != m_kind) OnKindChanged();
}

bool CGridExportFile::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (lParam != 0) {
        if (OnNameCommand(id, code)) return true;
        if (code == BN_CLICKED && id == kBrowseId) {
            const std::string text =
                GetTextLine(LoadResString(kIdsExportTypes), m_kind == 1 ? 1 : 0);
            Browse(FilterFor(text, ExtensionOf(text)), ExtensionOf(text));
            return true;
        }
        // Width and digits are not part of the data exchange. Their boxes hold the numbers
        // themselves, so the selected text is converted here, while the letter and the separator
        // are stored as indices.
        if (code == CBN_SELCHANGE && (id == kWidthId || id == kDigitsId)) {
            CComboBox* box = id == kWidthId ? &m_widthBox : &m_digitsBox;
            const int index = box->m_hWnd != nullptr ? box->GetCurSel() : -1;
            if (index >= 0) {
                const int value = std::atoi(box->GetLBText(index).c_str());
                if (id == kWidthId) m_width = value;
                if (id == kDigitsId) m_digits = value;
            }
            return true;
        }
    }
    return CGridExportFilePageBase::OnCommand(wParam, lParam);
}

bool CGridExportMesh::OnSetActive() {
    const bool result = CGridExportFilePageBase::OnSetActive();
    UpdateFinishButton();
    return result;
}

LRESULT CGridExportMesh::OnWizardBack() { return CGridExportWelcome::kTemplateId; }

bool CGridExportMesh::OnWizardFinish() {
    if (!UpdateData(true)) return false;
    return CheckTargetFile();
}

void CGridExportMesh::DoDataExchange(CDataExchange* dx) {
    CGridExportFilePageBase::DoDataExchange(dx);
    // The mesh file always has the mesh file's extension.
    if (!dx->m_bSaveAndValidate)
        m_name = ReplaceExtension(m_name, ExtensionOf(LoadResString(kIdsMeshType)));
    ExchangeNames(dx);
}

bool CGridExportMesh::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (lParam != 0) {
        if (OnNameCommand(id, code)) return true;
        if (code == BN_CLICKED && id == kBrowseId) {
            const std::string text = LoadResString(kIdsMeshType);
            // This resource text is already a complete filter, and the extension is taken from the
            // description before the bar. Without a bar, find gives npos and substr takes the
            // whole text.
            const std::size_t bar = text.find('|');
            Browse(text, ExtensionOf(text.substr(0, bar)));
            return true;
        }
    }
    return CGridExportFilePageBase::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------
// The sheet

CGridExport::CGridExport(ShowDoc& doc, IResultFamily& family, const TextExportOptions& s,
                         CWnd* parent)
    : CCVPropertySheet(LoadResString(kIdsBrowseTitle), parent),
      m_quantities(*this),
      m_doc(doc),
      m_family(family) {
    SetWizardMode();
    // The wizard opens on the grid choice, whatever mode the options hold from the last export.
    m_welcome.m_choice = 1;
    m_quantities.m_xMin = s.range.x0;
    m_quantities.m_yMin = s.range.y0;
    m_quantities.m_xMax = s.range.x1;
    m_quantities.m_yMax = s.range.y1;
    // The options keep the steps as doubles, but the edits work on floats, so a step is rounded to
    // float on its way through the wizard.
    m_quantities.m_xStep = static_cast<float>(s.stepX);
    m_quantities.m_yStep = static_cast<float>(s.stepY);
    m_quantities.m_mask = s.quantities;
    m_quantities.m_counts = (s.flags & GridFlag::kCountsLine) ? 1 : 0;
    m_quantities.m_outside = (s.flags & GridFlag::kSkipOutside) ? 1 : 0;
    m_file.m_separator = s.separator;
    m_file.m_digits = s.precision;
    m_file.m_width = s.width;
    m_file.m_letter = LetterIndex(s.letter);
    m_file.m_kind = (s.flags & GridFlag::kBinary) ? 1 : 0;
    m_file.m_joinCheck = (s.flags & GridFlag::kUnderscore) ? 1 : 0;
    m_file.m_nameCheck = (s.flags & GridFlag::kTitleName) ? 1 : 0;
    m_file.m_symbolCheck = (s.flags & GridFlag::kTitleSymbol) ? 1 : 0;
    m_file.m_unitCheck = (s.flags & GridFlag::kTitleUnit) ? 1 : 0;
    m_file.m_order = (s.flags & GridFlag::kColumnByColumn) ? 1 : 0;
    const fs::path path(s.fileName);
    // Both file pages start from the same name and folder. The mesh page puts its own extension on
    // the name when it fills its edits, and from then on the two names are independent.
    for (CGridExportFilePageBase* page : {static_cast<CGridExportFilePageBase*>(&m_file),
                                          static_cast<CGridExportFilePageBase*>(&m_mesh)}) {
        page->m_name = path.filename().string();
        page->m_folder = path.parent_path().string();
    }
    AddPage(&m_welcome);
    AddPage(&m_quantities);
    AddPage(&m_file);
    AddPage(&m_mesh);
}

void CGridExport::GetSettings(TextExportOptions& s) const {
    // The page's choice and the stored mode run in opposite directions: the grid is choice 1 and
    // mode 0, the mesh is choice 0 and mode 1.
    s.mode = 1 - m_welcome.m_choice;
    s.range = FloatRect{m_quantities.m_xMin, m_quantities.m_yMin, m_quantities.m_xMax,
                        m_quantities.m_yMax};
    // The grid starts at the lower corner of the range, so the start and the range cannot disagree
    // after the wizard.
    s.startX = m_quantities.m_xMin;
    s.startY = m_quantities.m_yMin;
    s.stepX = m_quantities.m_xStep;
    s.stepY = m_quantities.m_yStep;
    s.quantities = m_quantities.m_mask;
    // The flags are built from zero, so a flag that no control here stands for does not survive
    // the wizard.
    std::uint32_t flags = 0;
    if (m_quantities.m_counts == 1) flags |= GridFlag::kCountsLine;
    if (m_quantities.m_outside == 1) flags |= GridFlag::kSkipOutside;
    if (m_file.m_kind == 1) flags |= GridFlag::kBinary;
    if (m_file.m_joinCheck == 1) flags |= GridFlag::kUnderscore;
    if (m_file.m_nameCheck == 1) flags |= GridFlag::kTitleName;
    if (m_file.m_symbolCheck == 1) flags |= GridFlag::kTitleSymbol;
    if (m_file.m_unitCheck == 1) flags |= GridFlag::kTitleUnit;
    if (m_file.m_order == 1) flags |= GridFlag::kColumnByColumn;
    s.flags = flags;
    const std::string path = s.mode == 0 ? m_file.TargetPath() : m_mesh.TargetPath();
    // If SetFileName refuses the path, it is stored directly, cut to kMaxPath characters.
    if (!s.SetFileName(path)) s.fileName = path.substr(0, TextExportOptions::kMaxPath);
    s.separator = m_file.m_separator;
    s.width = m_file.m_width;
    s.precision = m_file.m_digits;
    s.letter = kLetters[std::clamp(m_file.m_letter, 0, 2)];
}

// Runs the wizard and then the chosen writer. True means that a file was written, while false
// stands for a cancelled wizard as well as for a failed export, and only the failure shows a
// message.
bool RunGridExport(ShowDoc& doc, CWnd* parent, int valuePart) {
    TextExportOptions& options = GridExportOptions();
    // The result's extent and name are taken while no quantity is marked. After a grid export the
    // mask is not 0, so the previous settings are offered again.
    if (options.quantities == 0) InitExportFromResult(options, doc);
    const std::unique_ptr<IResultFamily> family = ResultFamilyOf(doc);
    // The part is captured by value, so the source does not depend on the caller's variable.
    family->SetValuePartSource([valuePart] { return valuePart; });
    CGridExport sheet(doc, *family, options, parent);
    // Leaving the wizard in any way other than Finish keeps the options as they were. After Finish
    // they are stored before writing, so they also survive an export that fails.
    if (sheet.DoModal() != ID_WIZFINISH) return false;
    sheet.GetSettings(options);
    const ExportOutcome outcome = options.mode == 0
                                      ? WriteGridExport(*family, GridSettingsOf(options))
                                      : WriteMeshExport(*family, options.fileName);
    if (!outcome.ok) ShowMessageBox(outcome.error, MB_OK | MB_ICONEXCLAMATION);
    return outcome.ok;
}

}  // namespace ShowSpace
