#include "automation/results/contour_object.h"

#include <cfloat>
#include <cmath>
#include <numbers>
#include <vector>

#include "automation/automation_errors.h"
#include "automation/value_objects.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "post/contour.h"
#include "post/post_geometry.h"
#include "post/show_doc.h"

namespace Automation {

namespace {

using ShowSpace::CBranch;
using ShowSpace::CContour;
using ShowSpace::CLinePart;

const IID& ContourIid() { return Corvane::Contour::kIid; }

// The editing state of a contour: 1 no branch; one open branch: 2 when its
// last part ends on a model vertex, else 3; 4 closed with no free part (a
// block contour); 0 anything else.
int ContourObjectState(const CContour& contour) {
    const int branches = contour.BranchCount();
    if (branches == 0) return 1;
    const CBranch* first = contour.GetFirstBranch();
    if (branches == 1 && first != nullptr && !first->IsClosed()) {
        const CLinePart* last = first->GetLastPart();
        return last != nullptr && (last->endKind & ShowSpace::kRefVertex) != 0 ? 2 : 3;
    }
    if ((contour.Flags() & CContour::kHasClosedBranch) != 0 &&
        (contour.Flags() & CContour::kHasFreePart) == 0)
        return 4;
    return 0;
}

bool HasPendingStart(const CContour& contour) { return contour.PickedPoint().x != FLT_MAX; }
void ForgetPendingStart(CContour& contour) { contour.SetPickedPoint(FloatPoint{FLT_MAX, FLT_MAX}); }

void* ContourHitReference(const ShowSpace::HitRecord& hit) {
    if (ShowSpace::PostEdge* edge = hit.Edge()) return &edge->tip[0];
    return hit.item;
}

// The edit state after a reverse or an undo: what the first branch's last
// part is.
int ContourEditStateOfLastPart(const CContour& contour) {
    if (contour.BranchCount() != 1) return CContour::kEditNone;
    const CBranch* branch = contour.GetFirstBranch();
    const CLinePart* last = branch != nullptr ? branch->GetLastPart() : nullptr;
    if (last == nullptr) return CContour::kEditNone;
    return last->IsFree() ? CContour::kEditPieceAdded : CContour::kEditEdgeAdded;
}

// ---------------------------------------------------------------------------

class DocumentContourHost : public ContourHost {
  public:
    DocumentContourHost(ShowSpace::ShowDoc& doc, std::function<bool()> alive)
        : m_doc(doc), m_alive(std::move(alive)), m_contour(&doc) {}

    bool Alive() const override { return !m_alive || m_alive(); }
    CContour& Contour() override { return m_contour; }
    ShowSpace::ShowDoc& Document() override { return m_doc; }
    void AddPiece(FloatPoint from, int fromKind, void* fromRef, FloatPoint to, int toKind,
                  void* toRef, double sweep) override {
        CBranch* branch = m_contour.GetFirstBranch();
        if (branch == nullptr) branch = m_contour.AddBranch();
        if (branch == nullptr) return;
        branch->AddLinePart(from.x, from.y, fromKind, fromRef, to.x, to.y, toKind, toRef, sweep);
        m_contour.Recompute();
        m_contour.SetEditState(CContour::kEditPieceAdded);
    }
    void CloseWithArc(double sweep) override {
        if (m_contour.BranchCount() != 1) return;
        const CBranch* branch = m_contour.GetFirstBranch();
        const CLinePart* last = branch->GetLastPart();
        const CLinePart* first = branch->first;
        if (last == nullptr || first == nullptr) return;
        const FloatPoint from = last->end, to = first->start;
        const int fromKind = last->endKind, toKind = first->startKind;
        void* fromRef = last->endRef;
        void* toRef = first->startRef;
        AddPiece(from, fromKind, fromRef, to, toKind, toRef, sweep);
        m_contour.SetEditState(CContour::kEditClosedByArc);
    }
    void Reverse() override {
        std::vector<CBranch*> branches;
        m_contour.ForEachBranch([&branches](CBranch* b) { branches.push_back(b); });
        for (CBranch* b : branches) m_contour.ReverseBranch(b);
        m_contour.Recompute();
        m_contour.SetEditState(ContourEditStateOfLastPart(m_contour));
    }
    void Clear() override { m_contour.Clear(); }
    void UndoStep() override {
        switch (m_contour.EditState()) {
            case CContour::kEditPieceAdded:
            case CContour::kEditEdgeAdded:
            case CContour::kEditClosedByArc:
                m_contour.TrimBranch(m_contour.GetFirstBranch());
                m_contour.Recompute();
                m_contour.SetEditState(ContourEditStateOfLastPart(m_contour));
                break;
            default:
                m_contour.SetEditState(CContour::kEditNone);
                break;
        }
    }
    HRESULT ParentWindow(Corvane::FieldWindow** out) override {
        *out = nullptr;
        return S_FALSE;
    }

