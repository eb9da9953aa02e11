#pragma once
// Sending a problem by mail: the user chooses which of the problem's files
// go into a mail message (CSendProblemDialog), and the message goes to the
// desktop's mail program (Mail::GetMailSender, platform/mail.h).
//
// Documents that are open and modified, and documents never saved, are sent
// as temporary copies of their current state, so that the mail carries what
// the user sees without saving the originals. A copy keeps the document's
// own file name (it is written into a fresh temporary folder), which is the
// name the recipient sees.
//
// The message has a slot for each of the six files the dialog offers
// (problem, model, two data files, results, circuit), so every chosen file
// that exists is sent.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mail.h"
#include "ui/cv_dialog.h"

class CDocument;
class CProblemDoc;
class CWnd;

// Messages.
inline constexpr unsigned kIdsMailNotInstalled = 61840;  // no mail program
inline constexpr unsigned kIdsMailCannotStart = 61841;   // "%s" why
inline constexpr unsigned kIdsMailSendFailed = 61842;    // "%s" why
inline constexpr unsigned kIdsMailLogonFailed = 61843;

// The dialog and its check boxes.
inline constexpr unsigned kIddSendProblem = 1230;
inline constexpr int kIdcSendProblemFile = 1224;
inline constexpr int kIdcSendModelFile = 1225;
inline constexpr int kIdcSendDataFile1 = 1226;
inline constexpr int kIdcSendDataFile2 = 1227;
inline constexpr int kIdcSendResultsFile = 1228;
inline constexpr int kIdcSendCircuitFile = 1229;

// One slot per file the dialog offers.
inline constexpr int kMailAttachmentSlots = 6;

class CMailMessage {
  public:
    // `sender` (not owned) is the mail program; null uses Mail::GetMailSender().
    explicit CMailMessage(Mail::MailSender* sender = nullptr);
    // Removes the temporary copies that are still there.
    virtual ~CMailMessage();
    CMailMessage(const CMailMessage&) = delete;
    CMailMessage& operator=(const CMailMessage&) = delete;

    // Clears the slots. Without a mail program: message 61840 and false.
    bool Prepare();
    // Attaches the file when it exists, under `name` or else the file-name
    // part of the path; false when it does not exist or no slot is free.
    bool AttachFile(const std::string& path, std::string_view name = {});
    // Saves a copy of the document's current state into a new temporary
    // folder (the document keeps its path and its modified flag) and
    // attaches it, named as the document's file, or, for a document never
    // saved, after its title (with the template's extension when the title
    // has no "."). False when the save failed (the save reports why) or no
    // slot is free.
    bool AttachDocumentCopy(CDocument& doc);
    // Fills the next slot; false when all are used.
    bool AddAttachment(const std::string& path, std::string_view name);
    // Hands the message to the mail program. Success and a cancel pass
    // silently; a logon failure shows 61843, a program that cannot be
    // started 61841 and any other failure 61842. The temporary copies are
    // then removed, or kept until the process ends when the mail program
    // reads its attachments after the call.
    Mail::SendResult Send();

    const Mail::Message& GetMessage() const { return m_message; }
    int GetAttachmentCount() const { return static_cast<int>(m_message.attachments.size()); }
    // The temporary folders of the copies made so far.
    const std::vector<std::string>& GetTemporaryFolders() const { return m_tempFolders; }

  private:
    void RemoveTemporaryCopies();

    Mail::MailSender* m_pSender;
    Mail::Message m_message;
    std::vector<std::string> m_tempFolders;
};

// The files of a problem that can be sent, in dialog order.
enum class ProblemMailFile { Problem, Model, Data1, Data2, Results, Circuit };

// Dialog 1230: which of the problem's files to send.
class CSendProblemDialog : public CCVDialog {
  public:
    explicit CSendProblemDialog(CProblemDoc& problem, CWnd* parent = nullptr);

    // Ticks each file that can be sent; clears and disables the others.
    bool OnInitDialog() override;
    void OnOK() override;

    // After OK: whether the file was ticked.
    bool IsChosen(ProblemMailFile file) const { return m_chosen[static_cast<int>(file)]; }
    // Whether the file can be sent (the initial state of its box).
    bool IsAvailable(ProblemMailFile file) const;

  private:
    CProblemDoc& m_problem;
    std::array<bool, kMailAttachmentSlots> m_chosen{};
};

// The problem's mail command (57612): prepares the message, runs the dialog
// (`owner` its parent) and, on OK, attaches the chosen files in dialog order
// (open and modified documents, and documents never saved, as copies) and
// sends. `sender` null uses Mail::GetMailSender().
void SendProblemByMail(CProblemDoc& problem, CWnd* owner = nullptr,
                       Mail::MailSender* sender = nullptr);
