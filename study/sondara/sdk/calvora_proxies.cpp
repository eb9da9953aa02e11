/*
 * Gives the main program's COM interfaces the form of C++ value classes. A typical member obtains
 * its interface through Use, calls the matching COM method, hands the HRESULT to Check and
 * converts the result to a C++ type; the helpers at the top do this for numbers, flags, text and
 * child objects. Failures surface as std::runtime_error carrying the member's name.
 * Application::Create is the entry point, and from there control goes through Documents to
 * Problem, Model and DataDoc, and from a Problem on to its Result and field windows.
 */
#include "study/sondara/sdk/calvora_proxies.h"

#include <stdexcept>

#include "corvane/typed_proxies.h"
#include "platform/com/bstr.h"
#include "platform/com/client/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/hresult.h"
#include "platform/com/variant.h"

namespace Calvora {

namespace detail {

// Prefers the description left by the failing call and falls back to the name of the HRESULT. The
// member name is put in front unless the text already starts with it: for member `Label`, "not
// found" becomes "Label: not found", while "Label not found" stays as it is. It never returns
// normally, and the converting constructors below count on that.
void Fail(const char* member, HRESULT hr) {
    ErrorDetails details;
    std::string text = TakeErrorDetails(&details) && !details.description.empty()
                           ? details.description
                           : HResultName(hr);
    // The main program's texts already name the member that failed.
    if (text.rfind(member, 0) != 0) text = std::string(member) + ": " + text;
    throw std::runtime_error(text);
}

// Used where a call succeeded but gave no object, so there is no failing HRESULT to describe.
void FailEmpty(const char* member) {
    throw std::runtime_error(std::string(member) + ": the object is Nothing");
}

// Asks the object itself first, then falls back to a typed proxy over its IDispatch, which serves
// objects reachable only by late binding. Failure is reported as null and not by an exception, so
// the caller decides whether it is an error. A pointer from the direct query carries the reference
// that QueryInterface added, which the caller must release.
void* QueryTyped(IUnknown* object, const IID& iid) {
    void* out = nullptr;
    if (SUCCEEDED(object->QueryInterface(iid, &out)) && out != nullptr) return out;
    // Clears whatever a failed query may have left, so the fallback starts from null.
    out = nullptr;
    ComPtr<IDispatch> dispatch;
    if (FAILED(
            object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.Receive()))) ||
        !dispatch)
        return nullptr;
    if (FAILED(Corvane::MakeTypedProxy(dispatch.Get(), iid, &out))) return nullptr;
    return out;
}

}  // namespace detail

