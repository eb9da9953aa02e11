#pragma once
// A mail sender for tests: answers what the test says and records each
// message with the bytes of every attachment as they were when it was sent
// (the files may be temporary copies that are removed right after).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/mail.h"

namespace test_support {

class RecordingSender : public Mail::MailSender {
  public:
    struct Sent {
        std::string path;
        std::string name;
        bool existed = false;
        std::string bytes;
    };

    bool IsInstalled() const override { return installed; }
    Mail::SendOutcome Send(const Mail::Message& message) override {
        std::vector<Sent> files;
        for (const Mail::Attachment& a : message.attachments) {
            Sent sent{a.path, a.name, std::filesystem::exists(a.path), {}};
            std::ifstream in(a.path, std::ios::binary);
            sent.bytes.assign(std::istreambuf_iterator<char>(in), {});
            files.push_back(std::move(sent));
        }
        sends.push_back(std::move(files));
        return {answer, detail};
    }
    bool ReadsAttachmentsLater() const override { return readsLater; }

    bool installed = true;
    bool readsLater = false;
    Mail::SendResult answer = Mail::SendResult::Success;
    std::string detail;
    std::vector<std::vector<Sent>> sends;
};

// Installs a recording sender for a scope and restores the one before.
class ScopedRecordingSender {
  public:
    ScopedRecordingSender() {
        auto owned = std::make_unique<RecordingSender>();
        sender = owned.get();
        m_previous = Mail::SetMailSender(std::move(owned));
    }
    ~ScopedRecordingSender() { Mail::SetMailSender(std::move(m_previous)); }
    ScopedRecordingSender(const ScopedRecordingSender&) = delete;
    ScopedRecordingSender& operator=(const ScopedRecordingSender&) = delete;

    RecordingSender* sender;

  private:
    std::unique_ptr<Mail::MailSender> m_previous;
};

}  // namespace test_support
