/*
 * Sends a problem and its related files as mail attachments. The user first picks the files in a
 * dialog that offers just the available ones. Each chosen file is then attached from disk, or, if
 * its open document is modified or was never saved, as a copy saved into a temporary folder. The
 * message object owns those folders: it deletes them after sending, when it is prepared again and
 * when it is destroyed, unless the mail program still has to read them. Prepare comes before
 * attaching, because it empties the message.
 */
#include "problem/views/problem_mail.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "base/path_utils.h"
#include "circuit/circuit_doc.h"
#include "data/data_doc.h"
#include "model/model_doc.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/native_path.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxAttachmentName = 256;

// Splits at the last '/': "/work/a.pbm" gives "a.pbm", and a path without one is returned whole.
std::string FileNamePart(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The first extension of the template's filter (".pbm" of "*.pbm;*.kpr").
std::string DefaultExtension(const CDocument& doc) {
    std::string ext;
    if (doc.GetDocTemplate() == nullptr ||
        !doc.GetDocTemplate()->GetDocString(ext, CDocTemplate::filterExt))
        return {};
    ext = ext.substr(0, ext.find(';'));
    if (!ext.empty() && ext.front() == '*') ext.erase(0, 1);
    return ext;
}

// A name safe as one file name: no folder separators, not "." or "..".
std::string SafeFileName(std::string name) {
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    if (name.empty() || name == "." || name == "..") name = "document";
    return name;
}

// The full path of a file slot of the problem, as the disk spells it.
std::string SlotPath(const CProblemDoc& problem, int slot) {
    PathBuffer name = problem.GetFileName(slot);
    if (name.empty()) return {};
    if (!problem.GetPathName().empty()) MakeAbsolutePath(name, problem.GetPathName());
    std::string found = FindExistingPath(name.str());
    return found.empty() ? name.str() : found;
}

// True for a regular file only, so a folder of that name does not count. The error code keeps an
// unreadable path from throwing; it simply answers false.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// A document is sent as a copy when the disk does not hold what it shows.
bool NeedsCopy(CDocument& doc) { return doc.CDocument::IsModified() || doc.GetPathName().empty(); }

}  // namespace

// ---------------------------------------------------------------------------
// CMailMessage

CMailMessage::CMailMessage(Mail::MailSender* sender)
    : m_pSender(sender != nullptr ? sender : &Mail::GetMailSender()) {}

// Covers the ways out that never reach Send, so no copy outlives the message.
CMailMessage::~CMailMessage() { RemoveTemporaryCopies(); }

