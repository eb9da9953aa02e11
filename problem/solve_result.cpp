/*
 * Keeps a solve's failure as a message id and a text that are set independently, and resolves them
 * by two opposite precedence rules when read.
 */
#include "problem/solve_result.h"

#include "platform/exceptions.h"
#include "platform/resources.h"
#include "platform/text_encoding.h"

void SolveResult::Clear() {
    m_nStatus = 0;
    m_nMessageId = 0;
    m_strText.clear();
}

void SolveResult::SetErrorId(std::uint32_t id) {
    m_nStatus = -1;
    // m_strText is left alone: after SetErrorText("a") and SetErrorId(7), GetText answers "a" but
    // GetTextPreferId answers string 7 if it exists.
    m_nMessageId = id;
}

void SolveResult::SetErrorText(std::string text) {
    m_nStatus = -1;
    m_strText = std::move(text);
}

void SolveResult::SetFromFileException(const CFileException& exception) {
    m_nStatus = -1;
    m_strText = CutUtf8AtBoundary(exception.what(), kMaxExceptionText);
}

std::string SolveResult::GetText() const {
    if (m_nStatus == 0) return {};
    if (!m_strText.empty()) return m_strText;
    return m_nMessageId != 0 ? LoadResString(m_nMessageId) : std::string();
}

std::string SolveResult::GetTextPreferId() const {
    if (m_nStatus == 0) return {};
    if (m_nMessageId != 0 && HasResString(m_nMessageId)) return LoadResString(m_nMessageId);
    return m_strText;
}
