#pragma once
// The label sheets of stress analysis.

// Registers the sheets of stress analysis (kind 4) for blocks, edges and vertices
// (RegisterLabelSheet).
void RegisterStressLabelSheets();
