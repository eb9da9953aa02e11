#include "ui/help_context.h"

namespace {
CEmbeddedHelpContext* g_context = nullptr;
HelpViewer& Viewer() {
    static HelpViewer viewer;
    return viewer;
}
}  // namespace

void CEmbeddedHelpContext::SetContext(std::uint32_t id) {
    if (id != 0) {
        if (id == m_current || id == kPaneFrameId) return;
        m_current = id;
    }
    if (onChanged) onChanged(*this);
}

void CEmbeddedHelpContext::Push() { m_saved.push_back(m_current); }

std::uint32_t CEmbeddedHelpContext::Pop() {
    if (m_saved.empty()) return m_current;
    const std::uint32_t id = m_saved.back();
    m_saved.pop_back();
    // The saved id comes back even when it is 0 (nothing had set one): a
    // closed dialog must not stay the context of the window below it.
    if (id != kPaneFrameId) m_current = id;
    if (onChanged) onChanged(*this);
    return id;
}

std::uint32_t CEmbeddedHelpContext::MapContext(int mode) const {
    const std::uint32_t base = m_current >= 0x70000 ? 0x70000 : (m_current & 0xF0000);
    const std::uint32_t offset = m_current - base;
    if (mode == 1) return 0x70000 + offset;
    if (mode == 3) return 0x80000 + offset;
    return m_current;
}

CEmbeddedHelpContext* GetHelpContext() { return g_context; }
void SetHelpContext(CEmbeddedHelpContext* context) { g_context = context; }

void SetHelpViewer(HelpViewer viewer) { Viewer() = std::move(viewer); }

void ShowHelp(std::uint32_t contextId, int command) {
    if (Viewer()) Viewer()(contextId, command);
}
