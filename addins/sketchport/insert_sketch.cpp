/*
 * Imports one sketch into the application's active model. InsertSketch is a chain of steps in
 * which a failed check throws a SketchportEnd, caught at the end of the command, where its message
 * is shown and the result stays S_FALSE. The application is reached by late-bound calls on member
 * names, the drawing through the SketchSource and SketchDocument interfaces. BuildSketchList walks
 * features and components to give both the list the user chooses from and the path name that
 * RecordImport notes.
 */
#include "addins/sketchport/insert_sketch.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>

#include "addins/sketchport/dxf_sketch_source.h"
#include "addins/sketchport/sketch_conversion.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"

namespace Sketchport {

namespace {

using ComClient::LateCall;
using ComClient::LateGet;
using ComClient::LatePut;

// Components nest no deeper than this in any drawing the list is built of.
constexpr int kSketchListDepth = 16;
// The most earlier import records the command removes.
constexpr std::int32_t kMaxRemovedRecords = 100000;

// Thrown to leave the command from any step. Message 0 ends it silently, after a cancel or when
// the message has already been shown.
struct SketchportEnd {
    unsigned message;  // 0: none (a cancel)
};

// Null stands for a failed call as well as for a value that is no object, so callers need a single
// test.
ComPtr<IDispatch> InsertObjectOf(const ComClient::LateCallResult& result) {
    if (!result.Ok() || result.value.vt != VT_DISPATCH) return nullptr;
    return ComPtr<IDispatch>(result.value.pdispVal);
}

// An object the command needs: any failure ends it with "Unknown error."
ComPtr<IDispatch> InsertNeed(IDispatch* object, const char* member,
                             std::vector<Variant> args = {}) {
    ComPtr<IDispatch> result = InsertObjectOf(LateGet(object, member, std::move(args)));
    if (result == nullptr) throw SketchportEnd{kIdsUnknownError};
    return result;
}

// -1 when the count cannot be read, which callers treat like an empty collection.
std::int32_t InsertCount(IDispatch* collection) {
    const ComClient::LateCallResult r = LateGet(collection, "Count");
    Variant n;
    if (!r.Ok() || FAILED(VariantChangeType(&n, &r.value, 0, VT_I4))) return -1;
    return n.lVal;
}

// `places` holds each listed sketch's index in `list`: a sketch reached again
// keeps its place and takes the later path name.
bool BuildSketchListAt(const SketchDocument& document, const std::string& prefix, SketchList& list,
                       std::map<const Sketch*, std::size_t>& places, int depth) {
    if (depth > kSketchListDepth) return false;
    std::function<void(const SketchFeature&, const std::string&)> feature =
        [&](const SketchFeature& f, const std::string& outer) {
            const std::string path = outer + "|" + f.name;
            // A feature without segments is not listed itself, but its subfeatures are still
            // visited.
            if (f.sketch != nullptr && !f.sketch->segments.empty()) {
                // If the model inserts A and then B, and B inserts A too, a sketch "0" of A is
                // first listed as "|A|0" and then renamed "|B|A|0" in the same place.
                const auto [at, added] = places.try_emplace(f.sketch, list.size());
                if (added)
                    list.emplace_back(f.sketch, path);
                else
                    list[at->second].second = path;
            }
            for (const SketchFeature& sub : f.subFeatures) feature(sub, path);
        };
    for (const SketchFeature& f : document.Features()) feature(f, prefix);
    for (const SketchComponent& c : document.Components()) {
        // One component without a document fails the whole list; what was added before stays in
        // `list`.
        if (c.document == nullptr) return false;
        if (!BuildSketchListAt(*c.document, prefix + "|" + c.name, list, places, depth + 1))
            return false;
    }
    return true;
}

// Empties the model's attribute group "" and records the import there.
// Failures here are passed over: the record is a note, not the import.
void RecordImport(IDispatch* model, const SketchDocument& document, const Sketch* chosen) {
    ComPtr<IDispatch> group = InsertObjectOf(LateGet(model, "Attributes", {Variant("")}));
    if (group == nullptr) return;
    // Bounded: a collection that does not shrink cannot keep the command.
    for (std::int32_t left = std::min(InsertCount(group.Get()), kMaxRemovedRecords); left > 0;
         --left) {
        // Item 1 is fetched afresh in each round, since the one before has just been removed.
        ComPtr<IDispatch> first =
            InsertObjectOf(LateCall(group.Get(), "Item", DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                    {Variant(std::int32_t{1})}));
        if (first == nullptr ||
            !LateCall(group.Get(), "Remove", DISPATCH_METHOD, {Variant(first.Get())}).Ok())
            break;
        if (InsertCount(group.Get()) <= 0) break;
    }
    SketchList list;
    // Built again here because InsertSketch makes no list when the document has an active sketch.
    // The result is not tested: if the sketch is not found, the path name is empty and the
    // document's path is recorded alone.
    BuildSketchList(document, "", list);
    const std::string pathName = SketchPathName(list, chosen);
    ComPtr<IDispatch> record = InsertObjectOf(LateCall(group.Get(), "Add", DISPATCH_METHOD));
    if (record == nullptr) return;
    // For a document path "plan.dxf" and a sketch "|Walls" the value is "plan.dxf|Walls".
    LatePut(record.Get(), "Value", Variant(document.PathName() + pathName));
    LateCall(model, "Attribute", DISPATCH_PROPERTYPUTREF, {Variant(""), Variant(record.Get())});
}

}  // namespace

std::string SketchportString(unsigned id) {
    switch (id) {
        case kIdsNoActiveWindow:
            return "No active window.";
        case kIdsNotModelWindow:
            return "Active window should be a model window.";
        case kIdsNotRunning:
            return "SolidWorks is not running.";
        case kIdsNoActiveModel:
            return "No active model in SolidWorks.";
        case kIdsActivateSketch:
            return "Please activate a sketch in SolidWorks and try again.";
        case kIdsUnknownError:
            return "Unknown error.";
        case kIdsNoSketches:
            return "No sketches found in the model.";
        case kIdsTitle:
            return "Insert SolidWorks Sketch";
        default:
            return {};
    }
}

bool BuildSketchList(const SketchDocument& document, const std::string& prefix, SketchList& list) {
    std::map<const Sketch*, std::size_t> places;
    // Entries already in `list` count as places, so filling it from a second document does not
    // list a shared sketch twice.
    for (std::size_t i = 0; i < list.size(); ++i) places.try_emplace(list[i].first, i);
    return BuildSketchListAt(document, prefix, list, places, 0);
}

std::string SketchPathName(const SketchList& list, const Sketch* sketch) {
    for (const auto& [listed, pathName] : list)
        if (listed == sketch) return pathName;
    return {};
}

std::unique_ptr<SketchSource> DxfConnector::Start() { return std::make_unique<DxfSketchSource>(); }

HRESULT InsertSketch(IDispatch* app, SketchConnector& connector, SketchportUi& ui) {
    SketchSource* source = nullptr;
    std::unique_ptr<SketchSource> started;
    HRESULT result = S_FALSE;
    try {
        ComPtr<IDispatch> window = InsertObjectOf(LateGet(app, "ActiveWindow"));
        if (window == nullptr) throw SketchportEnd{kIdsNoActiveWindow};
        const ComClient::LateCallResult kind = LateGet(window.Get(), "Type");
        Variant k;
        // A type that cannot be read ends with "Unknown error."; one that is read but is not 1
        // ends with the model window message.
        if (!kind.Ok() || FAILED(VariantChangeType(&k, &kind.value, 0, VT_I4)) || k.lVal != 1)
            throw SketchportEnd{kind.Ok() ? kIdsNotModelWindow : kIdsUnknownError};
        ComPtr<IDispatch> model = InsertNeed(window.Get(), "Document");
        ComPtr<IDispatch> shapes = InsertNeed(model.Get(), "Shapes");

        // A running source is only borrowed. `started` owns a new one and keeps it, with the
        // documents `document` and `chosen` point into, until the command ends.
        source = connector.FindRunning();
        if (source == nullptr) {
            started = connector.Start();
            source = started.get();
        }
        if (source == nullptr) throw SketchportEnd{kIdsNotRunning};

        const SketchDocument* document = source->ActiveDocument();
        if (document == nullptr) {
            const std::string path = ui.ChooseFile();
            if (path.empty()) throw SketchportEnd{0};
            std::string why;
            // The file is tried as kind 1 and then as kind 2. `why` is passed to both, so the
            // message carries the text of the last attempt that set it.
            if (!source->Open(path, 1, &why) && !source->Open(path, 2, &why)) {
                ui.Message(why + "\n\n" + SketchportString(kIdsNoActiveModel));
                // The refusal has just been shown, so 0 keeps the handler from adding a second
                // box.
                throw SketchportEnd{0};
            }
            document = source->ActiveDocument();
            if (document == nullptr) throw SketchportEnd{kIdsNoActiveModel};
        }

        const Sketch* chosen = document->ActiveSketch();
        if (chosen == nullptr) {
            SketchList list;
            if (!BuildSketchList(*document, "", list)) throw SketchportEnd{kIdsUnknownError};
            if (list.empty()) throw SketchportEnd{kIdsNoSketches};
            if (!ui.ChooseSketch(list, document->Title(), &chosen)) throw SketchportEnd{0};
            if (chosen == nullptr) throw SketchportEnd{kIdsActivateSketch};
        }

        // Recorded before the sketch is drawn; nothing here takes the record back if ConvertSketch
        // fails.
        RecordImport(model.Get(), *document, chosen);
        std::string error;
        if (!ConvertSketch(app, shapes.Get(), *chosen, &error))
            throw SketchportEnd{kIdsUnknownError};
        result = S_OK;
    } catch (const SketchportEnd& end) {
        if (end.message != 0) ui.Message(SketchportString(end.message));
    }
    // Reached after success, message and cancel alike, and only once `chosen` is no longer needed:
    // Exit of a DXF source frees the drawing that owns it. A source that was already running is
    // left alone.
    if (started != nullptr && !started->Visible()) started->Exit();
    return result;
}

}  // namespace Sketchport
