#include <algorithm>

#include "converter/automation_link.h"
#include "converter/label_providers.h"
#include "converter/spline.h"
#include "converter/value_checks.h"

namespace Morphadex {

namespace {

std::size_t FrameUtf8Cut(const std::string& s, std::size_t characters) {
    std::size_t i = 0, n = 0;
    while (i < s.size() && n < characters) {
        const auto c = static_cast<unsigned char>(s[i]);
        i += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        ++n;
    }
    return std::min(i, s.size());
}

}  // namespace

std::string LabelProvider::LabelName(const std::string& name) {
    std::size_t a = 0, b = name.size();
    while (a < b && (name[a] == ' ' || name[a] == '\t')) ++a;
    while (b > a && (name[b - 1] == ' ' || name[b - 1] == '\t')) --b;
    const std::string trimmed = name.substr(a, b - a);
    return trimmed.substr(0, FrameUtf8Cut(trimmed, 16));
}

bool LabelProvider::Init(IDispatch* labels, LabelKind kind) {
    m_collection = ComPtr<IDispatch>(labels);
    m_kind = kind;
    Provider::m_labels.clear();
    const int count = static_cast<int>(Automation::Number(Automation::Get(labels, "Count")));
    for (int i = 1; i <= count; ++i) {
        const ComPtr<IDispatch> label =
            Automation::GetObject(labels, "Item", {Variant(std::int32_t{i})});
        if (label)
            Provider::m_labels.push_back(Automation::Text(Automation::Get(label.Get(), "Name")));
    }
    m_material.RemoveAll();
    for (const Slot& slot : Slots()) m_material.AddId(slot.id, slot.required);
    return true;
}

MatProp& LabelProvider::SlotOf(int id) const {
    const auto slot = m_material.Prop(id);
    return *slot;
}

ComPtr<IDispatch> LabelProvider::Application() const {
    return Automation::GetObject(m_collection.Get(), "Application");
}

bool LabelProvider::WriteValueTrapped(IDispatch* content, const char* member, const MatProp& slot,
                                      int message, const std::string& label) {
    if (Automation::TryPut(content, member, Automation::FromPropValue(slot.Value()))) return true;
    if (Checks().ReportValueError(message, label, slot.Value().ToText()) == kAnswerSkip)
        return false;
    Automation::Put(content, member, Variant(std::int16_t{0}));
    return true;
}

std::shared_ptr<MySpline> LabelProvider::ReadCurve(IDispatch* curve) {
    auto points = std::make_shared<MySpline>();
    if (!curve) return points;
    const int count = static_cast<int>(Automation::Number(Automation::Get(curve, "Count")));
    for (int i = 1; i <= count; ++i) {
        const ComPtr<IDispatch> point =
            Automation::GetObject(curve, "Item", {Variant(std::int32_t{i})});
        if (!point) continue;
        points->Add(PropValue::Number(Automation::Number(Automation::Get(point.Get(), "X"))),
                    PropValue::Number(Automation::Number(Automation::Get(point.Get(), "Y"))));
    }
    return points;
}

void LabelProvider::WriteCurve(IDispatch* curve, const MySpline& points, int keep) {
    while (static_cast<int>(Automation::Number(Automation::Get(curve, "Count"))) > keep)
        Automation::Call(curve, "Remove", {Variant(std::int32_t{keep + 1})});
    const ComPtr<IDispatch> app = Automation::GetObject(curve, "Application");
    for (const std::shared_ptr<MyPoint>& point : points.Points()) {
        const ComPtr<IDispatch> made =
            Automation::GetObject(app.Get(), "PointXY",
                                  {Variant(point->First().ToNumber()),
                                   Variant(point->Second().ToNumber())});
        Automation::Call(curve, "Add", {Variant(made.Get())});
    }
}

ComPtr<IDispatch> LabelProvider::FindLabel(const std::string& name, int* position) const {
    const int count =
        static_cast<int>(Automation::Number(Automation::Get(m_collection.Get(), "Count")));
    for (int i = 1; i <= count; ++i) {
        ComPtr<IDispatch> label =
            Automation::GetObject(m_collection.Get(), "Item", {Variant(std::int32_t{i})});
        if (label && Automation::Text(Automation::Get(label.Get(), "Name")) == name) {
            if (position) *position = i;
            return label;
        }
    }
    return {};
}

void LabelProvider::Load(const std::string& rawName) {
    const std::vector<Slot> slots = Slots();
    for (const Slot& slot : slots) SlotOf(slot.id).SetValue(slot.defaultValue);
    m_material.Clear();
    if (!m_collection) return;
    const ComPtr<IDispatch> label = FindLabel(LabelName(rawName), nullptr);
    if (!label) return;
    const ComPtr<IDispatch> content = Automation::GetObject(label.Get(), "Content");
    if (content) ReadContent(content.Get());
}

bool LabelProvider::Save(const std::string& rawName) {
    if (!m_collection) return false;
    const std::string name = LabelName(rawName);
    ComPtr<IDispatch> label = FindLabel(name, nullptr);
    bool created = false;
    // Removes the label this save created, whichever way the save ends
    // without writing it.
    auto removeCreated = [&] {
        if (!created) return;
        created = false;
        // By position: the created label's name may read as a number, which
        // the collection would take for a position.
        const std::string createdName = Automation::Text(Automation::Get(label.Get(), "Name"));
        int position = 0;
        if (FindLabel(createdName, &position))
            Automation::Call(m_collection.Get(), "Remove", {Variant(std::int32_t{position})});
    };
    try {
        if (!label) {
            label = Automation::GetObject(m_collection.Get(), "Add");
            if (!label) throw AutomationFailure("Add: no label", E_FAIL);
            created = true;
            if (Automation::Text(Automation::Get(label.Get(), "Name")) != name)
                Automation::Put(label.Get(), "Name", Variant(name));
        }
        const ComPtr<IDispatch> content = Automation::GetObject(label.Get(), "Content");
        if (!content) throw AutomationFailure("Content: no content", E_FAIL);
        if (!WriteContent(content.Get(), name)) {
            removeCreated();
            return false;
        }
        Automation::Put(label.Get(), "Content", Variant(content.Get()));
        return true;
    } catch (...) {
        try {
            removeCreated();
        } catch (const AutomationFailure&) {
            // The first failure is the one to report.
        }
        throw;
    }
}

}  // namespace Morphadex
