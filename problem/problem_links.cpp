// The link rules: which coupled quantity may flow from which source kind
// into which receiving kind, and the checks and edits of a problem's links.

#include <cstring>

#include "base/file_header.h"
#include "base/text_utils.h"
#include "platform/doc_template.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/problem_internal.h"

using namespace ProblemSpace::detail;

namespace {

// Rows: receiving kind 0-8; columns: source kind 0-8. Kinds 0, 1, 5, 6 and
// 8 receive nothing.
constexpr int kCoupling[kProblemKindCount][kProblemKindCount] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 0 electrostatics
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 1 magnetostatics
    {-1, -1, -1, -1, -1, 3, 3, 3, 3},      // 2 heat transfer
    {-1, -1, 2, 2, -1, 3, 3, 3, 3},        // 3 transient heat transfer
    {0, 1, 2, 2, -1, -1, 1, 1, 0},         // 4 stress analysis
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 5 current flow
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 6 AC magnetics
    {-1, 4, -1, -1, -1, -1, -1, 4, -1},    // 7 transient magnetics
    {-1, -1, -1, -1, -1, -1, -1, -1, -1},  // 8 AC current flow
};

// Offset that marks a link tag as a requested quantity not yet resolved: AddLink stores 1500 plus
// the quantity index in m_nTag, and SetLinkKind turns that into a real record tag once the source
// kind is known.
constexpr unsigned kLinkCaptionBase = 1500;

// Whether a link tag can take its quantity from a source of this kind.
bool TagFitsSource(std::int32_t tag, std::int32_t source) {
    // Looks at the source side only. The receiving problem's kind is matched separately through
    // CouplingTable, so a true result here does not yet mean the link is usable.
    switch (tag) {
        case kLinkTagForces:
            return source == 0 || source == 1 || source == 6 || source == 7 || source == 8;
        case kLinkTagTemperature:
            return source == 2 || source == 3;
        case kLinkTagMagneticState:
            return source == 1 || source == 7;
        case kLinkTagHeat:
            return source == 5 || source == 6 || source == 7 || source == 8;
        default:
            return false;
    }
}

// The results time stamp of a problem's results file; false when the file
// cannot be opened or its header is not a results header.
bool ReadResultsStamp(const std::string& problemPath, std::int32_t& stamp) {
    // The stamp is the first four bytes of the 38-byte block after the header, low byte first. A
    // failed open, a wrong header or a short read that throws a CException ends in false with the
    // output untouched, so callers must test the result before using the stamp.
    const PathBuffer path = MergePath(".res", problemPath, "pn");
    try {
        CFile file(path.str(), CFile::modeRead | CFile::shareDenyWrite);
        CheckFileHeader(file, "KR", " 310");
        std::uint8_t block[38];
        ReadFileExact38(file, block);
        const std::uint32_t value = std::uint32_t(block[0]) | (std::uint32_t(block[1]) << 8) |
                                    (std::uint32_t(block[2]) << 16) |
                                    (std::uint32_t(block[3]) << 24);
        stamp = static_cast<std::int32_t>(value);
        return true;
    } catch (const CException&) {
        return false;
    }
}

void SetText(std::string* text, std::string value) {
    if (text != nullptr) *text = std::move(value);
}

}  // namespace

// Maps a link to its quantity index, the same numbers kCoupling holds. One forces tag covers two
// quantities, so the source kind decides: 0 and 8 give electric forces (0), while 1, 6 and 7 give
// magnetic forces (1). The other tags ignore the source kind, which is why LinkFitsKind tests
// TagFitsSource first.
int ProblemLinkKind(std::int32_t tag, std::int32_t sourceKind) {
    switch (tag) {
        case kLinkTagForces:
            if (sourceKind == 0 || sourceKind == 8) return 0;
            if (sourceKind == 1 || sourceKind == 6 || sourceKind == 7) return 1;
            return -1;
        case kLinkTagTemperature:
            return 2;
        case kLinkTagHeat:
            return 3;
        case kLinkTagMagneticState:
            return 4;
        default:
            return -1;
    }
}

// Index 4, the magnetic state, has no name here and yields the empty string like an index out of
// range. Both results are statics, so the returned reference stays valid.
const std::string& CoupledQuantityName(int index) {
    static const std::string names[4] = {"Electric forces", "Magnetic forces", "Temperature field",
                                         "Generated heat"};
    static const std::string none;
    return (index >= 0 && index < 4) ? names[index] : none;
}

