#include "labeltool/app/analysis_doc.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "labeltool/app/app_strings.h"
#include "labeltool/engine/archive_helpers.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_ui.h"
#include "platform/archive.h"
#include "platform/com/com_error.h"
#include "platform/com/variant.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/native_path.h"
#include "platform/registry/profile.h"

namespace {

constexpr std::uint32_t kTgdTimeMarker = 0x8000000A;
constexpr const char* kGeneratedFolderSuffix = "_TGD_Files";
// A contour in the file: its action count (2 bytes) and its mark (4).
constexpr std::uint64_t kTgdMinContourBytes = 6;
// An action: its code (4) and the smallest label record.
constexpr std::uint64_t kTgdMinContourActionBytes = 8;

std::int64_t AnalysisDocNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool AnalysisDocStartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// A stored path in native form with each run of separators made one. The
// files' form reads two leading backslashes as a network name and drops one
// of them, so a native "//x", stored with two backslashes, would read back
// as "/x": with single separators a path stored again reads as itself.
std::string AnalysisDocSingleSeparators(std::string native) {
    native.erase(std::unique(native.begin(), native.end(),
                             [](char a, char b) { return a == '/' && b == '/'; }),
                 native.end());
    return native;
}

// Whether generated problems can go into `folder`: a folder this process
// may write, or one it can make.
bool CanHoldFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(folder, ec)))
        return std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec)) &&
               ::access(folder.c_str(), W_OK | X_OK) == 0;
    return ::access(folder.parent_path().c_str(), W_OK | X_OK) == 0;
}

// Whether the generated problems can go beside `baseProblem`.
bool CanHoldWorkingFolder(const std::string& baseProblem) {
    return CanHoldFolder(WorkingFolderFor(baseProblem));
}

// Whether `path` is marked read-only: nobody may write it by its mode (as
// the package installs its examples), whatever this process's rights; a
// user whose rights would let it through (root) still never saves over it.
bool MarkedReadOnly(const std::filesystem::path& path) {
    using std::filesystem::perms;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return false;
    return (status.permissions() & (perms::owner_write | perms::group_write |
                                    perms::others_write)) == perms::none;
}

// Whether `file` can be written where it lies: the file (when it exists)
// and its folder, which a save writes its temporary file into.
bool CanWriteWhereItLies(const std::string& file) {
    const std::filesystem::path path(file);
    std::error_code ec;
    if (std::filesystem::exists(path, ec) &&
        (::access(path.c_str(), W_OK) != 0 || MarkedReadOnly(path)))
        return false;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    return ::access(folder.c_str(), W_OK | X_OK) == 0 && !MarkedReadOnly(folder);
}

}  // namespace

bool AnalysisWorkedOnWhereItLies(const std::string& file) { return CanWriteWhereItLies(file); }

Profile& TgdProfile() {
    static Profile profile(TgdAppString(437), TgdAppString(57344));
    return profile;
}

std::string StoreDocumentRelativePath(const std::string& documentFolder, const std::string& path) {
    if (!documentFolder.empty() && path.size() > documentFolder.size() &&
        AnalysisDocStartsWithIgnoringCase(path, documentFolder)) {
        return ".\\" + ToStoredForm(path.substr(documentFolder.size()));
    }
    return ToStoredForm(path);
}

std::string ResolveDocumentRelativePath(const std::string& documentFolder,
                                        const std::string& stored) {
    if (!documentFolder.empty() && stored.size() > 2 && stored[0] == '.' &&
        (stored[1] == '\\' || stored[1] == '/')) {
        // The rest is below the folder: no drive or network name in it.
        std::string rest = stored.substr(2);
        std::replace(rest.begin(), rest.end(), '\\', '/');
        return AnalysisDocSingleSeparators(documentFolder + rest);
    }
    return AnalysisDocSingleSeparators(ToNativePath(stored));
}

std::string ArchiveDocumentFolder(CArchive& ar) {
    CFile* file = ar.GetFile();
    if (!file) return {};
    const std::string& full = file->GetFilePath();
    std::size_t slash = full.find_last_of('/');
    if (slash == std::string::npos) return {};
    return full.substr(0, slash + 1);
}

void SerializeTgdTime(std::int64_t& seconds, CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kTgdTimeMarker << seconds;
        return;
    }
    std::uint32_t first = 0;
    ar >> first;
    if (first == kTgdTimeMarker) {
        ar >> seconds;
    } else {
        seconds = first;
    }
}

CTGDDoc::CTGDDoc() { m_strPlotContour = TgdAppString(337); }

CTGDDoc::~CTGDDoc() = default;

std::string CTGDDoc::GetSettingsName() const { return "???"; }

int CTGDDoc::GetAnalysisKind() const { return kSerialAnalysis; }

