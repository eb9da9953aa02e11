#pragma once
// Calvora: the main program's automation objects as C++ values, for the
// code of generated exploring objects. Each value holds one object of the
// object model (a typed interface of corvane/corvane.h over the client
// library's connection to Calvex) and is empty when the model answered
// nothing ("Nothing": `if (Prb.Model())`). Members are named as the object
// model names them: a property get is a call (`Mdl.Saved()`), a put is
// Set + its name (`Wnd.SetVisible(true)`).
//
// A failed call throws std::runtime_error whose what() is the main
// program's own description of the failure ("SolveProblem: No block of the
// model has material data"); a call on an empty value throws saying which
// member found no object. Nothing else is thrown.
//
// The constants of the object model (cvElectrostatics, cvBlock,
// cvAllMeshed, cvKGrad_n_ds, ...) are members of this namespace too.

#include <cstdint>
#include <string>

#include "corvane/corvane.h"
#include "platform/com/com_ptr.h"

namespace Calvora {

using enum Corvane::ProblemType;
using enum Corvane::Class;
using enum Corvane::LengthUnits;
using enum Corvane::Coordinates;
using enum Corvane::ReferencedFile;
using enum Corvane::ShapeKind;
using enum Corvane::BoundaryCondition;
using enum Corvane::MeshState;
using enum Corvane::BoundaryKind;
using enum Corvane::TransformKind;
using enum Corvane::QuantityId;

namespace detail {
// Throws the failure of `member`: the error information's description,
// else the code's name.
[[noreturn]] void Fail(const char* member, HRESULT hr);
inline void Check(const char* member, HRESULT hr) {
    if (FAILED(hr)) Fail(member, hr);
}
[[noreturn]] void FailEmpty(const char* member);
// `object` as interface `iid` (a typed proxy over a late-bound object of
// another process when the object itself does not answer it); null when
// it is neither.
void* QueryTyped(IUnknown* object, const IID& iid);
}  // namespace detail

// The common part of every value: the interface it holds.
template <class I>
class Proxy {
  public:
    using Interface = I;
    Proxy() = default;
    explicit Proxy(ComPtr<I> object) : m_object(std::move(object)) {}
    explicit operator bool() const { return static_cast<bool>(m_object); }
    // The interface itself, for members these values do not spell.
    I* Get() const { return m_object.Get(); }

  protected:
    I* Use(const char* member) const {
        if (!m_object) detail::FailEmpty(member);
        return m_object.Get();
    }
    // A value of another interface of the same object: empty when the
    // object has no such interface.
    template <class J>
    static ComPtr<J> Query(IUnknown* object) {
        if (object == nullptr) return {};
        return ComPtr<J>::Adopt(static_cast<J*>(detail::QueryTyped(object, J::kIid)));
    }

    ComPtr<I> m_object;
};

// Any object, converted to the value of its kind where it is used
// (`Calvora::LabelBlockES LabCnt = Lab.Content();`); the conversion throws
// when the object is not of that kind.
class Object : public Proxy<IDispatch> {
  public:
    using Proxy::Proxy;
    template <class T>
    operator T() const {
        if (!m_object) return T();
        auto typed = Query<typename T::Interface>(m_object.Get());
        if (!typed) detail::Fail("conversion", E_NOINTERFACE);
        return T(std::move(typed));
    }
};

class Point : public Proxy<Corvane::Point> {
  public:
    using Proxy::Proxy;
    double X() const;
    double Y() const;
    // The length of the point taken as a vector (its polar radius).
    double R() const;
    double Angle() const;
};

class DMatrix : public Proxy<Corvane::DMatrix> {
  public:
    using Proxy::Proxy;
    double XX() const;
    double YY() const;
    double Principal() const;
};

class HMatrix : public Proxy<Corvane::HMatrix> {
  public:
    using Proxy::Proxy;
    double XX() const;
    double YY() const;
    double XY() const;
    double YX() const;
    Point Principal() const;
};

class ComplexValue : public Proxy<Corvane::ComplexValue> {
  public:
    using Proxy::Proxy;
    double Re() const;
    double Im() const;
    double Abs() const;
    double Arg() const;
    double RMS() const;
    double Amplitude() const;
};

class ComplexVector : public Proxy<Corvane::ComplexVector> {
  public:
    using Proxy::Proxy;
    Point Re() const;
    Point Im() const;
    double RMS() const;
};

// The field values at a point, of the problem kinds whose values are one
// potential (magnetostatics, heat transfer, current flow).
template <class I>
class FieldPointOf : public Proxy<I> {
  public:
    using Proxy<I>::Proxy;
    double X() const { return Double("X", &I::get_X); }
    double Y() const { return Double("Y", &I::get_Y); }
    double Potential() const { return Double("Potential", &I::get_Potential); }
    Point Grad() const { return Child<Point>("Grad", &I::get_Grad); }
    Point KGrad() const { return Child<Point>("KGrad", &I::get_KGrad); }
    DMatrix K() const { return Child<DMatrix>("K", &I::get_K); }
    double Energy() const { return Double("Energy", &I::get_Energy); }

