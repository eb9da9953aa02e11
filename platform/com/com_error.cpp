/*
 * Builds the exceptions that pair an HRESULT with a readable message.
 */
#include "platform/com/com_error.h"

#include <utility>

namespace {

std::string DefaultMessage(HRESULT hr) {
    std::string text = "COM error ";
    text.append(HResultName(hr));
    return text;
}

}  // namespace

ComError::ComError(HRESULT hr) : CException(DefaultMessage(hr)), m_hr(hr) {}

ComError::ComError(HRESULT hr, std::string message) : CException(std::move(message)), m_hr(hr) {}

// Bases are initialised before members, so ComError copies text before it is moved into m_strText.
CComException::CComException(std::uint32_t messageId, std::string text)
    : ComError(CustomErrorResult(messageId), text),
      m_nMessageId(messageId),
      m_strText(std::move(text)) {}