  private:
    ShowSpace::ShowDoc& m_doc;
    std::function<bool()> m_alive;
    CContour m_contour;
};

}  // namespace

std::shared_ptr<ContourHost> MakeDocumentContourHost(ShowSpace::ShowDoc& doc,
                                                     std::function<bool()> alive) {
    return std::make_shared<DocumentContourHost>(doc, std::move(alive));
}

// ---------------------------------------------------------------------------

// This program's own Contour objects answer it; nothing else does.
struct IContourIdentity : IUnknown {
    static constexpr IID kIid{
        0x3b5e2a71, 0x0c4d, 0x4e8a, {0x9f, 0x12, 0x6d, 0x3c, 0x58, 0xa1, 0x27, 0xe4}};
    virtual std::shared_ptr<ContourHost> Host() = 0;

  protected:
    ~IContourIdentity() = default;
};

class CoContour : public DispatchImpl<CoContour, Corvane::Contour>,
                  public IContourIdentity,
                  public SupportErrorInfoImpl<Corvane::Contour> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Contour, IContourIdentity, ISupportErrorInfo>(this, iid);
    }
    void Bind(std::shared_ptr<ContourHost> host) { m_host = std::move(host); }
    std::shared_ptr<ContourHost> Host() override {
        return m_host != nullptr && m_host->Alive() ? m_host : nullptr;
    }

    HRESULT get_Application(Corvane::IApplication** value) override {
        return GetApplicationObject(value);
    }
    HRESULT get_ParentWindow(Corvane::FieldWindow** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_FALSE;
        return Guarded(ContourIid(), [&] { return host->ParentWindow(value); });
    }
    // S_FALSE also when a point is returned.
    HRESULT get_StartPoint(Corvane::Point** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_FALSE;
        const CContour& contour = host->Contour();
        const CBranch* branch = contour.GetFirstBranch();
        if (branch != nullptr && branch->first != nullptr)
            NewPointObject(branch->first->start.x, branch->first->start.y, value);
        else if (HasPendingStart(contour))
            NewPointObject(contour.PickedPoint().x, contour.PickedPoint().y, value);
        return S_FALSE;
    }
    HRESULT get_EndPoint(Corvane::Point** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_FALSE;
        const CBranch* branch = host->Contour().GetFirstBranch();
        const CLinePart* last = branch != nullptr ? branch->GetLastPart() : nullptr;
        if (last == nullptr) return S_FALSE;
        return SUCCEEDED(NewPointObject(last->end.x, last->end.y, value)) ? S_OK : S_FALSE;
    }
    HRESULT get_Closed(VARIANT_BOOL* value) override {
        return Read(value, [](const CContour& c) -> VARIANT_BOOL {
            return (c.Flags() & CContour::kHasClosedBranch) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }
    HRESULT get_Length(double* value) override {
        return Read(value, [](const CContour& c) { return c.TotalLength(); });
    }
    HRESULT get_Area(double* value) override {
        return Read(value, [](const CContour& c) { return c.TotalArea(); });
    }
    HRESULT get_BranchCount(std::int32_t* value) override {
        return Read(value, [](const CContour& c) { return std::int32_t{c.BranchCount()}; });
    }

    HRESULT AddLineTo(IDispatch* point, double angle, VARIANT_BOOL* changed) override {
        if (changed == nullptr) return E_POINTER;
        *changed = VARIANT_FALSE;
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_OK;
        return Guarded(ContourIid(), [&]() -> HRESULT {
            if (!std::isfinite(angle))
                return ReportError(ContourIid(), E_INVALIDARG, "The arc angle is not a number.");
            const double sweep = angle * std::numbers::pi / 180.0;
            CContour& contour = host->Contour();
            const int state = ContourObjectState(contour);
            if (point == nullptr) {
                if (state != 2 && state != 3) return S_OK;
                host->CloseWithArc(sweep);
                ForgetPendingStart(contour);
                *changed = VARIANT_TRUE;
                return S_OK;
            }
            ComPtr<Corvane::Point> given = ComPtr<IDispatch>(point).As<Corvane::Point>();
            double x = 0.0;
            double y = 0.0;
            if (!given || FAILED(given->get_X(&x)) || FAILED(given->get_Y(&y)) ||
                !std::isfinite(x) || !std::isfinite(y))
                return S_OK;
            ShowSpace::ShowDoc& doc = host->Document();
            const double tolerance = 10.0 * doc.GetTolerance();
            FloatPoint to{static_cast<float>(x), static_cast<float>(y)};
            const ShowSpace::HitRecord hitTo =
                ShowSpace::GeometryHitTest(doc, to, tolerance, tolerance, true);
            FloatPoint from;
            int fromKind = ShowSpace::kRefNothing;
            void* fromRef = nullptr;
            if (state == 1) {
                if (!HasPendingStart(contour)) {
                    contour.SetPickedPoint(to);
                    return S_OK;
                }
                from = contour.PickedPoint();
                const ShowSpace::HitRecord hitFrom =
                    ShowSpace::GeometryHitTest(doc, from, tolerance, tolerance, true);
                fromKind = hitFrom.flags;
                fromRef = ContourHitReference(hitFrom);
            } else if (state == 2 || state == 3) {
                const CLinePart* last = contour.GetFirstBranch()->GetLastPart();
                from = last->end;
                fromKind = last->endKind;
                fromRef = last->endRef;
            } else {
                return S_OK;
            }
            if (std::hypot(double{to.x} - from.x, double{to.y} - from.y) <= tolerance) return S_OK;
            ForgetPendingStart(contour);
            host->AddPiece(from, fromKind, fromRef, to, hitTo.flags, ContourHitReference(hitTo),
                           sweep);
            *changed = VARIANT_TRUE;
            return S_OK;
        });
    }
    HRESULT AddEdges(BSTR, IDispatch*, VARIANT_BOOL* changed) override {
        return NotHere(changed, "Contours along labelled edges (AddEdges)");
    }
    HRESULT AddBlocks(BSTR, IDispatch*, VARIANT_BOOL* changed) override {
        return NotHere(changed, "Contours around labelled blocks (AddBlocks)");
    }
    HRESULT RemoveBlocks(BSTR, IDispatch*, VARIANT_BOOL* changed) override {
        return NotHere(changed, "Contours around labelled blocks (RemoveBlocks)");
    }
    HRESULT Delete(VARIANT_BOOL all) override {
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_FALSE;
        return Guarded(ContourIid(), [&]() -> HRESULT {
            if (all != 0)
                host->Clear();
            else
                host->UndoStep();
            ForgetPendingStart(host->Contour());
            return S_OK;
        });
    }
    HRESULT Reverse() override {
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_FALSE;
        return Guarded(ContourIid(), [&]() -> HRESULT {
            host->Reverse();
            return S_OK;
        });
    }
    HRESULT GetValues(SAFEARRAY*, SAFEARRAY**) override {
        return ReportNotAvailable(ContourIid(), "Values along a contour (GetValues)");
    }
    HRESULT AddLabelEdges(BSTR, VARIANT_BOOL* changed) override {
        return NotHere(changed, "Contours along labelled edges (AddLabelEdges)");
    }
    HRESULT AddLabelBlocks(BSTR, VARIANT_BOOL* changed) override {
        return NotHere(changed, "Contours around labelled blocks (AddLabelBlocks)");
    }
    HRESULT RemoveLabelBlocks(BSTR, VARIANT_BOOL* changed) override {
        return NotHere(changed, "Contours around labelled blocks (RemoveLabelBlocks)");
    }

  private:
    template <class T, class F>
    HRESULT Read(T* value, F&& read) {
        if (value == nullptr) return E_POINTER;
        *value = T{};
        std::shared_ptr<ContourHost> host = Host();
        if (host == nullptr) return S_OK;
        *value = read(host->Contour());
        return S_OK;
    }
    static HRESULT NotHere(VARIANT_BOOL* changed, const char* what) {
        if (changed == nullptr) return E_POINTER;
        *changed = VARIANT_FALSE;
        return ReportNotAvailable(ContourIid(), what);
    }

    std::shared_ptr<ContourHost> m_host;
};

HRESULT NewContourObject(std::shared_ptr<ContourHost> host, Corvane::Contour** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoContour>* object = nullptr;
    if (const HRESULT hr = ComObject<CoContour>::CreateInstance(&object); FAILED(hr)) return hr;
    ComPtr<CoContour> held(object);
    held->Bind(std::move(host));
    return held->QueryInterface(ContourIid(), reinterpret_cast<void**>(out));
}

std::shared_ptr<ContourHost> ContourHostOf(Corvane::Contour* contour) {
    if (contour == nullptr) return nullptr;
    ComPtr<IContourIdentity> own = ComPtr<Corvane::Contour>(contour).As<IContourIdentity>();
    return own ? own->Host() : nullptr;
}

bool IsOwnContourObject(Corvane::Contour* contour) {
    if (contour == nullptr) return false;
    return static_cast<bool>(ComPtr<Corvane::Contour>(contour).As<IContourIdentity>());
}

}  // namespace Automation