bool LinkFitsKind(std::int32_t receivingKind, const ProblemLink& link) {
    const std::int32_t source = link.m_nSourceKind;
    if (!TagFitsSource(link.m_nTag, source)) return false;
    const int quantity = CouplingTable(receivingKind, source);
    // The table allows one quantity per pair of kinds, and the tag must mean that one. For stress
    // analysis (4) fed by transient magnetics (7) the table says 1, so a forces tag passes, while
    // a heat tag gives 3 and is refused although it fits the source.
    return quantity >= 0 && quantity == ProblemLinkKind(link.m_nTag, source);
}

std::string LinkRefusalText(std::int32_t receivingKind, const ProblemLink& link) {
    const std::string kinds = LoadResString(kStrProblemKindNames);
    const auto kindName = [&kinds](std::int32_t kind) {
        // The source kind of a link is read from the problem file without a range check, so a
        // value outside the table shows as a question mark instead of picking a text line.
        return kind >= 0 && kind < kProblemKindCount ? GetTextLine(kinds, kind) : std::string("?");
    };
    std::string file = link.m_szFile.str();
    const std::size_t slash = file.find_last_of("/\\");
    if (slash != std::string::npos) file = file.substr(slash + 1);
    return FormatResString(kMsgLinkUnusable,
                           {file, kindName(link.m_nSourceKind), kindName(receivingKind)});
}

int CouplingTable(std::int32_t receivingKind, std::int32_t sourceKind) {
    // Kinds out of range count as not coupled, so callers may pass a link's stored source kind
    // unchecked.
    if (receivingKind < 0 || receivingKind >= kProblemKindCount || sourceKind < 0 ||
        sourceKind >= kProblemKindCount)
        return -1;
    return kCoupling[receivingKind][sourceKind];
}

// Expects m_nTag to hold kLinkCaptionBase plus a quantity index. With 1501 and source 7 the link
// becomes a forces link from kind 7; with 1501 and source 0 nothing fits and the link stays as it
// was. A tag that is already resolved falls to the default case and is also left alone.
void SetLinkKind(ProblemLink& link, std::int32_t source) {
    std::int32_t tag = 0;
    switch (link.m_nTag - static_cast<std::int32_t>(kLinkCaptionBase)) {
        case 0:
            if (source == 0 || source == 8) tag = kLinkTagForces;
            break;
        case 1:
            if (source == 1 || source == 6 || source == 7) tag = kLinkTagForces;
            break;
        case 2:
            if (source == 2 || source == 3) tag = kLinkTagTemperature;
            break;
        case 3:
            if (source == 5 || source == 6 || source == 7 || source == 8) tag = kLinkTagHeat;
            break;
        case 4:
            if (source == 1 || source == 7) tag = kLinkTagMagneticState;
            break;
        default:
            break;
    }
    // Zero stands for no match. Leaving the source kind untouched lets CheckLink recognize the
    // failure by the negative value AddLink put there.
    if (tag == 0) return;
    link.m_nTag = tag;
    link.m_nSourceKind = source;
}

bool CProblemDoc::IsLinkKindAllowed(int index) const {
    // A negative index must be refused before the search, because -1 would match the empty cells
    // of the table.
    if (index < 0 || m_nKind < 0 || m_nKind >= kProblemKindCount) return false;
    for (int source = 0; source < kProblemKindCount; ++source)
        if (kCoupling[m_nKind][source] == index) return true;
    return false;
}

