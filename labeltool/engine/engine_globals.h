#pragma once
// Process-wide values of the label varier, shared by its engine and program.
// All are used on the user-interface thread only.

#include <string>

// Analysis kinds: which document is in use, which decides the layout of
// several records in the analysis files.
enum AnalysisKind : int { kSerialAnalysis = 0, kToleranceAnalysis = 1, kOptimization = 2 };

// The analysis kind in use; each analysis document sets it when it is made,
// before it loads or stores anything.
inline int g_nAnalysisKind = kSerialAnalysis;
// The format version of the analysis file being loaded (2001, or 2000 for
// the older layout).
inline int g_nLoadingVersion = 2001;
inline constexpr int kAnalysisFormatVersion = 2001;
inline constexpr int kOldAnalysisFormatVersion = 2000;

// The kind (0-8) and class (0 plane-parallel, 1 axisymmetric) of the problem
// opened last; the property family reads them.
inline int g_nProblemType = 0;
inline int g_nProblemClass = 0;
// The problem kind the quantity family reads, set by result collection and
// the quantity trees.
inline int g_nQuantityProblemType = 0;
// The main program's version text ("Calvex 5.5" is answered as "5.5"); empty
// until connected.
inline std::string g_strCvVersion;
