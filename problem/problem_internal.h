#pragma once
// Helpers and resource ids shared by the problem document's own files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CDataDoc;
class CDocTemplate;

// Resource string ids of the problem document.
inline constexpr unsigned kMsgSaveDependentsFirst = 107;  // save the changed documents first?
inline constexpr unsigned kMsgSaveDependentFailed = 108;  // a document could not be saved
inline constexpr unsigned kMsgCreateProblemFile = 1008;   // file missing: create it?
inline constexpr unsigned kMsgCopyFailed = 1023;          // copying a file failed
inline constexpr unsigned kStrProblemKindNames = 3010;    // kind names, one per line
inline constexpr unsigned kStrDescriptionNonlinear = 3037;
inline constexpr unsigned kStrDescriptionLinear = 3038;
inline constexpr unsigned kMsgStopSolve = 3052;  // a solve is running: stop it?
inline constexpr unsigned kMsgLinkSourceUnreadable = 4001;
inline constexpr unsigned kMsgLinkKindRefused = 4002;
inline constexpr unsigned kMsgLinkOtherClass = 4003;
inline constexpr unsigned kMsgLinkOtherModel = 4004;
inline constexpr unsigned kMsgLinkSourceResults = 4012;
inline constexpr unsigned kMsgLinkSourceNewer = 4013;

namespace ProblemSpace::detail {

// ASCII letters compared without case; everything else exactly.
bool SameNameNoCase(std::string_view a, std::string_view b);
// The first extension of a template's filter ("*.mod;*.mdl" gives ".mod"),
// empty without a template.
std::string TemplateExtension(const CDocTemplate* docTemplate);
// The open data documents of the data template of a kind.
std::vector<CDataDoc*> OpenDataDocumentsOfKind(std::int32_t kind);
// A question of the problem; takes the default answer while the
// application is unattended.
int AskProblemQuestion(const std::string& text, unsigned style);
// Now, as the low 32 bits of the system time.
std::int32_t CurrentStamp();

}  // namespace ProblemSpace::detail
