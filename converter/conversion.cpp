/*
 * Carries labels between a data document, which the main program holds open, and a workbook kept
 * in memory. Setup opens the source and then the destination, gives each side a provider per label
 * kind and links the two sides' properties. ListLabels offers the labels that meet the options,
 * and Run copies the chosen ones slot by slot through the links. CloseAll writes the destination
 * unless the conversion was stopped, then releases everything. The flag m_stop is shared with the
 * value checks and the workbook providers, and CloseAll leaves it set, so a later Setup on the
 * same object ends in failure.
 */
#include "converter/conversion.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "converter/associations.h"
#include "converter/automation_link.h"
#include "converter/label_providers.h"
#include "converter/provider_excel.h"
#include "converter/string_table.h"
#include "platform/com/client/activation.h"
#include "platform/com/client/calvora_version.h"
#include "platform/com/hresult.h"
#include "platform/message_box.h"
#include "platform/spreadsheet/workbook_files.h"

namespace Morphadex {

namespace {

// The arrays of providers and links are reached both by Index(kind) and by a plain loop counter,
// so this order has to agree with Index.
const LabelKind kConversionKinds[3] = {LabelKind::Blocks, LabelKind::Edges, LabelKind::Vertices};

std::string ConversionFileName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

bool ConversionNamesEqual(const std::string& a, const std::string& b, bool ignoreCase) {
    return ignoreCase ? Spreadsheet::EqualNoCase(a, b) : a == b;
}

}  // namespace

// The checks receive the address of m_stop, not its value, so they and the conversion share one
// flag.
Conversion::Conversion(RunOptions options, ValueAsker asker, std::string associationFolder)
    : m_options(options),
      m_associationFolder(std::move(associationFolder)),
      m_checks(std::move(asker), &m_stop) {}

// Destruction only releases the members. Writing the destination and closing the data document are
// done by CloseAll, which has to be called for them to happen.
Conversion::~Conversion() = default;

// Null before Setup has filled the side and again after CloseAll.
Provider* Conversion::SourceProvider(LabelKind kind) const { return m_source[Index(kind)].get(); }
Provider* Conversion::DestinationProvider(LabelKind kind) const {
    return m_destination[Index(kind)].get();
}
Map* Conversion::Links(LabelKind kind) const { return m_links[Index(kind)].get(); }

// Closes with the stop flag set, so nothing is written. Providers, links and documents of a
// half-done set-up are gone when this returns, and the caller may only pass the false on.
bool Conversion::Fail(int message, const std::string& p1) {
    ShowMessageBox(FormatResString(message, p1), MB_OK | MB_ICONERROR);
    CloseAll(true);
    return false;
}

// Does nothing when the program is already held, which lets both Setup and SetupDataSide call it.
// Every failing path closes the whole conversion before it returns false.
bool Conversion::StartMainProgram() {
    if (m_application) return true;
    std::string error;
    const HRESULT hr =
        ComClient::CreateObject("Calvora.Application", m_application.Receive(), &error);
    // Anything but S_OK is refused, including other success codes, and so is a call that succeeded
    // without giving an object.
    if (hr != S_OK || !m_application) {
        if (error.empty()) error = HResultName(hr);
        ShowMessageBox(FormatResString(1009) + "\n" + error, MB_OK | MB_ICONERROR);
        CloseAll(true);
        return false;
    }
    // The version comes before any file is opened, compared as numbers.
    ComClient::ProductVersion version;
    std::string shown;
    if (!ComClient::ReadProductVersion(m_application.Get(), &version, &shown, &error)) {
        ShowMessageBox(FormatResString(1040, shown) + "\n" + error, MB_OK | MB_ICONWARNING);
        CloseAll(true);
        return false;
    }
    // Versions from 5.2 to 5.5 pass without a question. Version 5.1 is refused outright, while 5.6
    // goes on only if the user answers OK.
    const ComClient::ProductVersion oldest{5, 2}, newest{5, 5};
    if (version < oldest) {
        ShowMessageBox(FormatResString(1040, shown), MB_OK | MB_ICONWARNING);
        CloseAll(true);
        return false;
    }
    if (version > newest &&
        ShowMessageBox(FormatResString(1041, shown), MB_OKCANCEL | MB_ICONWARNING) != 1 /* OK */) {
        CloseAll(true);
        return false;
    }
    return true;
}

// The flag picks one half of the direction, and with it the path and the set of providers. An
// existing file is opened; a destination that is not there yet is added as a new document and
// saved under its path at once, so the later save needs no name.
bool Conversion::SetupDataSide(bool source) {
    const int kind = source ? m_files.direction / 256 : m_files.direction % 256;
    const std::string& path = source ? m_files.sourcePath : m_files.destinationPath;
    auto& providers = source ? m_source : m_destination;
    // The providers are made before the main program is asked for a document, so a kind without
    // one is refused while nothing is open yet.
    for (const LabelKind k : kConversionKinds) {
        providers[Index(k)] = MakeLabelProvider(kind, k, &m_checks);
        if (!providers[Index(k)]) {
            ShowMessageBox(FormatResString(1021, path), MB_OK | MB_ICONERROR);
            CloseAll(true);
            return false;
        }
    }
    if (!StartMainProgram()) return false;
    try {
        const ComPtr<IDispatch> documents = Automation::GetObject(
            m_application.Get(), "DataDocs", {Variant(std::int32_t{ProblemTypeOfKind(kind)})});
        if (!m_dataDocument) {
            if (source || m_files.destinationExists) {
                // An exception and an empty result mean the same here. The inner catch drops the
                // exception, and the test after it reports both with one message.
                try {
                    m_dataDocument =
                        Automation::GetObject(documents.Get(), "Open", {Variant(path)});
                } catch (const AutomationFailure&) {
                }
                if (!m_dataDocument) return Fail(1007, path);
            } else {
                try {
                    m_dataDocument = Automation::GetObject(documents.Get(), "Add");
                } catch (const AutomationFailure&) {
                }
                if (!m_dataDocument) return Fail(1008, path);
                try {
                    Automation::Call(m_dataDocument.Get(), "SaveAs", {Variant(path)});
                    // Set only once SaveAs has succeeded, because CloseAll deletes the destination
                    // of a stopped conversion when this is true. A file that this set-up did not
                    // create must not be marked.
                    m_createdDestination = true;
                } catch (const AutomationFailure&) {
                    return Fail(1033, path);
                }
            }
        }
        for (const LabelKind k : kConversionKinds) {
            ComPtr<IDispatch> labels;
            try {
                labels = Automation::GetObject(m_dataDocument.Get(), "Labels",
                                               {Variant(static_cast<std::int32_t>(k))});
            } catch (const AutomationFailure&) {
            }
            if (!labels) return Fail(1034, path);
            // Init gives the provider its label collection, so from here on the providers depend
            // on the open document and must go before it closes. The cast relies on
            // MakeLabelProvider giving nothing but label providers.
            static_cast<LabelProvider*>(providers[Index(k)].get())->Init(labels.Get(), k);
        }
    } catch (const AutomationFailure& e) {
        ShowMessageBox(FormatResString(1037, path) + "\n" + e.what(), MB_OK | MB_ICONERROR);
        CloseAll(true);
        return false;
    }
    return true;
}

// Reads the workbook, or starts an empty one for a new destination, and ties a provider to each of
// its three sheets. Nothing reaches the disk here; changes stay in memory until WriteDestination.
bool Conversion::SetupBookSide(bool source) {
    const std::string& path = source ? m_files.sourcePath : m_files.destinationPath;
    auto& providers = source ? m_source : m_destination;
    if (!m_book) {
        if (source || m_files.destinationExists) {
            try {
                m_book =
                    std::make_unique<Spreadsheet::Workbook>(Spreadsheet::ReadWorkbookFile(path));
            } catch (const Spreadsheet::SpreadsheetError& e) {
                ShowMessageBox(FormatResString(1007, path) + "\n" + e.what(), MB_OK | MB_ICONERROR);
                CloseAll(true);
                return false;
            }
        } else {
            m_book = std::make_unique<Spreadsheet::Workbook>();
        }
    }
    Spreadsheet::Worksheet* sheets[3] = {nullptr, nullptr, nullptr};
    int found = 0;
    for (int i = 0; i < 3; ++i) {
        // The three sheet names have consecutive numbers in the string table, in the order blocks,
        // edges, vertices.
        const std::string name = LoadConverterString(Str::SheetBlocks + i);
        sheets[i] = m_book->Find(name);
        if (sheets[i]) {
            ++found;
        } else if (!source) {
            sheets[i] = &m_book->Add(name);
        }
    }
    // Missing sheets are an error only in a source, since a destination has just been given them.
    // A file with none of the sheets gets a different message from one that has some of them.
    if (source && found == 0) return Fail(1038, path);
    if (source && found < 3) return Fail(1037, path);
    for (int i = 0; i < 3; ++i) {
        auto provider = std::make_unique<ProviderExcel>(*m_book, ConversionFileName(path), &m_stop);
        provider->Init(*sheets[i], kConversionKinds[i]);
        providers[i] = std::move(provider);
    }
    return !m_stop;
}

// The order matters: both sides must have their providers before the remembered names are handed
// to the slots, and the names must be in place before the maps are built from those providers.
bool Conversion::Setup(const FileCheck& files) {
    m_files = files;
    m_links = {};
    const bool sourceIsData = SourceIsData(files.direction);
    // The main program first, so that its version is checked before any
    // file is opened.
    if (!StartMainProgram()) return false;
    if (!(sourceIsData ? SetupDataSide(true) : SetupBookSide(true))) return false;
    if (m_stop) return CloseAll(true), false;
    if (!(sourceIsData ? SetupBookSide(false) : SetupDataSide(false))) return false;
    if (m_stop) return CloseAll(true), false;
    AssociationSide side;
    // The data kind is whichever half of the direction belongs to the data file. For a workbook to
    // kind 1 the direction is 17 * 256 + 1 = 4353, and the remainder gives 1.
    side.dataKind = sourceIsData ? files.direction / 256 : files.direction % 256;
    side.sourceIsData = sourceIsData;
    for (int i = 0; i < 3; ++i)
        side.providers[i] = sourceIsData ? m_source[i].get() : m_destination[i].get();
    std::string refusal;
    ReadAssociations(m_associationFolder, side, &refusal);
    // The conversion goes on without the remembered names.
    if (!refusal.empty()) ShowMessageBox(refusal, MB_OK | MB_ICONWARNING);
    for (int i = 0; i < 3; ++i) {
        m_links[i] = std::make_unique<Map>();
        m_links[i]->Init(*m_source[i], *m_destination[i], sourceIsData);
    }
    return true;
}

// A kind whose source holds no labels is passed over, so missing links there do not hold up the
// conversion. When all kinds are passed over the answer is true.
bool Conversion::AssociationsDefined() const {
    const bool fromData = SourceIsData(m_files.direction);
    for (int i = 0; i < 3; ++i) {
        if (!m_links[i] || !m_source[i] || m_source[i]->Count() == 0) continue;
        if (!m_links[i]->Defined(*m_source[i], *m_destination[i], fromData)) return false;
    }
    return true;
}

std::vector<LabelEntry> Conversion::ListLabels() {
    std::vector<LabelEntry> entries;
    const bool enabled[3] = {m_options.convertBlocks, m_options.convertEdges,
                             m_options.convertVertices};
    // The switch for defined labels only has an effect when the source is a data file; from a
    // workbook, labels that are not well defined are listed too.
    const bool definedOnly = m_options.definedOnly && SourceIsData(m_files.direction);
    for (int i = 0; i < 3; ++i) {
        if (!enabled[i] || !m_source[i]) continue;
        for (const std::string& name : m_source[i]->Labels()) {
            bool present = false;
            for (const std::string& other : m_destination[i]->Labels()) {
                if (ConversionNamesEqual(name, other, m_options.ignoreCase)) {
                    present = true;
                    break;
                }
            }
            // With both switches set, each label meets one of the first two conditions, so the
            // pair selects the same labels as neither switch.
            const bool qualifies = (m_options.newOnly && !present) ||
                                   (m_options.presentOnly && present) ||
                                   (!m_options.newOnly && !m_options.presentOnly);
            if (!qualifies) continue;
            // Only a look: the run loads the label again and tells of
            // what it cannot read then.
            struct Quiet {
                Provider& provider;
                explicit Quiet(Provider& p) : provider(p) { provider.SetQuiet(true); }
                // Runs on every way out of the block, an exception from Load included, so the
                // provider does not stay quiet into the run.
                ~Quiet() { provider.SetQuiet(false); }
            };
            bool well = false;
            {
                const Quiet quiet(*m_source[i]);
                m_source[i]->Load(name);
                well = m_source[i]->GetMaterial().WellDefined();
            }
            if (definedOnly && !well) continue;
            entries.push_back({kConversionKinds[i], name, well, true});
        }
    }
    return entries;
}

// Copies the ticked labels, all blocks first, then edges, then vertices, whatever their order in
// the list. The callbacks may be empty. Labels are only saved into the open document or the
// workbook in memory; writing the file is left to WriteDestination.
RunResult Conversion::Run(const std::vector<LabelEntry>& entries,
                          const std::function<void(int, int, const std::string&)>& progress,
                          const std::function<void()>& pump) {
    RunResult result;
    const bool sourceIsData = SourceIsData(m_files.direction);
    AssociationSide side;
    side.dataKind = sourceIsData ? m_files.direction / 256 : m_files.direction % 256;
    side.sourceIsData = sourceIsData;
    for (int i = 0; i < 3; ++i) {
        side.providers[i] = sourceIsData ? m_source[i].get() : m_destination[i].get();
        side.maps[i] = m_links[i].get();
    }
    // Comes before the labels are counted, so the links the user made are remembered even if
    // nothing is ticked or the run is stopped.
    WriteAssociations(m_associationFolder, side);
    // The lists hold pointers into the caller's entries, which therefore must not change while the
    // run is going on, not even from within a callback.
    std::vector<const LabelEntry*> lists[3];
    for (const LabelEntry& e : entries)
        if (e.ticked) lists[Index(e.kind)].push_back(&e);
    for (const auto& list : lists) result.total += static_cast<int>(list.size());
    if (result.total == 0) {
        ShowMessageBox(FormatResString(1022), MB_OK | MB_ICONWARNING);
        result.stopped = true;
        return result;
    }
    const std::string prefix = FormatResString(326, ConversionFileName(m_files.sourcePath),
                                               ConversionFileName(m_files.destinationPath));
    // A request to end an earlier run must not end this one, and a destination written earlier has
    // to be written again after new labels. The stop flag is left alone, because a stopped
    // conversion cannot be resumed.
    m_endRequested = false;
    m_destinationWritten = false;
    if (pump) pump();
    // Tested before the first label, so a user who cancels during the first pump changes nothing.
    // A stop outranks an end: after a stop CloseAll writes nothing, while after an end the labels
    // converted so far are still written.
    if (m_stop || m_endRequested) {
        result.stopped = m_stop;
        result.ended = !m_stop;
        return result;
    }
    int done = 0;
    for (int i = 0; i < 3; ++i) {
        if (lists[i].empty()) continue;
        Provider& src = *m_source[i];
        Provider& dest = *m_destination[i];
        const Map& map = *m_links[i];
        // Linked properties the destination lacks are added before any of its labels is loaded, so
        // that the slots below find them.
        for (const Pair& p : map.Pairs())
            if (!dest.GetMaterial().Item(p.M2)) dest.AddProperty(p.M2);
        // Names this run wrote, beside those the destination listed at set-up.
        std::vector<std::string> written;
        for (const LabelEntry* entry : lists[i]) {
            // With names compared without regard to case, a label the
            // destination holds under another spelling is written under
            // that spelling, never as a second label.
            std::string destName = entry->name;
            // If the destination holds "STEEL", a source label "Steel" goes there under "STEEL".
            // The second list covers names that differ only in case within the source: once "Air"
            // has been written, "AIR" goes to "Air" too.
            if (m_options.ignoreCase) {
                for (const std::vector<std::string>* names :
                     {&dest.Labels(), static_cast<const std::vector<std::string>*>(&written)}) {
                    const auto found =
                        std::find_if(names->begin(), names->end(), [&](const std::string& other) {
                            return Spreadsheet::EqualNoCase(other, entry->name);
                        });
                    if (found != names->end()) {
                        destName = *found;
                        break;
                    }
                }
            }
            src.Load(entry->name);
            // The destination's own values are loaded first and the source's are laid over them,
            // so a property without a link keeps what the destination had.
            dest.Load(destName);
            for (const auto& slot : src.GetMaterial().Slots()) {
                const std::string linked = map.Second(slot->Name());
                const auto target = linked.empty() ? nullptr : dest.GetMaterial().Item(linked);
                if (target) {
                    target->SetValue(slot->Value());
                    continue;
                }
                // A column whose value reaches no property: the label is
                // converted without it (its property keeps the value the
                // destination gave it), which the user is told.
                if (SourceIsData(m_files.direction) || slot->Value().IsEmpty()) continue;
                static const char* const kKindWords[] = {"block", "edge", "vertex"};
                result.notes.push_back("the " + std::string(kKindWords[i]) + " label \"" +
                                       entry->name + "\": the value " + slot->Value().ToText() +
                                       " of column \"" + slot->Name() + "\" was not converted (" +
                                       (linked.empty()
                                            ? std::string("the column is linked to no property")
                                            : "the column is linked to \"" + linked +
                                                  "\", which is no property of the " +
                                                  kKindWords[i] + " labels") +
                                       "); the label was converted without it");
            }
            m_checks.StartLabel();
            if (dest.Save(destName)) {
                ++result.converted;
                // Only a name that was really saved counts as present for the labels that follow.
                written.push_back(destName);
            } else {
                ++result.skipped;
            }
            ++done;
            if (progress) {
                // 64-bit, so that no count overflows the percentage.
                const long long percent = static_cast<long long>(done) * 100 / result.total;
                // One label of three shows as 33%, as the division drops the rest. The total
                // cannot be zero here, since an empty selection returned earlier.
                progress(done, result.total, prefix + std::to_string(percent) + "%");
            }
            // The user's requests are looked at between labels, so the label in progress is always
            // finished and counted before the run stops.
            if (pump) pump();
            if (m_stop || m_endRequested) {
                result.stopped = m_stop;
                result.ended = !m_stop;
                return result;
            }
        }
    }
    return result;
}

// May be called before CloseAll, which then finds the work done and gets true without a second
// write. The notes are optional and are added to, not replaced.
bool Conversion::WriteDestination(std::string* notes) {
    if (m_destinationWritten) return true;
    const bool destinationIsData = DestinationIsData(m_files.direction);
    if (destinationIsData) {
        if (!m_dataDocument) return false;
        try {
            Automation::Call(m_dataDocument.Get(), "Save");
        } catch (const AutomationFailure& e) {
            if (notes)
                *notes += std::string("The data document could not be saved: ") + e.what() + "\n";
            ShowMessageBox(FormatResString(1033, m_files.destinationPath) + "\n" + e.what(),
                           MB_OK | MB_ICONERROR);
            return false;
        }
        m_destinationWritten = true;
        return true;
    }
    // A direction of 0 means that no set-up has taken place, so there is no path to write to.
    if (!m_book || m_files.direction == 0) return false;
    const std::string& path = m_files.destinationPath;
    std::error_code ec;
    try {
        const std::filesystem::path p(path);
        const bool isXlsx = Spreadsheet::EqualNoCase(p.extension().string(), ".xlsx");
        // The copy must be made before the write below replaces the file. For results.xlsx it is
        // results.bak.xlsx in the same folder; the text form gets no copy.
        if (isXlsx && std::filesystem::exists(p, ec)) {
            // Only values and formulas are rewritten: the old file, with
            // its formats and pictures, stays beside.
            const std::filesystem::path backup =
                p.parent_path() / (p.stem().string() + ".bak.xlsx");
            // Replaces the copy from an earlier write, so one previous state is kept. The form
            // with an error code does not throw, and the note is added only when the copy was
            // made.
            std::filesystem::copy_file(p, backup, std::filesystem::copy_options::overwrite_existing,
                                       ec);
            if (notes && !ec)
                *notes += "The previous workbook is kept as " + backup.string() + "\n";
        }
        Spreadsheet::WriteWorkbookFile(*m_book, path);
    } catch (const Spreadsheet::SpreadsheetError& e) {
        if (notes) *notes += std::string(e.what()) + "\n";
        ShowMessageBox(FormatResString(1033, path) + "\n" + e.what(), MB_OK | MB_ICONERROR);
        return false;
    }
    m_destinationWritten = true;
    return true;
}

// Releases things in the order of their dependence: providers and links first, as they refer to
// the document or the workbook, then the document, the main program and the workbook. True means
// the destination has been written, here or by an earlier WriteDestination.
bool Conversion::CloseAll(bool stop, std::string* notes) {
    // The flag is only ever raised here, so a plain close after a stop still writes nothing.
    if (stop) m_stop = true;
    const bool destinationIsData = DestinationIsData(m_files.direction);
    for (auto& p : m_source) p.reset();
    for (auto& p : m_destination) p.reset();
    for (auto& m : m_links) m.reset();
    bool written = false;
    if (m_dataDocument) {
        // The save has to come before the Close call, after which the document is no longer there
        // to be saved.
        if (destinationIsData && !m_stop) written = WriteDestination(notes);
        try {
            Automation::Call(m_dataDocument.Get(), "Close", {Variant(false), Variant("")});
        } catch (const AutomationFailure& e) {
            if (notes)
                *notes += std::string("The data document could not be closed: ") + e.what() + "\n";
            ShowMessageBox(FormatResString(1033, m_files.destinationPath) + "\n" + e.what(),
                           MB_OK | MB_ICONERROR);
        }
        // Cleared even if closing failed, so a second CloseAll does not try the same document
        // again.
        m_dataDocument = nullptr;
        // A cancelled conversion leaves nothing behind: the empty data file
        // the set-up made goes again.
        if (m_stop && m_createdDestination) {
            std::error_code ec;
            std::filesystem::remove(m_files.destinationPath, ec);
        }
        m_createdDestination = false;
    }
    // The main program is let go only after its document has been closed, because the Close call
    // still needs it.
    m_application = nullptr;
    // The providers are gone by now, but the labels they saved are in the workbook itself, so it
    // can still be written.
    if (m_book && !destinationIsData && !m_stop && m_files.direction != 0)
        written = WriteDestination(notes);
    m_book.reset();
    // Set after a normal close as well, so a repeated CloseAll writes nothing.
    m_stop = true;
    return written;
}

}  // namespace Morphadex
