#pragma once
// The add-in's one automation class (CLSID kInsertSketchClass, ProgIDs
// "CVAddin.InsertSolidWorksSketch.1" and "CVAddin.InsertSolidWorksSketch"):
// a dispatch object with the single method OnCommand(app, menu, flags),
// DISPID 1, that runs the sketch import (insert_sketch.h) with the window
// layer's user interface and the DXF connector. Menu text and flags are not
// used.

#include "platform/com/guid.h"
#include "platform/com/unknown.h"

namespace Sketchport {

inline constexpr CLSID kInsertSketchClass{
    0x4E72FFE7, 0xCDE9, 0x44CF, {0x80, 0xC3, 0xBC, 0x83, 0x0D, 0x3A, 0xDF, 0x43}};
inline constexpr GUID kSketchportLibrary{
    0x4E72FFE7, 0xCDE8, 0x44CF, {0x80, 0xC3, 0xBC, 0x83, 0x0D, 0x3A, 0xDF, 0x43}};
inline constexpr GUID kSketchportAppId{
    0x4E72FFE7, 0xCDE6, 0x44CF, {0x80, 0xC3, 0xBC, 0x83, 0x0D, 0x3A, 0xDF, 0x43}};
inline constexpr char kInsertSketchProgId[] = "CVAddin.InsertSolidWorksSketch";
inline constexpr char kInsertSketchProgIdVersion[] = "CVAddin.InsertSolidWorksSketch.1";

// A new object of the class, asked for `iid`.
HRESULT CreateInsertSketch(const IID& iid, void** out);

}  // namespace Sketchport
