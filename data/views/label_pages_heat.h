#pragma once
// The label sheets of heat transfer.

// Registers the sheets of heat transfer (kinds 2 and 3) for blocks, edges and vertices
// (RegisterLabelSheet).
void RegisterHeatLabelSheets();