  protected:
    template <class Getter>
    double Double(const char* member, Getter get) const {
        double v = 0;
        detail::Check(member, (this->Use(member)->*get)(&v));
        return v;
    }
    template <class T, class Getter>
    T Child(const char* member, Getter get) const {
        typename T::Interface* raw = nullptr;
        detail::Check(member, (this->Use(member)->*get)(&raw));
        return T(ComPtr<typename T::Interface>::Adopt(raw));
    }
};

using FieldPoint = FieldPointOf<Corvane::FieldPoint>;

class FieldPointES : public FieldPointOf<Corvane::FieldPointES> {
  public:
    using FieldPointOf::FieldPointOf;
    double U() const { return Double("U", &Interface::get_U); }
    Point E() const { return Child<Point>("E", &Interface::get_E); }
    Point D() const { return Child<Point>("D", &Interface::get_D); }
    DMatrix Permittivity() const {
        return Child<DMatrix>("Permittivity", &Interface::get_Permittivity);
    }
    HMatrix GradE() const { return Child<HMatrix>("GradE", &Interface::get_GradE); }
};

class FieldPointSA : public FieldPointOf<Corvane::FieldPointSA> {
  public:
    using FieldPointOf::FieldPointOf;
    Point Displacement() const {
        return Child<Point>("Displacement", &Interface::get_Displacement);
    }
    HMatrix Strain() const { return Child<HMatrix>("Strain", &Interface::get_Strain); }
    HMatrix Stress() const { return Child<HMatrix>("Stress", &Interface::get_Stress); }
    double StressVonMisas() const {
        return Double("StressVonMisas", &Interface::get_StressVonMisas);
    }
    double StressTresca() const { return Double("StressTresca", &Interface::get_StressTresca); }
    double StressMohr() const { return Double("StressMohr", &Interface::get_StressMohr); }
    double StressPrager() const { return Double("StressPrager", &Interface::get_StressPrager); }
    double IndexHill() const { return Double("IndexHill", &Interface::get_IndexHill); }
    double Temperature() const { return Double("Temperature", &Interface::get_Temperature); }
};

class FieldPointHE : public FieldPointOf<Corvane::FieldPointHE> {
  public:
    using FieldPointOf::FieldPointOf;
    ComplexValue MagnPotential() const {
        return Child<ComplexValue>("MagnPotential", &Interface::get_MagnPotential);
    }
    ComplexVector FluxDensity() const {
        return Child<ComplexVector>("FluxDensity", &Interface::get_FluxDensity);
    }
    ComplexVector FieldIntensity() const {
        return Child<ComplexVector>("FieldIntensity", &Interface::get_FieldIntensity);
    }
    ComplexValue ElectroPotential() const {
        return Child<ComplexValue>("ElectroPotential", &Interface::get_ElectroPotential);
    }
    ComplexValue Jtotal() const { return Child<ComplexValue>("Jtotal", &Interface::get_Jtotal); }
    ComplexValue Jeddies() const { return Child<ComplexValue>("Jeddies", &Interface::get_Jeddies); }
    ComplexValue Jsource() const { return Child<ComplexValue>("Jsource", &Interface::get_Jsource); }
    double Coductivity() const { return Double("Coductivity", &Interface::get_Coductivity); }
    double Losses() const { return Double("Losses", &Interface::get_Losses); }
};

class FieldPointTE : public FieldPointOf<Corvane::FieldPointTE> {
  public:
    using FieldPointOf::FieldPointOf;
    double Jtotal() const { return Double("Jtotal", &Interface::get_Jtotal); }
    double Jeddies() const { return Double("Jeddies", &Interface::get_Jeddies); }
    double Jsource() const { return Double("Jsource", &Interface::get_Jsource); }
    double Conductivity() const { return Double("Conductivity", &Interface::get_Conductivity); }
    double Losses() const { return Double("Losses", &Interface::get_Losses); }
};

class FieldPointEC : public FieldPointOf<Corvane::FieldPointEC> {
  public:
    using FieldPointOf::FieldPointOf;
    ComplexValue U() const { return Child<ComplexValue>("U", &Interface::get_U); }
    ComplexVector E() const { return Child<ComplexVector>("E", &Interface::get_E); }
    ComplexVector D() const { return Child<ComplexVector>("D", &Interface::get_D); }
    ComplexVector Jactive() const {
        return Child<ComplexVector>("Jactive", &Interface::get_Jactive);
    }
    ComplexVector Jreactive() const {
        return Child<ComplexVector>("Jreactive", &Interface::get_Jreactive);
    }
    ComplexVector Japparent() const {
        return Child<ComplexVector>("Japparent", &Interface::get_Japparent);
    }
    DMatrix Conductivity() const {
        return Child<DMatrix>("Conductivity", &Interface::get_Conductivity);
    }
    double LossesActive() const { return Double("LossesActive", &Interface::get_LossesActive); }
    double LossesReactive() const {
        return Double("LossesReactive", &Interface::get_LossesReactive);
    }
    double LossesApparent() const {
        return Double("LossesApparent", &Interface::get_LossesApparent);
    }
};

class Quantity : public Proxy<Corvane::Quantity> {
  public:
    using Proxy::Proxy;
    std::int32_t Kind() const;
    // The value of a scalar, the magnitude of a vector, 0 for any other.
    double Abs() const;
};

class FieldWindow;

class Contour : public Proxy<Corvane::Contour> {
  public:
    using Proxy::Proxy;
    // A straight segment (angle 0) or an arc of `angle` degrees to `point`;
    // the first call only sets the start. True when a segment was added.
    bool AddLineTo(const Point& point, double angle);
    bool AddLabelEdges(const std::string& label);
    bool AddLabelBlocks(const std::string& label);
    void Delete(bool all = true);
    bool Closed() const;
    double Length() const;
    double Area() const;
};

class Window : public Proxy<Corvane::Window> {
  public:
    using Proxy::Proxy;
    bool Visible() const;
    void SetVisible(bool visible);
    std::string Caption() const;
    void Close(bool save = false);
};

class FieldWindow : public Proxy<Corvane::FieldWindow> {
  public:
    using Proxy::Proxy;
    // The window of a document's windows list, when it is a field window.
    FieldWindow(const Window& window);
    Calvora::Contour Contour() const;
};

class Windows : public Proxy<Corvane::Windows> {
  public:
    using Proxy::Proxy;
    // The window at position 1, 2, ... (empty outside).
    Window Item(std::int32_t index) const;
    std::int32_t Count() const;
};

// The members every document has.
template <class I>
class DocumentOf : public Proxy<I> {
  public:
    using Proxy<I>::Proxy;
    std::string Name() const;
    std::string FullName() const;
    bool Saved() const;
    void Save();
    void SaveAs(const std::string& path);
    // Closes the document, saving it first when `saveChanges` is true; the
    // value is empty afterwards.
    void Close(bool saveChanges = false);
    Calvora::Windows Windows() const;
};

class Document : public DocumentOf<Corvane::IDocument> {
  public:
    using DocumentOf::DocumentOf;
};

class ShapeRange;

// One vertex, edge or block.
class Shape : public Proxy<Corvane::Shape> {
  public:
    using Proxy::Proxy;
    std::int32_t UserData() const;
    void SetUserData(std::int32_t value);
    std::string Label() const;
    void SetLabel(const std::string& label);
};

class ShapeRange : public Proxy<Corvane::ShapeRange> {
  public:
    using Proxy::Proxy;
    std::int32_t Count() const;
    // The shape at a 1-based position.
    Shape Item(std::int32_t index) const;
    ShapeRange Nearest(const Point& point) const;
    // The shapes whose user data, masked, equals `value`.
    ShapeRange Flagged(std::int32_t value, std::int32_t mask = -1) const;
    // The blocks left and right of the range's edges.
    ShapeRange Left() const;
    ShapeRange Right() const;
    ShapeRange Vertices() const;
    ShapeRange Edges() const;
    ShapeRange Blocks() const;
    std::int32_t Meshed() const;
    void SetLabel(const std::string& label);
    void SetSpacing(double spacing);
    void Delete();
};

class Shapes : public Proxy<Corvane::Shapes> {
  public:
    using Proxy::Proxy;
    std::int32_t Count() const;
    ShapeRange Vertices() const;
    ShapeRange Edges() const;
    ShapeRange Blocks() const;
    ShapeRange InCircle(const Point& center, double radius) const;
    ShapeRange InRectangle(const Point& corner1, const Point& corner2) const;
    ShapeRange Nearest(const Point& point) const;
    // cvAllMeshed when every block is meshed.
    std::int32_t Meshed() const;
    void BuildMesh();
    void RemoveMesh();
    // Deletes every shape, as one undoable operation.
    void Delete();
    void AddVertexXY(double x, double y);
    // An edge from `start` to `end`: straight for angle 0, else an arc of
    // `angle` radians.
    ShapeRange AddEdge(const Point& start, const Point& end, double angle);
};

class Model : public DocumentOf<Corvane::IModel> {
  public:
    using DocumentOf::DocumentOf;
    Model(const Document& document);
    Calvora::Shapes Shapes() const;
};

// A label's content of one problem kind: the members every block content
// has; the kinds below add their own.
template <class I>
class LabelContentOf : public Proxy<I> {
  public:
    using Proxy<I>::Proxy;
    bool Empty() const;
    void Clear();
};

class LabelBlockES : public LabelContentOf<Corvane::LabelBlockES> {
  public:
    using LabelContentOf::LabelContentOf;
    // Relative permittivity unless `absolute` (F/m).
    double PermittivityX(bool absolute = false) const;
    void SetPermittivityX(double value, bool absolute = false);
    double PermittivityY(bool absolute = false) const;
    void SetPermittivityY(double value, bool absolute = false);
    // Both components: an isotropic relative permittivity.
    void SetPermittivity(double value, bool absolute = false);
    double LoadingValue() const;
    void SetLoadingValue(double value);
};

class LabelBlockMS : public LabelContentOf<Corvane::LabelBlockMS> {
  public:
    using LabelContentOf::LabelContentOf;
    double PermeabilityX(bool absolute = false) const;
    void SetPermeabilityX(double value, bool absolute = false);
    double PermeabilityY(bool absolute = false) const;
    void SetPermeabilityY(double value, bool absolute = false);
    double LoadingValue() const;
    void SetLoadingValue(double value);
    double Conductivity() const;
    void SetConductivity(double value);
};

class LabelBlockHT : public LabelContentOf<Corvane::LabelBlockHT> {
  public:
    using LabelContentOf::LabelContentOf;
    double ConductivityX() const;
    void SetConductivityX(double value);
    double ConductivityY() const;
    void SetConductivityY(double value);
    double HeatSourceValue() const;
    void SetHeatSourceValue(double value);
};

class LabelBlockCF : public LabelContentOf<Corvane::LabelBlockCF> {
  public:
    using LabelContentOf::LabelContentOf;
    double ResistivityX() const;
    void SetResistivityX(double value);
    double ResistivityY() const;
    void SetResistivityY(double value);
};

class LabelBlockSA : public LabelContentOf<Corvane::LabelBlockSA> {
  public:
    using LabelContentOf::LabelContentOf;
    double YoungModulus() const;
    void SetYoungModulus(double value);
    double PoissonRatio() const;
    void SetPoissonRatio(double value);
};

class LabelBlockHE : public LabelContentOf<Corvane::LabelBlockHE> {
  public:
    using LabelContentOf::LabelContentOf;
    double PermeabilityX(bool absolute = false) const;
    void SetPermeabilityX(double value, bool absolute = false);
    double PermeabilityY(bool absolute = false) const;
    void SetPermeabilityY(double value, bool absolute = false);
};

class LabelBlockEC : public LabelContentOf<Corvane::LabelBlockEC> {
  public:
    using LabelContentOf::LabelContentOf;
};

class Label : public Proxy<Corvane::Label> {
  public:
    using Proxy::Proxy;
    std::string Name() const;
    // The content, converted where it is used to the content type of the
    // problem kind (`Calvora::LabelBlockES LabCnt = Lab.Content();`).
    Object Content() const;
    template <class I>
    void SetContent(const Proxy<I>& content) {
        SetContentObject(content.Get());
    }

