// How a problem takes part in the document framework and binds the
// documents it names.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/path_utils.h"
#include "circuit/circuit_doc.h"
#include "data/data_docs.h"
#include "data/data_file.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/native_path.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/problem_internal.h"
#include "problem/solver_threads.h"

using ProblemSpace::AppServices;
using namespace ProblemSpace::detail;

namespace {

bool FileExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// The path as spelt on disk when only the case differs; else unchanged.
std::string ExistingSpelling(const std::string& path) {
    if (FileExists(path)) return path;
    std::string found = FindExistingPath(path);
    return found.empty() ? path : found;
}

CDocument* FindInTemplate(CDocTemplate* docTemplate, const std::string& path) {
    if (docTemplate == nullptr || path.empty()) return nullptr;
    for (CDocument* doc : docTemplate->GetDocuments())
        if (!doc->GetPathName().empty() && SameDocumentPath(doc->GetPathName(), path)) return doc;
    return nullptr;
}

// Saves a modified document to its own path without asking.
bool SaveSilently(CDocument& doc) {
    if (!doc.IsModified()) return true;
    if (doc.GetPathName().empty()) return false;
    return doc.OnSaveDocument(doc.GetPathName());
}

// Saves a modified document: interactive through its own save command (which
// asks for a path when it has none, and answers false when that is
// cancelled), else silently. True when nothing is left unsaved.
bool SaveIfModified(CDocument& doc, bool interactive) {
    if (!doc.IsModified()) return true;
    return interactive ? doc.DoFileSave() : SaveSilently(doc);
}

// How a message names a document: its path, or its title while it has none.
std::string DocumentName(const CDocument& doc) {
    return doc.GetPathName().empty() ? doc.GetTitle() : doc.GetPathName();
}

}  // namespace

namespace ProblemSpace {

void CloseDocumentIfNoViews(CDocument* doc) {
    if (doc != nullptr && doc->GetViews().empty()) doc->OnCloseDocument();
}

}  // namespace ProblemSpace

// ---------------------------------------------------------------------------
// Opening documents

CDataDoc* OpenDataDocument(const std::string& path, std::int32_t kind) {
    if (path.empty()) return nullptr;
    auto& services = AppServices::Instance();
    CDocTemplate* docTemplate = services.GetDataTemplate(kind);
    const std::string spelt = ExistingSpelling(path);
    // A run nobody watches (a command line's solve, a batch, a client's
    // call) says why the file could not be read with the problem's own
    // failure; the framework's message would say it once more.
    std::optional<ScopedFrameworkReportsHeld> held;
    if (services.IsUnattended()) held.emplace();
    if (services.IsGuiThread()) {
        if (auto* open = dynamic_cast<CDataDoc*>(FindInTemplate(docTemplate, spelt))) return open;
        if (docTemplate != nullptr) {
            ProblemSpace::ScopedUnattended unattended(true);
            return dynamic_cast<CDataDoc*>(docTemplate->OpenDocumentFile(spelt, false));
        }
    }
    // Off the GUI thread the templates (GUI data) are not touched: a bare
    // document of the kind reads the file. It deletes itself when its last
    // problem reference is released.
    if (!FileExists(spelt)) return nullptr;
    std::unique_ptr<CDataDoc> doc = CreateDataDocument(kind, false);
    if (!doc) return nullptr;
    if (!doc->OnOpenDocument(spelt)) return nullptr;
    doc->CDocument::SetPathName(spelt, false);
    return doc.release();
}

