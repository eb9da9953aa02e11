#pragma once
// Mail: handing a message with attached files to the desktop's mail
// program.
//
// The program never speaks a mail protocol itself. A MailSender passes the
// message to whatever mail program the desktop has; the one in use is
// XdgEmailSender, which runs `xdg-email` (mail counts as installed when that
// program is found on PATH). Tests install a sender of their own
// (SetMailSender) that records what it is given.
//
// Programs are started with an explicit argument vector (posix_spawn),
// never through a shell, so no text of a message or a file name is ever
// read as a command.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Mail {

struct Attachment {
    std::string path;  // the file to attach (native path)
    std::string name;  // the name the recipient sees
};

struct Message {
    std::string subject;
    std::vector<Attachment> attachments;
};

// How a send ended.
enum class SendResult {
    Success,       // the mail program took the message
    UserAbort,     // the user cancelled in the mail program
    LogonFailure,  // the mail program could not log on to the mail system
    CannotStart,   // the mail program could not be started
    Failure,       // the mail program refused or failed
};

struct SendOutcome {
    SendResult result = SendResult::Failure;
    std::string detail;  // what went wrong, for the message shown; may be empty
};

class MailSender {
  public:
    virtual ~MailSender() = default;
    // Whether a mail program is there to take messages.
    virtual bool IsInstalled() const = 0;
    // Hands the message over and answers how that ended. Blocks until the
    // mail program has taken the message or failed.
    virtual SendOutcome Send(const Message& message) = 0;
    // True when the mail program may read the attached files after Send has
    // returned (it composes the mail in its own window): temporary
    // attachments must then outlive the call.
    virtual bool ReadsAttachmentsLater() const = 0;
};

// The desktop's mail program through `xdg-email`: `xdg-email --utf8
// [--subject S] --attach F1 --attach F2 ...`, waiting for it to exit. Exit
// status 0 is success; any other status is a failure whose detail names the
// status (xdg-email: 1 syntax, 2 a file missing, 3 no mail program, 4 the
// action failed, 5 no permission).
class XdgEmailSender : public MailSender {
  public:
    // `program`: the program to run, looked up on PATH when it holds no
    // "/".
    explicit XdgEmailSender(std::string program = "xdg-email");
    bool IsInstalled() const override;
    SendOutcome Send(const Message& message) override;
    bool ReadsAttachmentsLater() const override { return true; }

    // The argument vector Send runs (the program's name first).
    std::vector<std::string> BuildArguments(const Message& message) const;
    // The program's full path, or empty when it is not found.
    std::string ResolveProgram() const;

  private:
    std::string m_program;
};

// The first executable regular file `name` in the folders of `pathList`
// (":"-separated, an empty entry meaning the current folder); a name with a
// "/" is answered as it stands when it is executable. Empty when none.
std::string FindProgramOnPath(std::string_view name, std::string_view pathList);

// Runs a program with an argument vector (argv[0] first, looked up on PATH
// when it holds no "/"), standard input from /dev/null, and waits for it.
// Answers its exit status, 127 when it could not be started (with `error`
// set), or 128 + the signal that ended it.
int RunProgram(const std::vector<std::string>& argv, std::string* error = nullptr);

// The sender in use (an XdgEmailSender until another is installed).
MailSender& GetMailSender();
// Installs a sender (null restores the default); answers the one before.
std::unique_ptr<MailSender> SetMailSender(std::unique_ptr<MailSender> sender);
// Whether the sender in use has a mail program.
bool IsMailInstalled();

// Keeps a file or folder until the process ends, then removes it (with all
// it holds): temporary attachments that a mail program reads later.
void RemoveAtExit(const std::string& path);

}  // namespace Mail
