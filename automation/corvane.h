#pragma once
// Corvane: the interfaces of the object model that clients of Calvex use,
// as far as this build offers them.
//
// Every interface is dual: its members follow the seven entries of
// IUnknown and IDispatch in exactly the order below (member n is entry
// n + 6 of the table of functions), because clients that call through the
// table rely on it; a member without a function still keeps its place and
// answers E_NOTIMPL. Late-bound clients reach the same members by name
// through IDispatch (DISPIDs are the member numbers).
//
// Results: S_OK; S_FALSE with a null out value when the thing asked for
// does not exist; E_POINTER for a null out pointer; E_NOTIMPL; failures
// with a text set the thread's error information.
//
// Booleans passed in count as true for any value other than 0.

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace Corvane {

// {C0E82Bxx-2FCB-11D3-BEC8-0080AD0EBF00}: the form of every id of the model.
constexpr GUID CorvaneId(std::uint32_t xx) {
    return GUID{0xC0E82B00u | (xx & 0xFFu),
                0x2FCB,
                0x11D3,
                {0xBE, 0xC8, 0x00, 0x80, 0xAD, 0x0E, 0xBF, 0x00}};
}

// The type library `Calvora`, version 5.4.
inline constexpr GUID LIBID_Calvora = CorvaneId(0x4F);
// The ProgID of the running application.
inline constexpr const char* kApplicationProgId = "Calvora.Application";

struct IApplication;
struct Window;
struct Windows;
struct Documents;
struct Point;
struct Rectangle;
struct Constants;

struct Point : IDispatch {
    static constexpr IID kIid = CorvaneId(0x5F);
    virtual HRESULT get_X(double* value) = 0;
    virtual HRESULT put_X(double value) = 0;
    virtual HRESULT get_Y(double* value) = 0;
    virtual HRESULT put_Y(double value) = 0;
    virtual HRESULT get_R(double* value) = 0;
    virtual HRESULT put_R(double value) = 0;
    // Radians, -pi to pi.
    virtual HRESULT get_Angle(double* value) = 0;
    virtual HRESULT put_Angle(double value) = 0;

  protected:
    ~Point() = default;
};

// An axis-parallel rectangle of four floats. Its sides are named for a
// y-up picture (Top is the larger y); a window's client rectangle is
// carried with Left, Top, Right, Bottom as the screen's left, top, right
// and bottom.
struct Rectangle : IDispatch {
    static constexpr IID kIid = CorvaneId(0x96);
    virtual HRESULT get_Application(IApplication** value) = 0;
    virtual HRESULT get_Left(double* value) = 0;
    virtual HRESULT put_Left(double value) = 0;
    virtual HRESULT get_Top(double* value) = 0;
    virtual HRESULT put_Top(double value) = 0;
    virtual HRESULT get_Right(double* value) = 0;
    virtual HRESULT put_Right(double value) = 0;
    virtual HRESULT get_Bottom(double* value) = 0;
    virtual HRESULT put_Bottom(double value) = 0;
    virtual HRESULT get_BottomRight(Point** value) = 0;
    virtual HRESULT put_BottomRight(Point* value) = 0;
    virtual HRESULT get_TopLeft(Point** value) = 0;
    virtual HRESULT put_TopLeft(Point* value) = 0;
    virtual HRESULT get_CenterPoint(Point** value) = 0;
    virtual HRESULT get_Height(double* value) = 0;
    virtual HRESULT get_Width(double* value) = 0;
    virtual HRESULT get_Size(Point** value) = 0;
    virtual HRESULT get_IsEmpty(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_IsNull(VARIANT_BOOL* value) = 0;
    virtual HRESULT Deflate(double left, double top, double right, double bottom) = 0;
    virtual HRESULT Inflate(double left, double top, double right, double bottom) = 0;
    virtual HRESULT Normalize() = 0;
    virtual HRESULT SetEmpty() = 0;
    virtual HRESULT PtInRect(Point* point, VARIANT_BOOL* result) = 0;
    virtual HRESULT Contains(Rectangle* other, VARIANT_BOOL* result) = 0;
    virtual HRESULT SetRect(double left, double top, double right, double bottom) = 0;
    virtual HRESULT Intersect(Rectangle* a, Rectangle* b, VARIANT_BOOL* result) = 0;
    virtual HRESULT Union(Rectangle* a, Rectangle* b, VARIANT_BOOL* result) = 0;

  protected:
    ~Rectangle() = default;
};

// The snapping grid of a model (made by the model object, which this build
// does not offer yet).
struct Grid : IDispatch {
    static constexpr IID kIid = CorvaneId(0x60);
    virtual HRESULT get_Application(IApplication** value) = 0;
    virtual HRESULT get_Origin(Point** value) = 0;
    virtual HRESULT put_Origin(Point* value) = 0;
    virtual HRESULT get_Step(Point** value) = 0;
    virtual HRESULT put_Step(Point* value) = 0;
    virtual HRESULT Snap(Point* point, Point** result) = 0;

  protected:
    ~Grid() = default;
};

struct Constants : IDispatch {
    static constexpr IID kIid = CorvaneId(0x97);
    virtual HRESULT get_Pi(double* value) = 0;
    virtual HRESULT get_Mu0(double* value) = 0;
    virtual HRESULT get_Epsilon0(double* value) = 0;
    virtual HRESULT get_StefanBoltzmann(double* value) = 0;
    virtual HRESULT get_SpeedOfLight(double* value) = 0;
    virtual HRESULT get_ElectronMass(double* value) = 0;
    virtual HRESULT get_ElectronCharge(double* value) = 0;

  protected:
    ~Constants() = default;
};

// Window kinds (Window::get_WindowKind).
inline constexpr std::int32_t kWindowModel = 1;
inline constexpr std::int32_t kWindowField = 3;
inline constexpr std::int32_t kWindowXYPlot = 4;
inline constexpr std::int32_t kWindowTable = 5;
inline constexpr std::int32_t kWindowOtherDocument = 6;
inline constexpr std::int32_t kWindowTimePlot = 7;
inline constexpr std::int32_t kWindowTimeTable = 8;
inline constexpr std::int32_t kWindowMain = 9;

// A frame window: the main window or a document window. Lengths are
// pixels; Left and Top are relative to the parent's client area (the
// screen for the main window); ClientRect is in screen coordinates.
struct Window : IDispatch {
    static constexpr IID kIid = CorvaneId(0x52);
    virtual HRESULT get_Height(std::int32_t* value) = 0;          // 1
    virtual HRESULT put_Height(std::int32_t value) = 0;           // 2
    virtual HRESULT get_Width(std::int32_t* value) = 0;           // 3
    virtual HRESULT put_Width(std::int32_t value) = 0;            // 4
    virtual HRESULT get_Left(std::int32_t* value) = 0;            // 5
    virtual HRESULT put_Left(std::int32_t value) = 0;             // 6
    virtual HRESULT get_Top(std::int32_t* value) = 0;             // 7
    virtual HRESULT put_Top(std::int32_t value) = 0;              // 8
    virtual HRESULT get_Visible(VARIANT_BOOL* value) = 0;         // 9
    virtual HRESULT put_Visible(VARIANT_BOOL value) = 0;          // 10
    virtual HRESULT get_WindowState(std::int32_t* value) = 0;     // 11
    virtual HRESULT put_WindowState(std::int32_t value) = 0;      // 12
    virtual HRESULT get_Application(IApplication** value) = 0;    // 13
    virtual HRESULT get_Caption(BSTR* value) = 0;                 // 14
    virtual HRESULT put_Caption(BSTR value) = 0;                  // 15
    virtual HRESULT Close(VARIANT_BOOL save, BSTR fileName) = 0;  // 16
    virtual HRESULT PrintOut() = 0;                               // 17
    virtual HRESULT PrintPreview() = 0;                           // 18
    virtual HRESULT CopyPicture() = 0;                            // 19
    virtual HRESULT get_WindowKind(std::int32_t* value) = 0;      // 20
    virtual HRESULT get_Document(IDispatch** value) = 0;          // 21
    virtual HRESULT get_ClientRect(Rectangle** value) = 0;        // 22
    virtual HRESULT put_ClientRect(Rectangle* value) = 0;         // 23
    virtual HRESULT Reserved24(VARIANT a) = 0;                    // 24-35 alternate
    virtual HRESULT Reserved25(VARIANT a, VARIANT b, VARIANT c, VARIANT d) = 0;
    virtual HRESULT Reserved26(VARIANT a) = 0;
    virtual HRESULT Reserved27(VARIANT a, VARIANT b, VARIANT c, VARIANT d) = 0;
    virtual HRESULT Reserved28(VARIANT a) = 0;
    virtual HRESULT Reserved29(VARIANT a, VARIANT b, VARIANT c, VARIANT d) = 0;
    virtual HRESULT Reserved30(VARIANT a) = 0;
    virtual HRESULT Reserved31(VARIANT a, VARIANT b, VARIANT c, VARIANT d) = 0;
    virtual HRESULT Reserved32(VARIANT a) = 0;
    virtual HRESULT Reserved33(VARIANT a, VARIANT b, VARIANT c, VARIANT d) = 0;
    virtual HRESULT Reserved34(VARIANT a) = 0;
    virtual HRESULT Reserved35(VARIANT a, VARIANT b, VARIANT c, VARIANT d) = 0;
    virtual HRESULT ExportPicture(std::int32_t width, std::int32_t height,
                                  std::int32_t depth) = 0;  // 36
    virtual HRESULT Reserved37(VARIANT a) = 0;              // 37-42
    virtual HRESULT Reserved38(VARIANT a) = 0;
    virtual HRESULT Reserved39(VARIANT a) = 0;
    virtual HRESULT Reserved40(VARIANT a) = 0;
    virtual HRESULT Reserved41(VARIANT a) = 0;
    virtual HRESULT Reserved42(VARIANT a) = 0;

  protected:
    ~Window() = default;
};

// A model window: a Window (kind 1) whose model view zooms, shows and
// hides its display options and reports the mouse positions it tracked.
// View options by index: 0 the mesh, 1 the meshed pieces' boundaries, 2
// the mesh nodes along edges, 3 the spacing circles; an index outside 0-3
// fails with error 0x80040000 + 10013. The members answer S_FALSE when
// the window's active view is no model view (a tracking member: no
// drawing view). `useB` chooses the tracked points snapped to the second
// grid; `found` is VARIANT_TRUE when a point was handed out. The three
// tracking members return several values and are early-bound only.
struct ModelWindow : Window {
    static constexpr IID kIid = CorvaneId(0x61);
    // No point: the whole model; one (either): zoom in by 2 around it;
    // two: their rectangle.
    virtual HRESULT ZoomToPoints(Point* first, Point* second) = 0;                // 43
    virtual HRESULT get_ViewOption(std::int32_t index, VARIANT_BOOL* value) = 0;  // 44
    virtual HRESULT put_ViewOption(std::int32_t index, VARIANT_BOOL value) = 0;   // 45
    virtual HRESULT GetMousePosition(VARIANT_BOOL useB, Point** point, std::int32_t* flags,
                                     VARIANT_BOOL* found) = 0;  // 46
    virtual HRESULT GetLastRect(VARIANT_BOOL useB, Point** corner1, Point** corner2,
                                std::int32_t* flags, VARIANT_BOOL* found) = 0;  // 47
    virtual HRESULT GetLastClick(VARIANT_BOOL useB, Point** point, std::int32_t* flags,
                                 VARIANT_BOOL* found) = 0;  // 48

  protected:
    ~ModelWindow() = default;
};

// The members every collection begins with.
struct Windows : IDispatch {
    static constexpr IID kIid = CorvaneId(0x53);
    virtual HRESULT get__NewEnum(IUnknown** value) = 0;
    virtual HRESULT Item(VARIANT index, Window** value) = 0;
    virtual HRESULT get_Count(std::int32_t* value) = 0;
    virtual HRESULT get_Application(IApplication** value) = 0;
    // 0 cascade, 1 tile horizontally, 2 tile vertically, 3 arrange icons.
    virtual HRESULT Arrange(std::int32_t arrangement) = 0;

  protected:
    ~Windows() = default;
};

// Document kinds of the documents collections.
inline constexpr std::int32_t kDocProblems = 0;
inline constexpr std::int32_t kDocModels = 1;
inline constexpr std::int32_t kDocOther = 10;
inline constexpr std::int32_t kDocCircuits = 11;

struct Documents : IDispatch {
    static constexpr IID kIid = CorvaneId(0x55);
    virtual HRESULT get__NewEnum(IUnknown** value) = 0;
    virtual HRESULT Item(VARIANT index, IDispatch** value) = 0;
    virtual HRESULT get_Count(std::int32_t* value) = 0;
    virtual HRESULT get_Application(IApplication** value) = 0;
    virtual HRESULT Add(IDispatch** value) = 0;
    virtual HRESULT Open(BSTR path, IDispatch** value) = 0;
    virtual HRESULT Close() = 0;

  protected:
    ~Documents() = default;
};

struct IApplication : IDispatch {
    static constexpr IID kIid = CorvaneId(0x51);
    virtual HRESULT get_Application(IApplication** value) = 0;                      // 1
    virtual HRESULT get_Name(BSTR* value) = 0;                                      // 2
    virtual HRESULT get_Parent(IApplication** value) = 0;                           // 3
    virtual HRESULT Quit() = 0;                                                     // 4
    virtual HRESULT get_UserControl(VARIANT_BOOL* value) = 0;                       // 5
    virtual HRESULT put_UserControl(VARIANT_BOOL value) = 0;                        // 6
    virtual HRESULT get_Path(BSTR* value) = 0;                                      // 7
    virtual HRESULT get_MainWindow(Window** value) = 0;                             // 8
    virtual HRESULT get_Windows(Windows** value) = 0;                               // 9
    virtual HRESULT get_CurrentDirectory(BSTR* value) = 0;                          // 10
    virtual HRESULT put_CurrentDirectory(BSTR value) = 0;                           // 11
    virtual HRESULT get_Problems(Documents** value) = 0;                            // 12
    virtual HRESULT get_Models(Documents** value) = 0;                              // 13
    virtual HRESULT get_DataDocs(std::int32_t problemKind, Documents** value) = 0;  // 14
    // The current problem's IProblem object.
    virtual HRESULT get_ActiveProblem(IDispatch** value) = 0;            // 15
    virtual HRESULT get_ActiveWindow(Window** value) = 0;                // 16
    virtual HRESULT PointXY(double x, double y, Point** value) = 0;      // 17
    virtual HRESULT PointRA(double r, double angle, Point** value) = 0;  // 18
    virtual HRESULT get_Version(BSTR* value) = 0;                        // 19
    virtual HRESULT get_Reserved20(std::int32_t* value) = 0;             // 20
    virtual HRESULT get_Circuits(Documents** value) = 0;                 // 21
    virtual HRESULT Rect(double left, double top, double right, double bottom,
                         Rectangle** value) = 0;           // 22
    virtual HRESULT EmptyRect(Rectangle** value) = 0;      // 23
    virtual HRESULT get_Constants(Constants** value) = 0;  // 24

  protected:
    ~IApplication() = default;
};

}  // namespace Corvane
