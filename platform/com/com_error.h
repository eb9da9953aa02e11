#pragma once
// Automation failures raised as exceptions.
//
// ComError carries the HRESULT that the automation surface returns for the
// failure and a readable message (what()). Code below the automation
// objects throws it; the automation objects catch it and turn it into their
// result (and error information) so that it never crosses an interface.
//
// CComException is the failure of a model operation run for an automation
// client: the resource id of the message that an interactive run would have
// shown, and that message's text. Its HRESULT is the interface-range code of
// the message id (CustomErrorResult), so a handler of ComError reports it
// like every other automation failure and a client can tell the messages
// apart by number.

#include <cstdint>
#include <string>

#include "platform/com/hresult.h"
#include "platform/exceptions.h"

class ComError : public CException {
  public:
    // The message is "COM error " followed by the code's name.
    explicit ComError(HRESULT hr);
    ComError(HRESULT hr, std::string message);

    HRESULT Error() const { return m_hr; }

  private:
    HRESULT m_hr;
};

class CComException : public ComError {
  public:
    // `messageId`: the resource string id; `text`: the message's text, as the
    // message box would have shown it. The HRESULT is
    // CustomErrorResult(messageId).
    CComException(std::uint32_t messageId, std::string text);

    std::uint32_t GetMessageId() const { return m_nMessageId; }
    const std::string& GetText() const { return m_strText; }

  private:
    std::uint32_t m_nMessageId;
    std::string m_strText;
};