// Starts an empty message and drops copies left from an earlier one. False, after telling the
// user, when no mail program is installed; the caller should then stop.
bool CMailMessage::Prepare() {
    RemoveTemporaryCopies();
    m_message = Mail::Message{};
    if (!m_pSender->IsInstalled()) {
        ShowMessageBox(LoadResString(kIdsMailNotInstalled), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// Shortens only the name shown to the recipient; the path stays whole, since a cut path would name
// another file. False when all the slots are taken.
bool CMailMessage::AddAttachment(const std::string& path, std::string_view name) {
    if (GetAttachmentCount() >= kMailAttachmentSlots) return false;
    std::string shown(name.substr(0, kMaxAttachmentName));
    m_message.attachments.push_back({path, std::move(shown)});
    return true;
}

// Refuses a path that is empty or names no regular file. Without a given name, the file's own name
// is shown.
bool CMailMessage::AttachFile(const std::string& path, std::string_view name) {
    if (!FileExists(path)) return false;
    return AddAttachment(path, name.empty() ? FileNamePart(path) : std::string(name));
}

// Saves the document under its own file name in a new temporary folder and attaches the result.
// False when the slots are full, the folder cannot be made or the save fails.
bool CMailMessage::AttachDocumentCopy(CDocument& doc) {
    // Tested before anything is written, so that no copy is made that could not be attached.
    if (GetAttachmentCount() >= kMailAttachmentSlots) return false;
    std::string name;
    if (!doc.GetPathName().empty()) {
        name = FileNamePart(doc.GetPathName());
    } else {
        name = doc.GetTitle();
        // An unsaved document has only a title. A title such as "Plate" gets the template's
        // extension and becomes "Plate.pbm"; one with a dot is taken to have an extension already.
        if (name.find('.') == std::string::npos) name += DefaultExtension(doc);
    }
    name = SafeFileName(name);

    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "afxXXXXXX").string();
    if (ec) pattern = "/tmp/afxXXXXXX";
    // mkdtemp replaces the six X's in place, so from here on the pattern holds the real folder. A
    // folder for each copy lets two documents with the same file name go out together without one
    // overwriting the other.
    if (::mkdtemp(pattern.data()) == nullptr) return false;
    // Recorded before the save, so that the folder is removed even when saving fails.
    m_tempFolders.push_back(pattern);
    const std::string copy = pattern + "/" + name;

    // The copy leaves the document's path and modified flag as they were.
    const bool modified = doc.CDocument::IsModified();
    // The flag is read and restored around this call because saving may clear it, and the document
    // would then pass for saved although its own file is still old. The qualified call reads the
    // base class's flag and bypasses any override.
    const bool saved = doc.OnSaveDocument(copy);
    doc.SetModifiedFlag(modified);
    if (!saved) return false;
    return AddAttachment(copy, name);
}

// Tells the user of each failure itself, so callers need not. A success or the user's own cancel
// brings no message.
Mail::SendResult CMailMessage::Send() {
    const Mail::SendOutcome outcome = m_pSender->Send(m_message);
    switch (outcome.result) {
        case Mail::SendResult::Success:
        case Mail::SendResult::UserAbort:
            break;
        case Mail::SendResult::LogonFailure:
            ShowMessageBox(LoadResString(kIdsMailLogonFailed), MB_OK | MB_ICONEXCLAMATION);
            break;
        case Mail::SendResult::CannotStart:
            ShowMessageBox(FormatResString(kIdsMailCannotStart, {outcome.detail}),
                           MB_OK | MB_ICONEXCLAMATION);
            break;
        case Mail::SendResult::Failure:
            ShowMessageBox(FormatResString(kIdsMailSendFailed, {outcome.detail}),
                           MB_OK | MB_ICONEXCLAMATION);
            break;
    }
    // A mail program that composes in its own window reads the files after
    // the call: its copies stay until the program ends.
    if (outcome.result == Mail::SendResult::Success && m_pSender->ReadsAttachmentsLater()) {
        for (const std::string& folder : m_tempFolders) Mail::RemoveAtExit(folder);
        // Forgetting the folders hands them over: neither the call below nor the destructor may
        // delete files that the mail program has yet to read. After any other outcome the list is
        // still full, and the copies go at once.
        m_tempFolders.clear();
    }
    RemoveTemporaryCopies();
    return outcome.result;
}

// A folder that cannot be removed is passed over without an exception, so the rest are still
// tried. Clearing the list makes a repeated call harmless.
void CMailMessage::RemoveTemporaryCopies() {
    for (const std::string& folder : m_tempFolders) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    m_tempFolders.clear();
}

// ---------------------------------------------------------------------------
// CSendProblemDialog

CSendProblemDialog::CSendProblemDialog(CProblemDoc& problem, CWnd* parent)
    : CCVDialog(kIddSendProblem, parent), m_problem(problem) {}

// Decides which boxes can be ticked. The model and the circuit need a file on disk or a document,
// the document being asked for only when the file is not found. The two data entries need a name
// and a document, and the results need a status check that answers 0.
bool CSendProblemDialog::IsAvailable(ProblemMailFile file) const {
    CProblemDoc& problem = m_problem;
    switch (file) {
        case ProblemMailFile::Problem:
            return true;
        case ProblemMailFile::Model:
            return !problem.GetFileName(kSlotModel).empty() &&
                   (FileExists(SlotPath(problem, kSlotModel)) ||
                    problem.GetModelDocument() != nullptr);
        case ProblemMailFile::Data1:
            return !problem.GetFileName(kSlotData1).empty() && problem.GetDataDoc1() != nullptr;
        case ProblemMailFile::Data2:
            return !problem.GetFileName(kSlotData2).empty() && problem.GetDataDoc2() != nullptr;
        case ProblemMailFile::Results:
            return problem.CheckStatus(nullptr, false) == 0;
        case ProblemMailFile::Circuit:
            return problem.HasCircuit() && (FileExists(SlotPath(problem, kSlotCircuit)) ||
                                            problem.GetCircuitDocument() != nullptr);
    }
    return false;
}

bool CSendProblemDialog::OnInitDialog() {
    const bool result = CCVDialog::OnInitDialog();
    // The loop index serves both as the ProblemMailFile value and as the offset of the control id,
    // so the enum, the ids and the slot count must stay in step. Available files start out ticked.
    for (int i = 0; i < kMailAttachmentSlots; ++i) {
        const bool available = IsAvailable(static_cast<ProblemMailFile>(i));
        CheckDlgButton(kIdcSendProblemFile + i, available ? 1 : 0);
        if (CWnd* box = GetDlgItem(kIdcSendProblemFile + i)) box->EnableWindow(available);
    }
    return result;
}

// The boxes are read before the base class closes the dialog, since their windows are gone once
// DoModal returns; IsChosen answers from the stored values. A disabled box counts as not chosen.
void CSendProblemDialog::OnOK() {
    for (int i = 0; i < kMailAttachmentSlots; ++i) {
        CWnd* box = GetDlgItem(kIdcSendProblemFile + i);
        m_chosen[i] = box != nullptr && box->IsWindowEnabled() &&
                      IsDlgButtonChecked(kIdcSendProblemFile + i) != 0;
    }
    CCVDialog::OnOK();
}

// ---------------------------------------------------------------------------

namespace {

// Attaches an open document that needs it as a copy, else its file.
void AttachDocumentOrFile(CMailMessage& message, CDocument* doc, const std::string& path) {
    if (doc != nullptr && NeedsCopy(*doc)) {
        message.AttachDocumentCopy(*doc);
    } else {
        message.AttachFile(path);
    }
}

}  // namespace

// Prepare runs before the dialog, so a user without a mail program is told so before choosing
// files. Returning early at either test sends nothing.
void SendProblemByMail(CProblemDoc& problem, CWnd* owner, Mail::MailSender* sender) {
    CMailMessage message(sender);
    if (!message.Prepare()) return;
    CSendProblemDialog dialog(problem, owner);
    if (dialog.DoModal() != IDOK) return;

    // Both paths are built from the problem's own: "/work/a.pbm" gives "/work/a.res" for the
    // results. They stay empty for an unsaved problem, and AttachFile refuses an empty path.
    const std::string problemPath = problem.GetPathName().empty()
                                        ? std::string()
                                        : MergePath(".pbm", problem.GetPathName(), "pn").str();
    const std::string resultsPath = problem.GetPathName().empty()
                                        ? std::string()
                                        : MergePath(".res", problem.GetPathName(), "pn").str();

    if (dialog.IsChosen(ProblemMailFile::Problem)) {
        // An unsaved problem always takes this branch, so the other one has a path to attach.
        if (NeedsCopy(problem)) {
            // The copy keeps the stored names relative to the problem's own
            // folder, so that it reads back beside the other files sent.
            problem.m_bSavingCopy = true;
            message.AttachDocumentCopy(problem);
            // Must be reset whether or not the copy succeeded, or the next ordinary save would
            // still be treated as a copy.
            problem.m_bSavingCopy = false;
        } else {
            message.AttachFile(problemPath);
        }
    }
    if (dialog.IsChosen(ProblemMailFile::Model))
        AttachDocumentOrFile(message, problem.GetModelDocument(), SlotPath(problem, kSlotModel));
    if (dialog.IsChosen(ProblemMailFile::Data1))
        AttachDocumentOrFile(message, problem.GetDataDoc1(), SlotPath(problem, kSlotData1));
    if (dialog.IsChosen(ProblemMailFile::Data2))
        AttachDocumentOrFile(message, problem.GetDataDoc2(), SlotPath(problem, kSlotData2));
    if (dialog.IsChosen(ProblemMailFile::Results)) message.AttachFile(resultsPath);
    // The circuit is tested again because its slot counts only for a problem that has one.
    if (dialog.IsChosen(ProblemMailFile::Circuit) && problem.HasCircuit())
        AttachDocumentOrFile(message, problem.GetCircuitDocument(),
                             SlotPath(problem, kSlotCircuit));
    // The result can be dropped here, since Send has already reported any failure.
    message.Send();
}