std::string DataDocumentFailure(const std::string& path, std::int32_t kind) {
    const std::string spelt = ExistingSpelling(path);
    // Something there that is not a regular file (a FIFO, a device) is
    // refused by the read below, which says what it is.
    std::error_code ec;
    if (!std::filesystem::exists(spelt, ec))
        return CFileException(CFileException::fileNotFound, -1, path).what();
    std::unique_ptr<CDataDoc> doc = CreateDataDocument(kind, true);
    if (!doc) return {};
    try {
        ReadDataFileAt(*doc, spelt);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

CProblemDoc* OpenForBatch(const std::string& path) {
    if (path.empty()) return nullptr;
    const std::string spelt = ExistingSpelling(path);
    if (auto* open = dynamic_cast<CProblemDoc*>(
            FindInTemplate(AppServices::Instance().m_pProblemTemplate, spelt)))
        return open;
    if (!FileExists(spelt)) return nullptr;
    auto doc = std::make_unique<CProblemDoc>();
    doc->CDocument::SetPathName(spelt, false);
    if (!doc->OnOpenDocument(spelt)) return nullptr;
    return doc.release();
}

CDocument* CProblemDoc::OpenLinkedProblem(int index) {
    if (index < 0 || index >= std::min(m_nLinks, kMaxLinks)) return nullptr;
    if (m_Links[index].m_szFile.empty()) return nullptr;
    return OpenForBatch(m_Links[index].m_szFile.str());
}

CDocument* CProblemDoc::OpenReferencedDocument(bool isLink, int slot) {
    if (slot < 0) return nullptr;
    auto& services = AppServices::Instance();
    PathBuffer name;
    CDocTemplate* docTemplate = nullptr;
    if (isLink) {
        if (slot >= std::min(m_nLinks, kMaxLinks)) return nullptr;
        name = m_Links[slot].m_szFile;
        docTemplate = services.m_pProblemTemplate;
    } else {
        if (slot >= kFileSlotCount) return nullptr;
        name = m_szFile[slot];
        docTemplate = (slot == kSlotData1 || slot == kSlotData2) ? services.GetDataTemplate(m_nKind)
                                                                 : services.GetLinkTemplate(slot);
    }
    if (name.empty()) return nullptr;
    if (!GetPathName().empty()) MakeAbsolutePath(name, GetPathName());
    const std::string path = ExistingSpelling(name.str());
    // A data window the user closed left its document with this problem,
    // edits and all: that document shows again, never a second copy read
    // from the file beside it.
    if (!isLink && (slot == kSlotData1 || slot == kSlotData2) && docTemplate != nullptr) {
        CDataDoc* held = m_pDataDoc[slot - 1];
        if (held != nullptr && held->IsClosed() && held->Reopen(*docTemplate)) return held;
    }
    if (CDocument* open = FindInTemplate(docTemplate, path)) {
        if (services.activateDocument) services.activateDocument(*open);
        return open;
    }
    if (slot == kSlotCircuit && !isLink) {
        CCircuitDoc* circuit =
            services.openCircuitDocument ? services.openCircuitDocument(path, true) : nullptr;
        return circuit;
    }
    if (docTemplate == nullptr) return nullptr;
    // A new problem's own files do not exist until it is first saved: the
    // user asked for them by making the problem, so they are created
    // without the question a missing file of an older problem gets.
    if (!isLink && m_bNamedNewFiles && !FileExists(path)) {
        ProblemSpace::ScopedUnattended quiet(true);
        return docTemplate->OpenDocumentFile(path, true);
    }
    return docTemplate->OpenDocumentFile(path, true);
}

ModelSpace::CModelDoc* CProblemDoc::FindOpenModel(const std::string& path) const {
    return dynamic_cast<ModelSpace::CModelDoc*>(
        FindInTemplate(AppServices::Instance().m_pModelTemplate, path));
}

CCircuitDoc* CProblemDoc::FindOpenCircuit(const std::string& path) const {
    return dynamic_cast<CCircuitDoc*>(
        FindInTemplate(AppServices::Instance().m_pCircuitTemplate, path));
}

void CProblemDoc::LoadModel() {
    if (!m_pModelDoc) {
        if (auto* model =
                dynamic_cast<ModelSpace::CModelDoc*>(OpenReferencedDocument(false, kSlotModel)))
            AttachModel(model, true);
    }
    AppServices::Instance().SetLoadingDocument(this);
}

void CProblemDoc::LoadCircuit() {
    if (!m_pCircuitDoc) {
        if (auto* circuit = dynamic_cast<CCircuitDoc*>(OpenReferencedDocument(false, kSlotCircuit)))
            AttachCircuit(circuit);
    }
    if (CCircuitDoc* circuit = m_pCircuitDoc.Get()) circuit->SetCurrentProblem(this);
}

// ---------------------------------------------------------------------------
// Binding

void CProblemDoc::SetModelDocument(ModelSpace::CModelDoc* model) {
    if (model == m_pModelDoc.Get()) return;
    if (ModelSpace::CModelDoc* old = m_pModelDoc.Get()) old->RemoveLabelObserver(&m_LabelObserver);
    if (m_pModelLabelObserver != nullptr) m_DocLists.Remove(m_pModelLabelObserver);
    m_pModelLabelObserver = nullptr;
    m_pModelDoc.Assign(model);
    if (model != nullptr) {
        KeepUsersDocument(*model);
        model->AddLabelObserver(&m_LabelObserver);
        m_pModelLabelObserver = model->GetLabelObserver();
        if (m_pModelLabelObserver != nullptr) m_DocLists.Add(m_pModelLabelObserver);
    }
}

void CProblemDoc::ForgetModelObservers() {
    if (m_pModelLabelObserver != nullptr) m_DocLists.Remove(m_pModelLabelObserver);
    m_pModelLabelObserver = nullptr;
}

void CProblemDoc::AttachModel(ModelSpace::CModelDoc* model, bool giveSettings) {
    if (m_bScratch) return;
    SetModelDocument(model);
    if (model == nullptr) return;
    if (giveSettings) {
        const ModelSettings settings = GetModelSettings();
        model->SetCoordinates(settings.coordinateClass, settings.lengthUnit, settings.polar);
    }
    model->SetCommandTarget(this);
}

void CProblemDoc::DetachModel() {
    if (ModelSpace::CModelDoc* model = m_pModelDoc.Get()) model->ReleaseCommandTarget(this);
    SetModelDocument(nullptr);
}

void CProblemDoc::SetCircuitDocument(CCircuitDoc* circuit) {
    m_pCircuitDoc.Assign(circuit);
    if (circuit != nullptr) KeepUsersDocument(*circuit);
}

void CProblemDoc::KeepUsersDocument(CDocument& doc) const {
    // What the user's problem holds is the user's, also when a client's
    // request loaded it (a script solving the user's problem).
    if (!IsOpenedForClient()) doc.SetOpenedForClient(false);
}

void CProblemDoc::AttachCircuit(CCircuitDoc* circuit) {
    if (m_bScratch) return;
    if (circuit != m_pCircuitDoc.Get()) DetachCircuit();
    SetCircuitDocument(circuit);
    if (circuit == nullptr) return;
    circuit->SetCurrentProblem(this);
    circuit->SetCommandHandler(this);
    // Once only, also when the same circuit is attached again.
    circuit->RemoveLabelObserver(&m_LabelObserver);
    circuit->AddLabelObserver(&m_LabelObserver);
}

void CProblemDoc::DetachCircuit() {
    if (CCircuitDoc* circuit = m_pCircuitDoc.Get()) {
        circuit->ClearCurrentProblem(this);
        circuit->ReleaseCommandHandler(this);
        circuit->RemoveLabelObserver(&m_LabelObserver);
    }
    SetCircuitDocument(nullptr);
}

void CProblemDoc::ReleaseDataDocument(int slot, bool saveOld) {
    if (slot != kSlotData1 && slot != kSlotData2) return;
    CDataDoc*& doc = m_pDataDoc[slot - 1];
    if (doc == nullptr) return;
    CDataDoc* old = doc;
    doc = nullptr;
    // The other slot may hold the same document with its own reference.
    if (saveOld) SaveSilently(*old);
    if (m_pDataDoc[0] != old && m_pDataDoc[1] != old) old->ReleaseCommandTarget(this);
    old->ReleaseProblemReference();  // may delete the document
}

void CProblemDoc::BindDataDocument(int slot, bool saveOld) {
    if (m_bScratch || (slot != kSlotData1 && slot != kSlotData2)) return;
    ReleaseDataDocument(slot, saveOld);
    CDataDoc* doc = OpenDataDocument(FullFilePath(slot), m_nKind);
    m_pDataDoc[slot - 1] = doc;
    if (doc == nullptr) return;
    KeepUsersDocument(*doc);
    doc->AddProblemReference();
    doc->SetCommandTarget(this);
}

void CProblemDoc::UnbindAll() {
    AppServices::Instance().ForgetLoadingDocument(this);
    if (m_bScratch) return;
    DetachModel();
    ReleaseDataDocument(kSlotData1, false);
    ReleaseDataDocument(kSlotData2, false);
    DetachCircuit();
    if (CDocument* result = m_pResultDoc) {
        m_pResultDoc = nullptr;
        result->OnCloseDocument();
    }
}

void CProblemDoc::SetCurrent() {
    if (ModelSpace::CModelDoc* model = m_pModelDoc.Get()) model->SetCommandTarget(this);
    for (CDataDoc* doc : m_pDataDoc)
        if (doc != nullptr) doc->SetCommandTarget(this);
    if (HasCircuit())
        if (CCircuitDoc* circuit = m_pCircuitDoc.Get()) circuit->SetCurrentProblem(this);
    AppServices::Instance().SetLoadingDocument(this);
}

void CProblemDoc::ActivateIfShown() {
    // Docking frames come with the windowing layer; until then a shown
    // problem (one with a view) simply becomes current.
    if (GetFirstView() != nullptr) SetCurrent();
}

// ---------------------------------------------------------------------------
// Framework overrides

bool CProblemDoc::OnOpenDocument(const std::string& path) {
    // One stat says whether the file is there as spelt and how long it is;
    // the case-blind search runs only when it is not.
    std::string spelt = path;
    struct stat info;
    bool regular = ::stat(spelt.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (!regular) {
        std::string found = FindExistingPath(path);
        if (!found.empty()) {
            spelt = std::move(found);
            regular = ::stat(spelt.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        }
    }
    if (!regular) {
        if (!m_bEmbedded && AskProblemQuestion(FormatResString(kMsgCreateProblemFile, {path}),
                                               MB_OKCANCEL | MB_ICONQUESTION) != kIdOk)
            return false;
        SetPathName(path, false);
        const std::string keep = GetPathName();
        if (!OnNewDocument()) return false;
        if (GetPathName().empty() && !keep.empty()) SetPathName(keep, false);
        return true;
    }
    // An empty file is a file that ends before its header.
    if (info.st_size == 0) {
        CFileException error(CFileException::endOfFile, -1, spelt);
        ReportSaveLoadException(spelt, &error, false, AFX_IDP_FAILED_TO_OPEN_DOC);
        return false;
    }
    if (!CFloatDoc::OnOpenDocument(spelt)) return false;
    UpdateAllDocuments(this, 0, nullptr);
    return true;
}

bool CProblemDoc::OnNewDocument() {
    const std::string givenPath = GetPathName();
    const std::string givenTitle = GetTitle();
    if (!CFloatDoc::OnNewDocument()) return false;
    auto& services = AppServices::Instance();
    if (m_bEmbedded || services.IsUnattended() || !services.newProblemSheet) {
        // Default names beside the problem: its folder (the current folder
        // for an untitled problem) and its name.
        std::string problemPath = givenPath;
        if (problemPath.empty()) {
            std::error_code ec;
            std::string folder = std::filesystem::current_path(ec).string();
            if (!folder.empty() && folder.back() != '/') folder += '/';
            const std::string name = givenTitle.empty() ? std::string("Problem") : givenTitle;
            problemPath = folder + name + TemplateExtension(services.m_pProblemTemplate);
        }
        const std::string folder = MergePath("", problemPath, "p").str();
        AssignFileName(services.m_pModelTemplate, problemPath, kSlotModel, folder);
        AssignFileName(services.GetDataTemplate(m_nKind), problemPath, kSlotData1, folder);
        if (!givenPath.empty()) CDocument::SetPathName(givenPath, false);
        m_bNamedNewFiles = true;
        BindDataDocument(kSlotData1, false);
        CheckConsistency();
        return true;
    }
    CProblemDoc sheet;
    sheet.MakeScratch();
    sheet.CopyFrom(*this);
    if (!givenPath.empty()) sheet.CDocument::SetPathName(givenPath, false);
    std::string copyFrom;
    if (!services.newProblemSheet(sheet, copyFrom)) return false;
    if (!copyFrom.empty()) {
        if (CProblemDoc* source = OpenForBatch(copyFrom)) {
            auto copy = [&](int slot) {
                if (source->m_szFile[slot].empty() || sheet.m_szFile[slot].empty()) return;
                const TemplateCopyResult result =
                    CopyTemplateFile(source->m_szFile[slot].str(), sheet.m_szFile[slot].str());
                if (result.status == TemplateCopyResult::Status::copyFailed)
                    AskProblemQuestion(
                        FormatResString(kMsgCopyFailed, {sheet.m_szFile[slot].str()}),
                        MB_OK | MB_ICONWARNING);
            };
            copy(kSlotModel);
            if (source->m_nKind == sheet.m_nKind) copy(kSlotData1);
            if (CanHaveCircuitKind(sheet.m_nKind)) copy(kSlotCircuit);
            ProblemSpace::CloseDocumentIfNoViews(source);
        }
    }
    CopyFrom(sheet);
    m_bNamedNewFiles = true;
    SetModifiedFlag(true);
    CheckConsistency();
    return true;
}

bool CProblemDoc::OnSaveDocument(const std::string& path) {
    CheckConsistency();
    if (m_bSavingCopy || !m_bSaveReplaces) return CFloatDoc::OnSaveDocument(path);
    std::vector<NameMove> moves;
    if (!FollowRelativeNames(path, moves)) return false;
    if (CFloatDoc::OnSaveDocument(path)) return true;
    UndoNameMoves(moves);
    return false;
}

bool CProblemDoc::DoSave(const std::string& path, bool replace) {
    const bool saved = m_bSaveReplaces;
    m_bSaveReplaces = replace;
    const bool result = CFloatDoc::DoSave(path, replace);
    m_bSaveReplaces = saved;
    return result;
}

std::string CProblemDoc::FullFilePath(int slot) const {
    if (slot < 0 || slot >= kFileSlotCount || m_szFile[slot].empty()) return {};
    PathBuffer path = m_szFile[slot];
    MakeAbsolutePath(path, GetPathName());
    return path.str();
}

bool CProblemDoc::FollowRelativeNames(const std::string& newPath, std::vector<NameMove>& moves) {
    enum class Take {
        stay,      // the name leads to the right file from the new path too
        fullName,  // the name becomes the original's full name
        copy,      // the file is copied beside the new path
        write,     // the open document is written beside the new path
    };
    struct Step {
        int slot;
        std::string before;  // where the name leads now
        std::string after;   // where it leads from the new path
        CDocument* doc;      // the open document of the name, written for `write`
        Take take;
    };
    CDocument* bound[kFileSlotCount] = {m_pModelDoc.Get(), m_pDataDoc[0], m_pDataDoc[1],
                                        m_pCircuitDoc.Get()};
    const std::string problemName = std::filesystem::path(newPath).filename().string();
    const auto refuse = [&](const std::string& why) {
        AskProblemQuestion(
            "The problem cannot be saved as " + newPath + ": " + why + " Nothing was saved.",
            MB_OK | MB_ICONEXCLAMATION);
        return false;
    };

    // First every decision, so that a refusal leaves everything as it was.
    std::vector<Step> steps;
    for (int slot = 0; slot < kFileSlotCount; ++slot) {
        if (m_szFile[slot].empty()) continue;
        // Against the problem's folder, or the current folder while it has
        // none; a full name leads to the same file from anywhere.
        const std::string before = FullFilePath(slot);
        PathBuffer afterName = m_szFile[slot];
        MakeAbsolutePath(afterName, newPath);
        const std::string after = afterName.str();
        if (SameDocumentPath(before, after)) continue;
        // A name in two slots (one document for both data slots) is taken
        // along once; the second slot follows the first.
        const auto earlier = std::find_if(steps.begin(), steps.end(), [&](const Step& step) {
            return SameDocumentPath(step.before, before);
        });
        if (earlier != steps.end()) {
            const Take take = earlier->take == Take::fullName ? Take::fullName : Take::stay;
            steps.push_back({slot, before, after, nullptr, take});
            continue;
        }
        CDocument* doc = bound[slot];
        if (doc != nullptr && !SameDocumentPath(doc->GetPathName(), before)) doc = nullptr;
        std::error_code ec;
        const bool fileBefore = std::filesystem::is_regular_file(before, ec);
        const bool taken = std::filesystem::exists(std::filesystem::symlink_status(after, ec));
        const std::string name = std::filesystem::path(after).filename().string();
        Take take = Take::stay;
        if (taken) {
            if (fileBefore && std::filesystem::equivalent(before, after, ec)) {
                take = Take::stay;
            } else if (fileBefore) {
                take = Take::fullName;
            } else if (doc != nullptr) {
                return refuse("its new document " + name + " has never been written, and " + after +
                              " is another file already there, which is not written "
                              "over. Save the problem in another folder, or name the document "
                              "differently first.");
            }
        } else if (doc != nullptr) {
            take = Take::write;
        } else if (fileBefore) {
            take = Take::copy;
        }
        if (take == Take::copy || take == Take::write) {
            if (const int error = CanCreateFile(after); error != 0)
                return refuse(name + " cannot be taken along beside " + problemName + ": " + after +
                              " cannot be made (" + std::system_category().message(error) + ").");
        }
        steps.push_back({slot, before, after, doc, take});
    }

    // Then the files, each undone when a later one fails.
    for (const Step& step : steps) {
        NameMove move;
        move.slot = step.slot;
        move.name = m_szFile[step.slot];
        const std::string name = std::filesystem::path(step.after).filename().string();
        if (step.take == Take::copy) {
            const TemplateCopyResult copied = CopyTemplateFile(step.before, step.after);
            if (copied.status != TemplateCopyResult::Status::copied) {
                UndoNameMoves(moves);
                const std::string reason = copied.osError != 0
                                               ? std::system_category().message(copied.osError)
                                               : std::string("a file of that name appeared there");
                return refuse(step.before + " could not be copied to " + step.after + " (" +
                              reason + ").");
            }
            move.created = step.after;
        } else if (step.take == Take::write) {
            move.doc = step.doc;
            move.docPath = step.doc->GetPathName();
            move.docModified = step.doc->IsModified();
            if (!step.doc->OnSaveDocument(step.after)) {
                // The document's own write leaves nothing behind when it fails.
                UndoNameMoves(moves);
                return refuse("its document " + name + " could not be written to " + step.after +
                              ".");
            }
            move.created = step.after;
            step.doc->SetPathName(step.after, false);
            // A problem whose model was saved under another name is told to
            // refer to that full name; from the new path the relative name
            // leads there and stays.
            m_szFile[step.slot] = move.name;
        } else if (step.take == Take::fullName) {
            m_szFile[step.slot].Assign(step.before);
        }
        moves.push_back(std::move(move));
    }
    return true;
}

void CProblemDoc::UndoNameMoves(std::vector<NameMove>& moves) {
    for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
        if (move->doc != nullptr) {
            move->doc->SetPathName(move->docPath, false);
            move->doc->SetModifiedFlag(move->docModified);
        }
        // Made by this save where nothing was: removing it loses nothing.
        std::error_code ec;
        if (!move->created.empty()) std::filesystem::remove(move->created, ec);
        m_szFile[move->slot] = move->name;
    }
    moves.clear();
}

void CProblemDoc::SetPathName(const std::string& path, bool addToMRU) {
    CFloatDoc::SetPathName(path, addToMRU);
    UpdateAllViews(nullptr);
}

void CProblemDoc::SetModifiedFlag(bool modified) {
    CFloatDoc::SetModifiedFlag(modified);
    if (modified && !m_bScratch) UpdateAllDocuments(this, 0, nullptr);
}

bool CProblemDoc::IsModified() { return m_bSolving.load() || CFloatDoc::IsModified(); }

bool CProblemDoc::SaveModified() {
    if (m_bSolving.load()) {
        if (AskProblemQuestion(LoadResString(kMsgStopSolve), MB_YESNO | MB_ICONWARNING) != kIdYes)
            return false;
        m_bSolving = false;
        m_bAutomationSolve = false;
        // The solver thread holds the lock for the whole solve and aborts at
        // its next cancel check now that the flag is clear. It may be asking
        // a question on its way out: that box is answered while we wait.
        while (!m_Lock.try_lock()) {
            ServeWaitingMessageBoxes();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_Lock.unlock();
    }
    if (!CFloatDoc::SaveModified()) return false;
    // Each data document answers its own question: Yes saves it (and only a
    // real save clears its modified flag), No leaves it modified, since it
    // may stay open after the problem has gone.
    for (int i = 0; i < 2; ++i) {
        CDataDoc* doc = m_pDataDoc[i];
        if (doc == nullptr || (i == 1 && doc == m_pDataDoc[0])) continue;
        if (!doc->SaveModified()) return false;
    }
    return true;
}

void CProblemDoc::OnCloseDocument() {
    // No worker may go on with a problem that is closing.
    ProblemSpace::StopAndJoinSolverThreads(*this);
    UnbindAll();
    CFloatDoc::OnCloseDocument();
}

// ---------------------------------------------------------------------------
// Saving the named documents

std::vector<CDocument*> CProblemDoc::CollectDependents() const {
    auto& services = AppServices::Instance();
    std::vector<CDocument*> docs;
    auto add = [&docs](CDocument* doc) {
        if (doc != nullptr && std::find(docs.begin(), docs.end(), doc) == docs.end())
            docs.push_back(doc);
    };
    auto collect = [&](CDocTemplate* docTemplate, CDocument* bound, const PathBuffer& name) {
        add(bound);
        if (docTemplate == nullptr || name.empty()) return;
        // Names may be kept relative to the problem's folder.
        PathBuffer path = name;
        if (!GetPathName().empty()) MakeAbsolutePath(path, GetPathName());
        for (CDocument* doc : docTemplate->GetDocuments())
            if (SameDocumentPath(doc->GetPathName(), path.str())) add(doc);
    };
    collect(services.m_pModelTemplate, m_pModelDoc.Get(), m_szFile[kSlotModel]);
    collect(services.m_pCircuitTemplate, m_pCircuitDoc.Get(), m_szFile[kSlotCircuit]);
    CDocTemplate* data = services.GetDataTemplate(m_nKind);
    collect(data, m_pDataDoc[0], m_szFile[kSlotData1]);
    collect(data, m_pDataDoc[1], m_szFile[kSlotData2]);
    return docs;
}

bool CProblemDoc::SaveDependents(bool interactive, std::string* unsaved) {
    bool ok = true;
    for (CDocument* doc : CollectDependents()) {
        if (SaveIfModified(*doc, interactive)) continue;
        if (ok && unsaved != nullptr) *unsaved = DocumentName(*doc);
        ok = false;
    }
    return ok;
}

bool CProblemDoc::SaveForSolve(bool interactive, std::string* unsaved) {
    bool ok = SaveDependents(interactive, unsaved);
    if (!SaveIfModified(*this, interactive)) {
        if (ok && unsaved != nullptr) *unsaved = DocumentName(*this);
        ok = false;
    }
    return ok;
}

bool CProblemDoc::SaveModifiedDependents(int& state) {
    CDocument* docs[4] = {m_pModelDoc.Get(), m_pDataDoc[0], m_pDataDoc[1], m_pCircuitDoc.Get()};
    bool result = true;
    for (int i = 0; i < 4; ++i) {
        CDocument* doc = docs[i];
        if (doc == nullptr || !doc->IsModified()) continue;
        if (i == 2 && doc == docs[1]) continue;  // one document in both data slots
        if (state == 0)
            state = AskProblemQuestion(LoadResString(kMsgSaveDependentsFirst),
                                       MB_OKCANCEL | MB_ICONQUESTION);
        if (state == kIdCancel) continue;
        if (!SaveSilently(*doc)) {
            AskProblemQuestion(FormatResString(kMsgSaveDependentFailed, {doc->GetPathName()}),
                               MB_OK | MB_ICONERROR);
            // A failed save fails the series: the batch solve must not go
            // on with documents whose changes are not on disk.
            result = false;
        }
    }
    return result;
}