bool CTGDDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument()) return false;
    m_nVersion = kAnalysisFormatVersion;
    m_nPage = 0;
    m_nPlotKind = 0;
    m_nPlotX = kNoPlotAxisChoice;
    m_nPlotY = 0;
    m_values.clear();
    m_problems.clear();
    m_variations.clear();
    m_contours.clear();
    m_tSettings = AnalysisDocNow();
    m_tGenerated = 0;
    m_strRecordedBaseProblem.clear();
    m_strRecordedModel.clear();
    m_strRecordedData.clear();
    m_strRecordedLibrary.clear();
    m_bGenerationOk = true;
    m_bFilesMissing = false;
    m_strPlotContour = TgdAppString(337);
    const Profile& profile = TgdProfile();
    m_strBaseProblem = profile.GetProfileString("History", "BaseProblem", "");
    m_nProblemType = profile.GetProfileInt("History", "ProblemType", 0);
    m_strWorkingFolder = profile.GetProfileString("History", "PathForGeneratedFiles", "");
    EnsureWorkingFolder();
    if (!m_strBaseProblem.empty()) AddBaseProblemRecord();
    UpdateView();
    return true;
}

void CTGDDoc::EnsureWorkingFolder() {
    if (m_strWorkingFolder.empty() && !m_strBaseProblem.empty())
        m_strWorkingFolder = WorkingFolderFor(m_strBaseProblem);
}

void CTGDDoc::AddBaseProblemRecord() {
    CLProblem base(this);
    base.m_nStep = 0;
    AddProblem(*this, base);
}

bool CTGDDoc::SetBaseProblem(const std::string& path) {
    {
        // Opened as every reader opens a file: a FIFO or a device is refused
        // in words rather than waited on.
        CFile probe;
        CFileException error;
        if (!probe.Open(path, CFile::modeRead | CFile::shareDenyNone, &error)) {
            const long cause = error.m_lOsError;
            if (cause == ENOENT || cause == ENOTDIR || cause == 0) {
                MessageBoxText("%s", FormatText(TgdAppString(151), path.c_str()).c_str());
            } else {
                std::string reason =
                    cause > 0 ? std::string(std::strerror(static_cast<int>(cause))) : error.what();
                if (reason.size() > 255) reason.resize(255);
                MessageBoxText("%s",
                               FormatText(TgdAppString(152), path.c_str(), reason.c_str()).c_str());
            }
            return false;
        }
    }
    const std::string base = WorkableBaseProblem(path, CanHoldWorkingFolder(path));
    if (base.empty()) return false;
    m_strBaseProblem = base;
    m_strWorkingFolder = WorkingFolderFor(base);
    if (m_problems.empty()) AddBaseProblemRecord();
    if (!m_problems[0].Open(false, true)) return false;
    m_nProblemType = static_cast<std::int32_t>(m_problems[0].m_pProblem.Long("ProblemType"));
    const Profile& profile = TgdProfile();
    profile.WriteProfileString("History", "BaseProblem", m_strBaseProblem);
    profile.WriteProfileInt("History", "ProblemType", m_nProblemType);
    profile.WriteProfileString("History", "PathForGeneratedFiles", m_strWorkingFolder);
    SetModifiedFlag();
    return true;
}

std::string CTGDDoc::WorkableBaseProblem(const std::string& path, bool folderUsable) {
    // A base problem the user cannot write (an installed example) is
    // worked on as the main program works on it: in the user's copy, with
    // the generated problems beside that copy.
    const CvObject app = GetCvApplication();
    if (!app) return {};
    const std::string base = app.Text("WorkingCopy", {Variant(path), Variant(!folderUsable)});
    if (base != path) {
        m_strWorkingCopyNotice =
            FormatText(TgdAppString(kTgdIdsBaseProblemCopy), path.c_str(), base.c_str());
        MessageBoxText("%s", m_strWorkingCopyNotice.c_str());
    }
    return base;
}

bool CTGDDoc::OnOpenDocument(const std::string& path) {
    if (!CDocument::OnOpenDocument(path)) return false;
    m_strWorkingCopyNotice.clear();
    const std::string read = m_strBaseProblem;
    // A missing base problem is reported by the first run, as it was.
    if (read.empty() || ::access(read.c_str(), R_OK) != 0) return true;
    const bool folderUsable = CanHoldFolder(m_strWorkingFolder);
    // Most analyses lie where the user works: the main program is not
    // started for them.
    if (folderUsable && CanWriteWhereItLies(read)) return true;
    std::string base;
    try {
        base = WorkableBaseProblem(read, folderUsable || CanHoldWorkingFolder(read));
    } catch (const ComError& error) {
        // No copy could be made (no home folder, a full disk): the analysis
        // opens as it was read, and the user knows why its runs will fail.
        ReportCvCallError(error, 0);
        return true;
    }
    if (base.empty()) return true;
    if (base != read) {
        m_strBaseProblem = base;
        m_strWorkingFolder = WorkingFolderFor(base);
    } else if (!folderUsable) {
        m_strWorkingFolder = WorkingFolderFor(base);
    }
    return true;
}