  private:
    void SetContentObject(IDispatch* content);
};

class Labels : public Proxy<Corvane::Labels> {
  public:
    using Proxy::Proxy;
    // The label of that name (empty when there is none) or position.
    Label Item(const std::string& name) const;
    Label Item(std::int32_t index) const;
    std::int32_t Count() const;
    Label Add();
};

class DataDoc : public DocumentOf<Corvane::IDataDoc> {
  public:
    using DocumentOf::DocumentOf;
    // The labels of one kind: cvVertex, cvEdge or cvBlock.
    Calvora::Labels Labels(std::int32_t kind) const;
};

class Result : public DocumentOf<Corvane::IResult> {
  public:
    using DocumentOf::DocumentOf;
    // The field values at `point`, converted where they are used to the
    // field point of the problem kind (`Calvora::FieldPointES`).
    Object GetLocalValues(const Point& point) const;
    Quantity GetIntegral(std::int32_t quantity, const Contour& contour) const;
    FieldWindow GetFieldWindow(std::int32_t index) const;
};

class Problem : public DocumentOf<Corvane::IProblem> {
  public:
    using DocumentOf::DocumentOf;
    Problem(const Document& document);
    std::int32_t ProblemType() const;
    void SetProblemType(std::int32_t kind);
    void SetClass(std::int32_t problemClass);
    void SetCoordinates(std::int32_t coordinates);
    void SetLengthUnits(std::int32_t units);
    std::string ReferencedFile(std::int32_t kind) const;
    void SetReferencedFile(std::int32_t kind, const std::string& path);
    Calvora::Model Model() const;
    void LoadModel();
    Calvora::DataDoc DataDoc() const;
    // Solves and returns when the solve has ended.
    void SolveProblem();
    bool Solved() const;
    // Opens the results of the solved problem.
    void AnalyzeResults();
    Calvora::Result Result() const;
};

class Documents : public Proxy<Corvane::Documents> {
  public:
    using Proxy::Proxy;
    // The open document whose title is `name` (case ignored); empty when none.
    Document Item(const std::string& name) const;
    Document Item(std::int32_t index) const;
    std::int32_t Count() const;
    Document Add();
    // The document of that file, opened when it is not open; empty when the
    // file cannot be opened.
    Document Open(const std::string& path);
};

class Application : public Proxy<Corvane::IApplication> {
  public:
    using Proxy::Proxy;
    // The running main program, started when it does not run; throws when
    // it cannot be reached.
    static Application Create();
    std::string Name() const;
    std::string Version() const;
    Documents Problems() const;
    Documents Models() const;
    Documents DataDocs(std::int32_t problemKind) const;
    Point PointXY(double x, double y) const;
    Window MainWindow() const;
};

}  // namespace Calvora