bool CProblemDoc::CheckLink(const ProblemLink& link, CProblemDoc* source, std::string* text,
                            std::int32_t stamp) {
    if (source == nullptr) {
        // The source problem could not be opened.
        SetText(text, FormatResString(kMsgLinkSourceUnreadable, {link.m_szFile.str()}));
        return false;
    }
    const std::int32_t sourceKind = source->m_nKind;
    // The negative source kind catches a link SetLinkKind could not resolve. The table and tag are
    // tested against the kind the source has now, not the one stored in the link, since the source
    // may have been changed since.
    if (link.m_nSourceKind < 0 || CouplingTable(m_nKind, sourceKind) == -1 ||
        !TagFitsSource(link.m_nTag, sourceKind)) {
        const std::string kindName = GetTextLine(LoadResString(kStrProblemKindNames), sourceKind);
        SetText(text, FormatResString(kMsgLinkKindRefused, {source->GetTitle(), kindName}));
        return false;
    }
    if (!SameNameNoCase(m_szFile[kSlotModel].str(), source->m_szFile[kSlotModel].str())) {
        SetText(text, LoadResString(kMsgLinkOtherModel));
        return false;
    }
    if (m_nClass != source->m_nClass) {
        SetText(text, LoadResString(kMsgLinkOtherClass));
        return false;
    }
    // A stamp of 0 skips the tests of the source's results; AddLink passes it, so a link can be
    // made before the source is solved.
    if (stamp != 0) {
        if (source->CheckStatus(nullptr, true) != 0) {
            SetText(text, FormatResString(kMsgLinkSourceResults, {source->GetTitle()}));
            return false;
        }
        std::int32_t sourceStamp = 0;
        // Newer source results are only a warning: the text is set but the link still passes, so a
        // caller that wants the warning must look at the text even on success. Without a text the
        // results file is not opened.
        if (text != nullptr && ReadResultsStamp(source->GetPathName(), sourceStamp) &&
            sourceStamp > stamp)
            *text = FormatResString(kMsgLinkSourceNewer, {source->GetTitle()});
    }
    return true;
}

// Returns the slot the link was stored in, or -1 with the links unchanged when it is refused or no
// slot is free.
int CProblemDoc::AddLink(int index, const std::string& fileName, std::string* text, float time) {
    if (!IsLinkKindAllowed(index)) return -1;
    auto& services = ProblemSpace::AppServices::Instance();
    CProblemDoc* remembered = services.GetCurrentProblem();
    // A problem that is open already stays open: closing it here would
    // throw away its unsaved changes.
    bool wasOpen = false;
    if (CDocTemplate* t = services.m_pProblemTemplate)
        for (CDocument* d : t->GetDocuments())
            if (!fileName.empty() && SameDocumentPath(d->GetPathName(), fileName)) wasOpen = true;
    CProblemDoc* source = OpenForBatch(fileName);

    ProblemLink record;
    record.m_nTag = static_cast<std::int32_t>(kLinkCaptionBase) + index;
    record.m_szFile.Assign(fileName);
    record.m_nSourceKind = -1;
    // Only a transient source has a time to choose from; -1 marks a link without one.
    record.m_fTime = (source != nullptr && source->IsTransient()) ? time : -1.0f;

    int result = -1;
    if (source == nullptr) {
        SetText(text, FormatResString(kMsgLinkSourceUnreadable, {fileName}));
    } else {
        SetLinkKind(record, source->m_nKind);
        if (CheckLink(record, source, text, 0)) {
            const int links = std::clamp(m_nLinks, 0, kMaxLinks);
            for (int i = 0; i < links; ++i) {
                // A source kind supplies at most one quantity to a given receiver, so a link from
                // the same source kind is replaced instead of added. Magnetic forces from kinds 6
                // and 7 therefore take two slots.
                if (m_Links[i].m_nSourceKind == record.m_nSourceKind) {
                    result = i;
                    break;
                }
            }
            if (result < 0 && links < kMaxLinks) {
                result = links;
                m_nLinks = links + 1;
            }
            if (result >= 0) m_Links[result] = record;
        }
        if (!wasOpen) CloseDocumentIfNoViews(source);
    }
    // Reading a problem makes it the loading document in Serialize, so the earlier one is put back
    // on success and failure alike.
    services.SetLoadingDocument(remembered);
    return result;
}

int CProblemDoc::RemoveLinkOfKind(int index) {
    const int links = std::clamp(m_nLinks, 0, kMaxLinks);
    for (int i = 0; i < links; ++i) {
        if (m_Links[i].Kind() != index) continue;
        // Closes the gap, because the file writer stores the first m_nLinks slots. Removing slot 0
        // of three moves 1 to 0 and 2 to 1, then clears slot 2 and leaves a count of 2.
        for (int j = i; j + 1 < links; ++j) m_Links[j] = m_Links[j + 1];
        m_Links[links - 1] = ProblemLink();
        m_nLinks = links - 1;
        return i;
    }
    return -1;
}
