#pragma once
// The label sheets of magnetostatics (problem kinds 1 and 7: static and transient).

// Registers the sheets of magnetostatics (kinds 1 and 7) for blocks, edges and vertices
// (RegisterLabelSheet).
void RegisterMagneticLabelSheets();