bool CTGDDoc::DoFileSave() {
    if (!GetPathName().empty() && !CanWriteWhereItLies(GetPathName()))
        return DoSave(std::string(), true);
    return CDocument::DoFileSave();
}

std::string CTGDDoc::ProposedSavePath() const {
    const std::string& path = GetPathName();
    if (path.empty()) return GetTitle();
    if (CanWriteWhereItLies(path) || m_strBaseProblem.empty()) return path;
    return (std::filesystem::path(m_strBaseProblem).parent_path() /
            std::filesystem::path(path).filename())
        .string();
}

void CTGDDoc::Serialize(CArchive& ar) {
    std::string folder = ArchiveDocumentFolder(ar);
    if (ar.IsStoring()) {
        m_nVersion = kAnalysisFormatVersion;
        m_nHeaderFlag = 1;
        ar << m_nVersion << m_nHeaderFlag;
        ar.WriteString(StoreDocumentRelativePath(folder, m_strBaseProblem));
        ar << m_nProblemType;
    } else {
        ar >> m_nVersion;
        CheckArchiveRange(ar, m_nVersion, kOldAnalysisFormatVersion, kAnalysisFormatVersion,
                          "analysis format version");
        g_nLoadingVersion = m_nVersion;
        ar >> m_nHeaderFlag;
        m_strBaseProblem = ResolveDocumentRelativePath(folder, ar.ReadString());
        ar >> m_nProblemType;
    }
}

void CTGDDoc::SerializeContourList(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(m_contours.size());
        for (auto& contour : m_contours) {
            ar.WriteCount(contour.m_actions.size());
            for (auto& action : contour.m_actions) action.Serialize(ar);
            ar.WriteBool32(contour.m_bFlag);
        }
        return;
    }
    m_contours.assign(ReadBoundedCount(ar, kTgdMinContourBytes, "compound contour"), CLContour{});
    for (auto& contour : m_contours) {
        contour.m_actions.assign(
            ReadBoundedCount(ar, kTgdMinContourActionBytes, "compound contour action"),
            CLContourAction{});
        for (auto& action : contour.m_actions) action.Serialize(ar);
        contour.m_bFlag = ar.ReadBool32();
    }
}

void CTGDDoc::SerializeCommon(CArchive& ar) {
    std::string folder = ArchiveDocumentFolder(ar);
    if (ar.IsStoring()) {
        ar.WriteString(StoreDocumentRelativePath(folder, m_strWorkingFolder));
        ar.WriteString(StoreDocumentRelativePath(folder, m_strGeneratedFolder));
    } else {
        m_strWorkingFolder = ResolveDocumentRelativePath(folder, ar.ReadString());
        m_strGeneratedFolder = ResolveDocumentRelativePath(folder, ar.ReadString());
    }
    SerializeTgdTime(m_tSettings, ar);
    SerializeTgdTime(m_tGenerated, ar);
    for (std::string* recorded : {&m_strRecordedBaseProblem, &m_strRecordedModel,
                                  &m_strRecordedData, &m_strRecordedLibrary}) {
        if (ar.IsStoring()) {
            ar.WriteString(ToStoredForm(*recorded));
        } else {
            *recorded = AnalysisDocSingleSeparators(ToNativePath(ar.ReadString()));
        }
    }
    ArchiveFlag(m_bGenerationOk, ar);
    ArchiveFlag(m_bFilesMissing, ar);
    if (ar.IsStoring()) {
        ar.WriteString(m_strPlotContour);
        ar << m_nPage;
    } else {
        m_strPlotContour = ar.ReadString();
        ar >> m_nPage;
        // A damaged page number would select no page; the first page is shown.
        if (m_nPage < 0 || m_nPage > kLastViewPage) m_nPage = 0;
    }
}

void CTGDDoc::SerializeReservedInts(CArchive& ar) {
    for (int group = 0; group < 4; ++group) {
        for (auto& value : m_nReserved) {
            if (ar.IsStoring()) {
                ar << value;
            } else {
                ar >> value;
            }
        }
    }
}

void CTGDDoc::SerializeClosingPlaceholders(CArchive& ar) {
    constexpr std::int32_t kClosingMark = 56;
    if (ar.IsStoring()) {
        ar.WriteString("Reserved");
        ar.WriteString("Reserved");
        ar << kClosingMark << kClosingMark;
        return;
    }
    ar.ReadString();
    ar.ReadString();
    std::int32_t dropped = 0;
    ar >> dropped >> dropped;
}