namespace {

using detail::Check;

// Getters of the three shapes every member here has.
template <class I, class F>
double ProxyDouble(I* object, const char* member, F get) {
    // Starts at zero so that a getter which succeeds without writing a value still gives a defined
    // result.
    double v = 0;
    Check(member, (object->*get)(&v));
    return v;
}

template <class I, class F>
std::int32_t ProxyLong(I* object, const char* member, F get) {
    std::int32_t v = 0;
    Check(member, (object->*get)(&v));
    return v;
}

// VARIANT_BOOL is a 16-bit integer whose true value is -1. Comparing with VARIANT_FALSE accepts
// any nonzero value as true, whereas a comparison with VARIANT_TRUE would reject a server that
// answers 1.
template <class I, class F>
bool ProxyBool(I* object, const char* member, F get) {
    VARIANT_BOOL v = VARIANT_FALSE;
    Check(member, (object->*get)(&v));
    return v != VARIANT_FALSE;
}

template <class I, class F>
std::string ProxyText(I* object, const char* member, F get) {
    // By COM convention a string returned through an out parameter belongs to the caller, so it is
    // received into a BStr and not into a raw pointer.
    BStr v;
    Check(member, (object->*get)(v.Receive()));
    return v.ToUtf8();
}

// A child object: S_FALSE with null is "Nothing" (an empty value).
template <class T, class I, class F, class... Args>
T ProxyChild(I* object, const char* member, F get, Args&&... args) {
    // The extra arguments go first and the out pointer last, which is the parameter order of the
    // COM methods passed here. A returned interface already carries a reference for the caller;
    // Adopt takes that one over, since counting another would keep the object alive for good.
    typename T::Interface* raw = nullptr;
    Check(member, (object->*get)(std::forward<Args>(args)..., &raw));
    return T(ComPtr<typename T::Interface>::Adopt(raw));
}

// Passing a C++ bool directly would send 1 for true, which a receiver comparing with VARIANT_TRUE,
// that is -1, would not recognise.
VARIANT_BOOL ProxyFlag(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// The name is given twice, once to Use and once for Check, so that both a missing object and a
// failed call can be reported under the property's name.
double Point::X() const { return ProxyDouble(Use("X"), "X", &Interface::get_X); }
double Point::Y() const { return ProxyDouble(Use("Y"), "Y", &Interface::get_Y); }
double Point::R() const { return ProxyDouble(Use("R"), "R", &Interface::get_R); }
double Point::Angle() const { return ProxyDouble(Use("Angle"), "Angle", &Interface::get_Angle); }

double DMatrix::XX() const { return ProxyDouble(Use("XX"), "XX", &Interface::get_XX); }
double DMatrix::YY() const { return ProxyDouble(Use("YY"), "YY", &Interface::get_YY); }
double DMatrix::Principal() const {
    return ProxyDouble(Use("Principal"), "Principal", &Interface::get_Principal);
}

double HMatrix::XX() const { return ProxyDouble(Use("XX"), "XX", &Interface::get_XX); }
double HMatrix::YY() const { return ProxyDouble(Use("YY"), "YY", &Interface::get_YY); }
double HMatrix::XY() const { return ProxyDouble(Use("XY"), "XY", &Interface::get_XY); }
double HMatrix::YX() const { return ProxyDouble(Use("YX"), "YX", &Interface::get_YX); }
// Here the principal values come as a Point object, unlike DMatrix::Principal, which is a single
// number.
Point HMatrix::Principal() const {
    return ProxyChild<Point>(Use("Principal"), "Principal", &Interface::get_Principal);
}

double ComplexValue::Re() const { return ProxyDouble(Use("Re"), "Re", &Interface::get_Re); }
double ComplexValue::Im() const { return ProxyDouble(Use("Im"), "Im", &Interface::get_Im); }
double ComplexValue::Abs() const { return ProxyDouble(Use("Abs"), "Abs", &Interface::get_Abs); }
double ComplexValue::Arg() const { return ProxyDouble(Use("Arg"), "Arg", &Interface::get_Arg); }
double ComplexValue::RMS() const { return ProxyDouble(Use("RMS"), "RMS", &Interface::get_RMS); }
double ComplexValue::Amplitude() const {
    return ProxyDouble(Use("Amplitude"), "Amplitude", &Interface::get_Amplitude);
}

// The real and imaginary parts are objects of their own, so reading a coordinate takes two calls,
// such as `Re()` and then `X()`.
Point ComplexVector::Re() const { return ProxyChild<Point>(Use("Re"), "Re", &Interface::get_Re); }
Point ComplexVector::Im() const { return ProxyChild<Point>(Use("Im"), "Im", &Interface::get_Im); }
double ComplexVector::RMS() const { return ProxyDouble(Use("RMS"), "RMS", &Interface::get_RMS); }

std::int32_t Quantity::Kind() const { return ProxyLong(Use("Kind"), "Kind", &Interface::get_Kind); }
double Quantity::Abs() const { return ProxyDouble(Use("Abs"), "Abs", &Interface::get_Abs); }

// Two outcomes must be kept apart: a failed call goes to Check, while a call that succeeds but
// adds nothing returns false. Callers that need the segment have to look at the return value.
bool Contour::AddLineTo(const Point& point, double angle) {
    VARIANT_BOOL added = VARIANT_FALSE;
    Check("AddLineTo", Use("AddLineTo")->AddLineTo(point.Get(), angle, &added));
    return added != VARIANT_FALSE;
}
// The temporary BStr lives until the end of the full expression, so the string stays valid for the
// whole COM call.
bool Contour::AddLabelEdges(const std::string& label) {
    VARIANT_BOOL added = VARIANT_FALSE;
    Check("AddLabelEdges", Use("AddLabelEdges")->AddLabelEdges(BStr(label), &added));
    return added != VARIANT_FALSE;
}
bool Contour::AddLabelBlocks(const std::string& label) {
    VARIANT_BOOL added = VARIANT_FALSE;
    Check("AddLabelBlocks", Use("AddLabelBlocks")->AddLabelBlocks(BStr(label), &added));
    return added != VARIANT_FALSE;
}
void Contour::Delete(bool all) { Check("Delete", Use("Delete")->Delete(ProxyFlag(all))); }
bool Contour::Closed() const { return ProxyBool(Use("Closed"), "Closed", &Interface::get_Closed); }
double Contour::Length() const {
    return ProxyDouble(Use("Length"), "Length", &Interface::get_Length);
}
double Contour::Area() const { return ProxyDouble(Use("Area"), "Area", &Interface::get_Area); }

bool Window::Visible() const {
    return ProxyBool(Use("Visible"), "Visible", &Interface::get_Visible);
}
// Setters report errors under the property name, `Visible`, and not under the name of the C++
// method.
void Window::SetVisible(bool visible) {
    Check("Visible", Use("Visible")->put_Visible(ProxyFlag(visible)));
}
std::string Window::Caption() const {
    return ProxyText(Use("Caption"), "Caption", &Interface::get_Caption);
}
void Window::Close(bool save) {
    Check("Close", Use("Close")->Close(ProxyFlag(save), BStr("")));
    // The pointer is dropped after Check has accepted the close. If Check throws, the wrapper
    // still holds the window and the caller can try again.
    m_object = nullptr;
}

// Narrows a general Window to a field window. An empty Window does not raise this error, but a
// real window without the field-window interface does, so a wrong window kind shows up here and
// not at the first later call.
FieldWindow::FieldWindow(const Window& window) : Proxy(Query<Corvane::FieldWindow>(window.Get())) {
    if (window && !m_object) detail::Fail("FieldWindow", E_NOINTERFACE);
}
// Inside the class the name `Contour` means this method, so the type needs its namespace in the
// body. The same holds for the `Windows`, `Shapes`, `Labels`, `Model`, `DataDoc` and `Result`
// methods below.
Contour FieldWindow::Contour() const {
    return ProxyChild<Calvora::Contour>(Use("Contour"), "Contour", &Interface::get_Contour);
}

// The index travels in a Variant because the COM method takes one. If the call succeeds without an
// object, the result is an empty Window and no exception.
Window Windows::Item(std::int32_t index) const {
    return ProxyChild<Window>(Use("Item"), "Item", &Interface::Item, Variant(index));
}
std::int32_t Windows::Count() const {
    return ProxyLong(Use("Count"), "Count", &Interface::get_Count);
}

// The document members are written once for all the document interfaces. Names inherited from a
// base that depends on `I` are not found by plain lookup in a template, which is why `this->`
// stands before Use and m_object.
template <class I>
std::string DocumentOf<I>::Name() const {
    return ProxyText(this->Use("Name"), "Name", &I::get_Name);
}
template <class I>
std::string DocumentOf<I>::FullName() const {
    return ProxyText(this->Use("FullName"), "FullName", &I::get_FullName);
}
template <class I>
bool DocumentOf<I>::Saved() const {
    return ProxyBool(this->Use("Saved"), "Saved", &I::get_Saved);
}
template <class I>
void DocumentOf<I>::Save() {
    Check("Save", this->Use("Save")->Save());
}
template <class I>
void DocumentOf<I>::SaveAs(const std::string& path) {
    Check("SaveAs", this->Use("SaveAs")->SaveAs(BStr(path)));
}
template <class I>
void DocumentOf<I>::Close(bool saveChanges) {
    Check("Close", this->Use("Close")->Close(ProxyFlag(saveChanges), BStr("")));
    // Empties this wrapper alone; copies, or a Model or Problem made from the same Document, hold
    // their own pointers and do not learn of the close.
    this->m_object = nullptr;
}
template <class I>
Windows DocumentOf<I>::Windows() const {
    return ProxyChild<Calvora::Windows>(this->Use("Windows"), "Windows", &I::get_Windows);
}

// The template bodies are in this source file, so these lines produce the code other files link
// against. A further document interface needs its own line here, or its members stay undefined at
// link time.
template class DocumentOf<Corvane::IDocument>;
template class DocumentOf<Corvane::IProblem>;
template class DocumentOf<Corvane::IModel>;
template class DocumentOf<Corvane::IDataDoc>;
template class DocumentOf<Corvane::IResult>;

std::int32_t Shape::UserData() const {
    return ProxyLong(Use("UserData"), "UserData", &Interface::get_UserData);
}
void Shape::SetUserData(std::int32_t value) {
    Check("UserData", Use("UserData")->put_UserData(value));
}
std::string Shape::Label() const {
    return ProxyText(Use("Label"), "Label", &Interface::get_Label);
}
// Labels one shape, while ShapeRange::SetLabel further down makes a single call for the whole
// range.
void Shape::SetLabel(const std::string& label) {
    Check("Label", Use("Label")->put_Label(BStr(label)));
}

std::int32_t ShapeRange::Count() const {
    return ProxyLong(Use("Count"), "Count", &Interface::get_Count);
}
// Stricter than the other Item methods: a position without a shape throws here and does not return
// an empty wrapper. Callers can therefore use the result without testing it.
Shape ShapeRange::Item(std::int32_t index) const {
    Shape shape = ProxyChild<Shape>(Use("Item"), "Item", &Interface::get_Item, Variant(index));
    if (!shape) detail::FailEmpty("Item");
    return shape;
}
ShapeRange ShapeRange::Nearest(const Point& point) const {
    return ProxyChild<ShapeRange>(Use("Nearest"), "Nearest", &Interface::Nearest, point.Get());
}
// Both numbers go to the main program unchanged; the selection itself is made there.
ShapeRange ShapeRange::Flagged(std::int32_t value, std::int32_t mask) const {
    return ProxyChild<ShapeRange>(Use("Flagged"), "Flagged", &Interface::Flagged, value, mask);
}
ShapeRange ShapeRange::Left() const {
    return ProxyChild<ShapeRange>(Use("Left"), "Left", &Interface::get_Left);
}
ShapeRange ShapeRange::Right() const {
    return ProxyChild<ShapeRange>(Use("Right"), "Right", &Interface::get_Right);
}
ShapeRange ShapeRange::Vertices() const {
    return ProxyChild<ShapeRange>(Use("Vertices"), "Vertices", &Interface::get_Vertices);
}
ShapeRange ShapeRange::Edges() const {
    return ProxyChild<ShapeRange>(Use("Edges"), "Edges", &Interface::get_Edges);
}
ShapeRange ShapeRange::Blocks() const {
    return ProxyChild<ShapeRange>(Use("Blocks"), "Blocks", &Interface::get_Blocks);
}
// The answer is a state code and not a yes or no, so it must be compared with a named constant and
// not tested as a bool.
std::int32_t ShapeRange::Meshed() const {
    return ProxyLong(Use("Meshed"), "Meshed", &Interface::get_Meshed);
}
void ShapeRange::SetLabel(const std::string& label) {
    Check("Label", Use("Label")->put_Label(BStr(label)));
}
// One call sets the spacing for the range, with no loop over its shapes on this side.
void ShapeRange::SetSpacing(double spacing) {
    Check("Spacing", Use("Spacing")->put_Spacing(spacing));
}
void ShapeRange::Delete() { Check("Delete", Use("Delete")->Delete()); }

std::int32_t Shapes::Count() const {
    return ProxyLong(Use("Count"), "Count", &Interface::get_Count);
}
ShapeRange Shapes::Vertices() const {
    return ProxyChild<ShapeRange>(Use("Vertices"), "Vertices", &Interface::get_Vertices);
}
ShapeRange Shapes::Edges() const {
    return ProxyChild<ShapeRange>(Use("Edges"), "Edges", &Interface::get_Edges);
}
ShapeRange Shapes::Blocks() const {
    return ProxyChild<ShapeRange>(Use("Blocks"), "Blocks", &Interface::get_Blocks);
}
// ProxyChild appends the out pointer after the radius, so the arguments here must stand in the
// order of the COM method.
ShapeRange Shapes::InCircle(const Point& center, double radius) const {
    return ProxyChild<ShapeRange>(Use("InCircle"), "InCircle", &Interface::InCircle, center.Get(),
                                  radius);
}
ShapeRange Shapes::InRectangle(const Point& corner1, const Point& corner2) const {
    return ProxyChild<ShapeRange>(Use("InRectangle"), "InRectangle", &Interface::InRectangle,
                                  corner1.Get(), corner2.Get());
}
ShapeRange Shapes::Nearest(const Point& point) const {
    return ProxyChild<ShapeRange>(Use("Nearest"), "Nearest", &Interface::Nearest, point.Get());
}
// The generated `GetResult` compares this with `cvAllMeshed` to decide whether its meshing stage
// has succeeded.
std::int32_t Shapes::Meshed() const {
    return ProxyLong(Use("Meshed"), "Meshed", &Interface::get_Meshed);
}
// Both flags of the COM call are fixed to false and are not offered to callers; the same goes for
// the flag of RemoveMesh.
void Shapes::BuildMesh() {
    Check("BuildMesh", Use("BuildMesh")->BuildMesh(VARIANT_FALSE, VARIANT_FALSE));
}
void Shapes::RemoveMesh() { Check("RemoveMesh", Use("RemoveMesh")->RemoveMesh(VARIANT_FALSE)); }
void Shapes::Delete() { Check("Delete", Use("Delete")->Delete()); }
void Shapes::AddVertexXY(double x, double y) {
    // The COM method returns the new vertex with a reference for the caller. This wrapper does not
    // pass the vertex on, so it must release that reference itself or the object would leak. The
    // null test covers a call that succeeds without returning one.
    Corvane::Vertex* vertex = nullptr;
    Check("AddVertexXY", Use("AddVertexXY")->AddVertexXY(x, y, &vertex));
    if (vertex != nullptr) vertex->Release();
}
ShapeRange Shapes::AddEdge(const Point& start, const Point& end, double angle) {
    return ProxyChild<ShapeRange>(Use("AddEdge"), "AddEdge", &Interface::AddEdge, start.Get(),
                                  end.Get(), angle);
}

// Lets a Document, for example one returned by Documents::Open, be used as a Model. An empty
// Document does not raise the error, but a document of another kind does. The Model then holds its
// own pointer beside the Document's.
Model::Model(const Document& document) : DocumentOf(Query<Corvane::IModel>(document.Get())) {
    if (document && !m_object) detail::Fail("Model", E_NOINTERFACE);
}
Shapes Model::Shapes() const {
    return ProxyChild<Calvora::Shapes>(Use("Shapes"), "Shapes", &Interface::get_Shapes);
}

// Emptiness and clearing work the same way for the label content kinds, so they are written once
// over the interface type.
template <class I>
bool LabelContentOf<I>::Empty() const {
    return ProxyBool(this->Use("Empty"), "Empty", &I::get_Empty);
}
template <class I>
void LabelContentOf<I>::Clear() {
    Check("Clear", this->Use("Clear")->Clear());
}
// As with DocumentOf, these lines make the shared members available to other source files; a new
// kind of label content needs a line of its own.
template class LabelContentOf<Corvane::LabelBlockES>;
template class LabelContentOf<Corvane::LabelBlockMS>;
template class LabelContentOf<Corvane::LabelBlockHT>;
template class LabelContentOf<Corvane::LabelBlockCF>;
template class LabelContentOf<Corvane::LabelBlockSA>;
template class LabelContentOf<Corvane::LabelBlockHE>;
template class LabelContentOf<Corvane::LabelBlockEC>;

namespace {

// A property with a leading "absolute" flag (permittivity, permeability).
template <class I, class F>
double ProxyScaled(I* object, const char* member, F get, bool absolute) {
    // ProxyDouble cannot serve here because the COM getter takes the flag before the out pointer.
    double v = 0;
    Check(member, (object->*get)(ProxyFlag(absolute), &v));
    return v;
}

}  // namespace

double LabelBlockES::PermittivityX(bool absolute) const {
    return ProxyScaled(Use("PermittivityX"), "PermittivityX", &Interface::get_PermittivityX,
                       absolute);
}
// The argument order turns round: this method takes the value first, the COM setter takes the flag
// first. Both are arithmetic types that convert into each other, so the compiler may accept a
// swapped pair without an error.
void LabelBlockES::SetPermittivityX(double value, bool absolute) {
    Check("PermittivityX", Use("PermittivityX")->put_PermittivityX(ProxyFlag(absolute), value));
}
double LabelBlockES::PermittivityY(bool absolute) const {
    return ProxyScaled(Use("PermittivityY"), "PermittivityY", &Interface::get_PermittivityY,
                       absolute);
}
void LabelBlockES::SetPermittivityY(double value, bool absolute) {
    Check("PermittivityY", Use("PermittivityY")->put_PermittivityY(ProxyFlag(absolute), value));
}
// Two independent calls with the same value. If the second one throws, X already has the new value
// while Y keeps the old one.
void LabelBlockES::SetPermittivity(double value, bool absolute) {
    SetPermittivityX(value, absolute);
    SetPermittivityY(value, absolute);
}
double LabelBlockES::LoadingValue() const {
    return ProxyDouble(Use("LoadingValue"), "LoadingValue", &Interface::get_LoadingValue);
}
void LabelBlockES::SetLoadingValue(double value) {
    Check("LoadingValue", Use("LoadingValue")->put_LoadingValue(value));
}

double LabelBlockMS::PermeabilityX(bool absolute) const {
    return ProxyScaled(Use("PermeabilityX"), "PermeabilityX", &Interface::get_PermeabilityX,
                       absolute);
}
// The value must be given on the same scale as the flag says, because the number is passed on
// without conversion; reading it back needs the same flag to be comparable.
void LabelBlockMS::SetPermeabilityX(double value, bool absolute) {
    Check("PermeabilityX", Use("PermeabilityX")->put_PermeabilityX(ProxyFlag(absolute), value));
}
double LabelBlockMS::PermeabilityY(bool absolute) const {
    return ProxyScaled(Use("PermeabilityY"), "PermeabilityY", &Interface::get_PermeabilityY,
                       absolute);
}
void LabelBlockMS::SetPermeabilityY(double value, bool absolute) {
    Check("PermeabilityY", Use("PermeabilityY")->put_PermeabilityY(ProxyFlag(absolute), value));
}
double LabelBlockMS::LoadingValue() const {
    return ProxyDouble(Use("LoadingValue"), "LoadingValue", &Interface::get_LoadingValue);
}
void LabelBlockMS::SetLoadingValue(double value) {
    Check("LoadingValue", Use("LoadingValue")->put_LoadingValue(value));
}
// A single number, while LabelBlockHT keeps separate conductivities for X and Y.
double LabelBlockMS::Conductivity() const {
    return ProxyDouble(Use("Conductivity"), "Conductivity", &Interface::get_Conductivity);
}
void LabelBlockMS::SetConductivity(double value) {
    Check("Conductivity", Use("Conductivity")->put_Conductivity(value));
}

double LabelBlockHT::ConductivityX() const {
    return ProxyDouble(Use("ConductivityX"), "ConductivityX", &Interface::get_ConductivityX);
}
void LabelBlockHT::SetConductivityX(double value) {
    Check("ConductivityX", Use("ConductivityX")->put_ConductivityX(value));
}
double LabelBlockHT::ConductivityY() const {
    return ProxyDouble(Use("ConductivityY"), "ConductivityY", &Interface::get_ConductivityY);
}
// Sets one direction alone. A material that is the same in both directions needs SetConductivityX
// as well, since the combined setter exists here for LabelBlockES and not for this class.
void LabelBlockHT::SetConductivityY(double value) {
    Check("ConductivityY", Use("ConductivityY")->put_ConductivityY(value));
}
double LabelBlockHT::HeatSourceValue() const {
    return ProxyDouble(Use("HeatSourceValue"), "HeatSourceValue", &Interface::get_HeatSourceValue);
}
void LabelBlockHT::SetHeatSourceValue(double value) {
    Check("HeatSourceValue", Use("HeatSourceValue")->put_HeatSourceValue(value));
}

double LabelBlockCF::ResistivityX() const {
    return ProxyDouble(Use("ResistivityX"), "ResistivityX", &Interface::get_ResistivityX);
}
// Resistivity has no absolute flag, so the plain double helper is enough for reading and the value
// is the sole argument for writing.
void LabelBlockCF::SetResistivityX(double value) {
    Check("ResistivityX", Use("ResistivityX")->put_ResistivityX(value));
}
double LabelBlockCF::ResistivityY() const {
    return ProxyDouble(Use("ResistivityY"), "ResistivityY", &Interface::get_ResistivityY);
}
void LabelBlockCF::SetResistivityY(double value) {
    Check("ResistivityY", Use("ResistivityY")->put_ResistivityY(value));
}

double LabelBlockSA::YoungModulus() const {
    return ProxyDouble(Use("YoungModulus"), "YoungModulus", &Interface::get_YoungModulus);
}
void LabelBlockSA::SetYoungModulus(double value) {
    Check("YoungModulus", Use("YoungModulus")->put_YoungModulus(value));
}
double LabelBlockSA::PoissonRatio() const {
    return ProxyDouble(Use("PoissonRatio"), "PoissonRatio", &Interface::get_PoissonRatio);
}
// The number is passed on without a range check; a value the main program refuses comes back as a
// failing HRESULT through Check.
void LabelBlockSA::SetPoissonRatio(double value) {
    Check("PoissonRatio", Use("PoissonRatio")->put_PoissonRatio(value));
}

// Mirrors the permeability members of LabelBlockMS but goes through a different COM interface, so
// a change to one class has to be repeated in the other.
double LabelBlockHE::PermeabilityX(bool absolute) const {
    return ProxyScaled(Use("PermeabilityX"), "PermeabilityX", &Interface::get_PermeabilityX,
                       absolute);
}
void LabelBlockHE::SetPermeabilityX(double value, bool absolute) {
    Check("PermeabilityX", Use("PermeabilityX")->put_PermeabilityX(ProxyFlag(absolute), value));
}
double LabelBlockHE::PermeabilityY(bool absolute) const {
    return ProxyScaled(Use("PermeabilityY"), "PermeabilityY", &Interface::get_PermeabilityY,
                       absolute);
}
void LabelBlockHE::SetPermeabilityY(double value, bool absolute) {
    Check("PermeabilityY", Use("PermeabilityY")->put_PermeabilityY(ProxyFlag(absolute), value));
}

std::string Label::Name() const { return ProxyText(Use("Name"), "Name", &Interface::get_Name); }
// Returned as a general Object because the kind of content is not known from the Label's own type;
// the caller has to turn it into the block type it expects.
Object Label::Content() const {
    return ProxyChild<Object>(Use("Content"), "Content", &Interface::get_Content);
}
// Takes a plain IDispatch pointer, so content of different kinds can pass through this one method.
void Label::SetContentObject(IDispatch* content) {
    Check("Content", Use("Content")->put_Content(content));
}

// The two overloads call the same COM getter; a text variant selects by name, an integer variant
// by position.
Label Labels::Item(const std::string& name) const {
    return ProxyChild<Label>(Use("Item"), "Item", &Interface::get_Item, Variant(name.c_str()));
}
Label Labels::Item(std::int32_t index) const {
    return ProxyChild<Label>(Use("Item"), "Item", &Interface::get_Item, Variant(index));
}
std::int32_t Labels::Count() const {
    return ProxyLong(Use("Count"), "Count", &Interface::get_Count);
}
Label Labels::Add() { return ProxyChild<Label>(Use("Add"), "Add", &Interface::Add); }

// Labels are fetched per kind, so one data document gives a separate collection for each value of
// `kind`.
Labels DataDoc::Labels(std::int32_t kind) const {
    return ProxyChild<Calvora::Labels>(Use("Labels"), "Labels", &Interface::get_Labels, kind);
}

// The out pointer is a FieldPoint while the wrapper holds an IDispatch, so ProxyChild does not fit
// and the steps are written out. The general type is deliberate in effect: the generated
// `Calculations` assigns the result to `FieldPointES`, `FieldPointHE` or another type according to
// the problem kind.
Object Result::GetLocalValues(const Point& point) const {
    Corvane::FieldPoint* raw = nullptr;
    Check("GetLocalValues", Use("GetLocalValues")->GetLocalValues(point.Get(), &raw));
    return Object(ComPtr<IDispatch>::Adopt(raw));
}
// The integral comes back as an object and not as a number; its value is read from the Quantity in
// a further call.
Quantity Result::GetIntegral(std::int32_t quantity, const Contour& contour) const {
    return ProxyChild<Quantity>(Use("GetIntegral"), "GetIntegral", &Interface::GetIntegral,
                                quantity, contour.Get());
}
FieldWindow Result::GetFieldWindow(std::int32_t index) const {
    return ProxyChild<FieldWindow>(Use("GetFieldWindow"), "GetFieldWindow",
                                   &Interface::GetFieldWindow, index);
}

// Narrows a Document to a Problem under the same rules as the Model constructor: an empty Document
// raises no error here, a document without the problem interface does.
Problem::Problem(const Document& document) : DocumentOf(Query<Corvane::IProblem>(document.Get())) {
    if (document && !m_object) detail::Fail("Problem", E_NOINTERFACE);
}
std::int32_t Problem::ProblemType() const {
    return ProxyLong(Use("ProblemType"), "ProblemType", &Interface::get_ProblemType);
}
void Problem::SetProblemType(std::int32_t kind) {
    Check("ProblemType", Use("ProblemType")->put_ProblemType(kind));
}
// The parameter is called `problemClass` because `class` is a C++ keyword; the error text uses the
// COM name `Class`.
void Problem::SetClass(std::int32_t problemClass) {
    Check("Class", Use("Class")->put_Class(problemClass));
}
void Problem::SetCoordinates(std::int32_t coordinates) {
    Check("Coordinates", Use("Coordinates")->put_Coordinates(coordinates));
}
void Problem::SetLengthUnits(std::int32_t units) {
    Check("LengthUnits", Use("LengthUnits")->put_LengthUnits(units));
}
// An indexed property: the kind precedes the out string, so ProxyText, which passes the string
// alone, cannot be used.
std::string Problem::ReferencedFile(std::int32_t kind) const {
    BStr v;
    Check("ReferencedFile", Use("ReferencedFile")->get_ReferencedFile(kind, v.Receive()));
    return v.ToUtf8();
}
void Problem::SetReferencedFile(std::int32_t kind, const std::string& path) {
    Check("ReferencedFile", Use("ReferencedFile")->put_ReferencedFile(kind, BStr(path)));
}
Model Problem::Model() const {
    return ProxyChild<Calvora::Model>(Use("Model"), "Model", &Interface::get_Model);
}
void Problem::LoadModel() { Check("LoadModel", Use("LoadModel")->LoadModel()); }
DataDoc Problem::DataDoc() const {
    return ProxyChild<Calvora::DataDoc>(Use("DataDoc"), "DataDoc", &Interface::get_DataDoc);
}
// The returned state object is released at once, as the wrapper offers no access to it. A return
// without an exception means that the call was accepted; whether a solution exists is asked
// through Solved(), as the generated `GetResult` does.
void Problem::SolveProblem() {
    Corvane::SolvingState* state = nullptr;
    Check("SolveProblem", Use("SolveProblem")->SolveProblem(VARIANT_FALSE, &state));
    if (state != nullptr) state->Release();
}
bool Problem::Solved() const { return ProxyBool(Use("Solved"), "Solved", &Interface::get_Solved); }
// The generated code calls this before it reads Result() for the output values.
void Problem::AnalyzeResults() { Check("AnalyzeResults", Use("AnalyzeResults")->AnalyzeResults()); }
Result Problem::Result() const {
    return ProxyChild<Calvora::Result>(Use("Result"), "Result", &Interface::get_Result);
}

// Returns a general Document; constructing a Problem or Model from it gives access to the specific
// members.
Document Documents::Item(const std::string& name) const {
    return ProxyChild<Document>(Use("Item"), "Item", &Interface::Item, Variant(name.c_str()));
}
Document Documents::Item(std::int32_t index) const {
    return ProxyChild<Document>(Use("Item"), "Item", &Interface::Item, Variant(index));
}
std::int32_t Documents::Count() const {
    return ProxyLong(Use("Count"), "Count", &Interface::get_Count);
}
Document Documents::Add() { return ProxyChild<Document>(Use("Add"), "Add", &Interface::Add); }
// The temporary BStr outlives the call because it is destroyed at the end of the full expression,
// so the raw string passed on remains valid meanwhile.
Document Documents::Open(const std::string& path) {
    return ProxyChild<Document>(Use("Open"), "Open", &Interface::Open, BStr(path).Get());
}

Application Application::Create() {
    // Objects of Calvex's process answer the model's interfaces through
    // typed proxies over their late-bound connection.
    Corvane::InstallTypedProxies();
    ComPtr<IDispatch> object;
    std::string error;
    const HRESULT hr =
        ComClient::CreateObject(Corvane::kApplicationProgId, object.Receive(), &error);
    // The activation error text is preferred because it can say more than a code; if it is empty,
    // the HRESULT's name is used instead.
    if (FAILED(hr) || !object)
        throw std::runtime_error(error.empty() ? "Calvora.Application: " + HResultName(hr) : error);
    // The object arrives as a plain IDispatch, so its typed interface is requested before the
    // wrapper is built. A server without that interface is rejected here and not at the first
    // member call.
    auto typed = Query<Corvane::IApplication>(object.Get());
    if (!typed) throw std::runtime_error("Calvora.Application does not offer its interface.");
    // Moving the pointer hands over the reference already held.
    return Application(std::move(typed));
}
std::string Application::Name() const {
    return ProxyText(Use("Name"), "Name", &Interface::get_Name);
}
std::string Application::Version() const {
    return ProxyText(Use("Version"), "Version", &Interface::get_Version);
}
Documents Application::Problems() const {
    return ProxyChild<Documents>(Use("Problems"), "Problems", &Interface::get_Problems);
}
Documents Application::Models() const {
    return ProxyChild<Documents>(Use("Models"), "Models", &Interface::get_Models);
}
// Needs a problem kind, unlike Problems and Models, because the data documents are kept in a
// collection per kind.
Documents Application::DataDocs(std::int32_t problemKind) const {
    return ProxyChild<Documents>(Use("DataDocs"), "DataDocs", &Interface::get_DataDocs,
                                 problemKind);
}
// Points are created by the main program, as methods such as Contour::AddLineTo take a Point
// object and not two coordinates. The generated text uses it this way:
// `Cnt.AddLineTo(CV.PointXY(2, 1), 180)`.
Point Application::PointXY(double x, double y) const {
    return ProxyChild<Point>(Use("PointXY"), "PointXY", &Interface::PointXY, x, y);
}
Window Application::MainWindow() const {
    return ProxyChild<Window>(Use("MainWindow"), "MainWindow", &Interface::get_MainWindow);
}

}  // namespace Calvora
