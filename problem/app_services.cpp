/*
 * Gives the problem documents one process-wide set of services, built on first use, and a scope
 * guard that silences questions. The flag and the loading document are atomics and the locale has
 * a mutex; the template pointers have no lock.
 */
#include "problem/app_services.h"

#include "platform/message_box.h"

namespace ProblemSpace {

AppServices::AppServices() : m_guiThread(std::this_thread::get_id()) {}

AppServices& AppServices::Instance() {
    static AppServices services;
    return services;
}

// With `on` false the message box state is only read, so the destructor puts back what was there
// either way.
ScopedUnattended::ScopedUnattended(bool on)
    : m_bSaved(AppServices::Instance().SetUnattended(on)),
      m_bSavedQuiet(on ? SetMessageBoxQuiet(true) : IsMessageBoxQuiet()) {}

ScopedUnattended::~ScopedUnattended() {
    SetMessageBoxQuiet(m_bSavedQuiet);
    AppServices::Instance().SetUnattended(m_bSaved);
}

void AppServices::ForgetLoadingDocument(CProblemDoc* problem) {
    // A failed exchange writes the current pointer into its first argument, hence the copy;
    // another problem registered meanwhile stays.
    CProblemDoc* expected = problem;
    m_pLoadingDocument.compare_exchange_strong(expected, nullptr);
}

CDocTemplate* AppServices::GetDataTemplate(int kind) const {
    if (kind < 0 || kind >= 9) return nullptr;
    return m_pDataTemplates[kind];
}

void AppServices::SetDataTemplate(int kind, CDocTemplate* docTemplate) {
    if (kind >= 0 && kind < 9) m_pDataTemplates[kind] = docTemplate;
}

CDocTemplate* AppServices::GetLinkTemplate(int slot) const {
    if (slot == 0) return m_pModelTemplate;
    if (slot == 3) return m_pCircuitTemplate;
    return m_pProblemTemplate;
}

std::string AppServices::GetUiLocale() const {
    std::lock_guard<std::mutex> guard(m_localeLock);
    return m_uiLocale;
}

void AppServices::SetUiLocale(std::string locale) {
    std::lock_guard<std::mutex> guard(m_localeLock);
    m_uiLocale = std::move(locale);
}

}  // namespace ProblemSpace
