#pragma once
// SolveResult: how the last solve of a problem ended.
//
// The solve drivers clear the record before every solve; a failing stage or
// solver leaves its message in it (a resource string id, a text, or both).
// The solver thread writes it during a solve and the GUI thread reads it
// after the solve has ended, so it needs no lock of its own.

#include <cstdint>
#include <string>

class CFileException;

class SolveResult {
  public:
    // A record without failure: status 0, no id, no text.
    SolveResult() = default;

    // Status 0 (no failure) or -1 (failed).
    std::int32_t GetStatus() const { return m_nStatus; }
    bool Failed() const { return m_nStatus != 0; }
    // Resource string id of the failure, 0 for none.
    std::uint32_t GetMessageId() const { return m_nMessageId; }
    // The failure text as stored, empty for none.
    const std::string& GetStoredText() const { return m_strText; }

    // Back to no failure: status 0, id 0, empty text.
    void Clear();

    // Marks the solve failed with a resource string id; the text stays.
    void SetErrorId(std::uint32_t id);
    // Marks the solve failed with a text; the id stays.
    void SetErrorText(std::string text);
    // Marks the solve failed with the message of a framework file exception,
    // cut to at most kMaxExceptionText bytes at a character boundary.
    void SetFromFileException(const CFileException& exception);

    // Empty while status is 0; otherwise the text, or the string of the
    // message id when no text is stored. For the solving state's status text.
    std::string GetText() const;
    // Empty while status is 0; otherwise the string of the message id when
    // the id is set and the resource module has it, else the text. For the
    // error an automation caller receives.
    std::string GetTextPreferId() const;

    // The longest exception message the record keeps, in bytes.
    static constexpr std::size_t kMaxExceptionText = 520;

  private:
    std::int32_t m_nStatus = 0;
    std::uint32_t m_nMessageId = 0;
    std::string m_strText;
};
