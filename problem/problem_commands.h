#pragma once
// The command ids of the problem document and its windows, apart from the
// document so that a window can name a command without its whole header.

// Command ids of the problem.
inline constexpr unsigned kCmdBatchSolve = 32700;
inline constexpr unsigned kCmdSolve = 32701;
inline constexpr unsigned kCmdAnalyzeResults = 32702;
inline constexpr unsigned kCmdOpenFirst = 32703;
inline constexpr unsigned kCmdOpenModel = 32704;
inline constexpr unsigned kCmdOpenCircuit = 32707;
inline constexpr unsigned kCmdSolveAdaptive = 32709;
inline constexpr unsigned kCmdSolveFinished = 32710;
inline constexpr unsigned kCmdSaveWithDependents = 33100;
inline constexpr unsigned kCmdSaveProblem = 33101;
inline constexpr unsigned kCmdProperties = 33103;
inline constexpr unsigned kCmdSendMail = 57612;