void CTGDDoc::ResetValueResults() {
    for (auto& value : m_values) {
        for (double* statistic :
             {&value.m_dNominal, &value.m_dAverage, &value.m_dStandardDeviation, &value.m_dLowerLimit,
              &value.m_dUpperLimit, &value.m_dTolerance, &value.m_dDefects, &value.m_dMaximum,
              &value.m_dMinimum}) {
            *statistic = kNoValue;
        }
        value.m_nMissingResults = 0;
    }
}

void CTGDDoc::CopySettingsFrom(CTGDDoc& old) {
    bool copied = false;
    // The working folder goes with the base problem: one this analysis took
    // from the profile may belong to another base problem, or be missing.
    if (m_strBaseProblem != old.m_strBaseProblem || m_strWorkingFolder.empty())
        m_strWorkingFolder = old.m_strWorkingFolder;
    m_strBaseProblem = old.m_strBaseProblem;
    EnsureWorkingFolder();
    m_contours.clear();
    for (const auto& contour : old.m_contours) {
        CLContour copy;
        copy.m_actions = contour.m_actions;
        m_contours.push_back(std::move(copy));
        copied = true;
    }
    for (const auto& value : old.m_values) {
        m_values.push_back(value);
        copied = true;
    }
    int oldKind = old.GetAnalysisKind();
    int newKind = GetAnalysisKind();
    if (oldKind != kSerialAnalysis && newKind != kSerialAnalysis) {
        for (CLVariation variation : old.m_variations) {
            if (oldKind == kToleranceAnalysis && newKind == kOptimization) variation.MakeRange();
            m_variations.push_back(std::move(variation));
            copied = true;
        }
    } else if (oldKind != kSerialAnalysis && newKind == kSerialAnalysis) {
        copied = AppendStepsFromVariations(old.m_variations) || copied;
    } else if (oldKind == kSerialAnalysis && newKind != kSerialAnalysis) {
        for (CLVariation variation : old.VariationsFromSteps()) {
            variation.UpdateTexts();
            m_variations.push_back(std::move(variation));
            copied = true;
        }
    }
    ResetValueResults();
    if (copied) {
        m_tSettings = AnalysisDocNow();
        SetModifiedFlag();
    }
    UpdateView();
}

std::string CTGDDoc::FolderToClean() const {
    if (m_strBaseProblem.empty()) return {};
    std::string folder = WorkingFolderFor(m_strBaseProblem);
    const std::string suffix = kGeneratedFolderSuffix;
    if (folder.size() <= suffix.size() ||
        folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return {};
    }
    // A base problem path that climbs ("a/../b") could name a folder the
    // user never meant; such a path is never cleaned.
    std::string native = ToNativePath(folder);
    std::size_t at = 0;
    while ((at = native.find("..", at)) != std::string::npos) {
        bool startsPart = at == 0 || native[at - 1] == '/';
        bool endsPart = at + 2 == native.size() || native[at + 2] == '/';
        if (startsPart && endsPart) return {};
        at += 2;
    }
    return folder;
}

bool CTGDDoc::DeleteGeneratedFiles() {
    std::string folder = FolderToClean();
    if (folder.empty()) return false;
    try {
        CleanGeneratedFiles(folder, true);
    } catch (const std::exception&) {
        // The main program's errors end the clean-up without a message:
        // left-over generated files are only made again by the next run.
    }
    return true;
}

std::unique_ptr<ProgressSink> CTGDDoc::MakeProgress(const std::string& title, int range) {
    if (!s_makeProgress) return nullptr;
    return s_makeProgress(title, range);
}

bool CTGDDoc::ProblemsOutdated() const {
    if (m_tGenerated == 0 || m_tGenerated < m_tSettings) return true;
    if (m_strRecordedBaseProblem != m_strBaseProblem) return true;
    for (const std::string* recorded :
         {&m_strRecordedBaseProblem, &m_strRecordedModel, &m_strRecordedData,
          &m_strRecordedLibrary}) {
        if (recorded->empty()) continue;
        std::error_code error;
        auto written = std::filesystem::last_write_time(*recorded, error);
        if (error) continue;
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::file_clock::to_sys(written).time_since_epoch())
                           .count();
        if (seconds > m_tGenerated) return true;
    }
    return false;
}

void CTGDDoc::RecordBaseProblemState(const std::string& model, const std::string& data,
                                     const std::string& library) {
    m_strRecordedBaseProblem = m_strBaseProblem;
    m_strRecordedModel = model;
    m_strRecordedData = data;
    m_strRecordedLibrary = library;
    m_tGenerated = AnalysisDocNow();
    SetModifiedFlag();
}
