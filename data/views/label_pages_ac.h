#pragma once
// The label sheets of AC magnetics and AC conduction.

// Registers the sheets of AC magnetics (kind 6) and AC conduction (kind 8) for blocks, edges and
// vertices (RegisterLabelSheet).
void RegisterAcLabelSheets();
