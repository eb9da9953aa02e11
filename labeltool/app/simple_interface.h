#pragma once
// TGD.SimpleInterface: what TGD serves to other programs. A client opens an
// optimisation, runs a series of evaluations (set the variables, solve, read
// the values) or sends lines of the optimisation's line language through
// Command. The object works on the optimisation the program holds; other
// analysis kinds are refused.
//
// A client's call never waits for the user: every error goes back as the
// call's error (DISP_E_EXCEPTION with the text, source
// "TGD.SimpleInterface.1"), and the errors that end a series end it. A call
// that arrives while another one solves is refused as busy.

#include <cstdint>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

class CTGDDoc;
struct IClassFactory;

inline constexpr CLSID CLSID_TGDSimpleInterface{
    0x9DE19F70, 0x03FD, 0x4615, {0x97, 0xA0, 0xA4, 0x0E, 0x72, 0x73, 0xBC, 0x96}};
inline constexpr GUID kTgdAppId{
    0xE8ECCE99, 0x67F1, 0x41CC, {0x9C, 0xFD, 0x1A, 0x9A, 0xF8, 0x4C, 0x70, 0x00}};
inline constexpr GUID kTgdTypeLibId{
    0xCCC0B687, 0xC4E4, 0x42FB, {0x93, 0xB1, 0xBE, 0x60, 0x5A, 0xF2, 0x39, 0xE7}};

struct ITGDSimpleInterface : IDispatch {
    static constexpr IID kIid{
        0xC36A5603, 0x3BC1, 0x436E, {0x84, 0xA4, 0x66, 0x17, 0x7A, 0x1B, 0x2D, 0xDC}};
    virtual HRESULT Open(BSTR name) = 0;
    virtual HRESULT StartCalc(std::int32_t maxnum, std::int32_t keepResults,
                              std::int32_t* code) = 0;
    virtual HRESULT EndCalc() = 0;
    virtual HRESULT SetVariation(std::int32_t num, double variation) = 0;
    virtual HRESULT Solve(std::int32_t* code) = 0;
    virtual HRESULT GetResult(std::int32_t num, double* result) = 0;
    virtual HRESULT Command(BSTR command, BSTR* result) = 0;
    virtual HRESULT LastError(BSTR* message) = 0;
    virtual HRESULT ClearResults() = 0;

  protected:
    ~ITGDSimpleInterface() = default;
};

// What the server needs of the program.
class TgdServerHost {
  public:
    virtual ~TgdServerHost() = default;
    // The analysis the program holds now, or null.
    virtual CTGDDoc* ActiveDocument() = 0;
    // Opens an analysis file as the program's analysis; false when it
    // cannot be opened (the old analysis stays).
    virtual bool OpenAnalysisFile(const std::string& path) = 0;
    // Shows the main window the first time a client needs it.
    virtual void ShowMainWindow() {}
    // The user is busy with the program (a dialog, a run of their own):
    // clients' calls are refused until they are done.
    virtual bool IsBusy() const { return false; }
};
// Installs the host (null: none; every call then fails).
void SetTgdServerHost(TgdServerHost* host);

// The class object that makes SimpleInterface objects.
ComPtr<IClassFactory> CreateTgdSimpleInterfaceFactory();
// A new object (for tests in one process).
ComPtr<ITGDSimpleInterface> CreateTgdSimpleInterface();
