// COPDoc's runs: the optimisation search, single problems from explicit
// values, the line language and steps files.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "base/crt_random.h"
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/app_strings.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/optimizer.h"
#include "labeltool/engine/problem_operations.h"
#include "labeltool/engine/study_trials.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/text_encoding.h"

namespace {

// A line's words: runs of blanks separate them; a tab is part of a word.
std::vector<std::string> OptimizationLineWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (c == ' ') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

bool OptimizationEqualsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Trials over this document's problems, repainting nothing (the view
// watches the document).
class OptimizationDocTrials : public StudyTrials {
  public:
    using StudyTrials::StudyTrials;
};

}  // namespace

void COPDoc::ClearResults() {
    if (!m_problems.empty()) SetModifiedFlag();
    m_problems.clear();
    DeleteGeneratedFiles();
    m_dBestValue = kNoValue;
    m_dBestObjective = kNoValue;
    m_nFailedRuns = 0;
    UpdateView();
}

void COPDoc::StartClientRun(int count) {
    if (count == 0) return;
    int last = (count > 0 && count < m_nMaxRuns) ? count : m_nMaxRuns;
    m_pProgress = MakeProgress(TgdAppString(556), last + 1);
}

bool COPDoc::CheckCancel() {
    if (!m_pProgress) return false;
    m_pProgress->PumpMessages();
    if (!m_pProgress->IsCancelled()) return false;
    m_pProgress.reset();
    m_nRunStatus = 1;
    return true;
}

bool COPDoc::SolveVariationValues(const std::vector<double>* values, bool nominal) {
    m_bResultsValid = false;
    m_nRunStatus = 0;
    auto cancelled = [this] {
        m_nRunStatus = 1;
        m_strAnswer = TgdAppString(836);
        return false;
    };
    if (CheckCancel()) return cancelled();
    const int runs = static_cast<int>(m_problems.size());
    if (runs >= m_nMaxRuns + 1) {
        m_nRunStatus = 2;
        m_strAnswer = TgdAppString(837);
        return false;
    }
    if (m_pProgress) m_pProgress->SetText(FormatResourceString(479, runs));
    m_work = CLProblem(this);
    m_work.m_nSubstep = 1;
    m_bRunNotMade = false;
    bool prepared = false;
    bool solved = false;
    bool failedReported = false;
    try {
        CLProblem::Generated generated = CLProblem::Generated::notMade;
        if (nominal) {
            m_work.m_nStep = runs;
            generated = m_work.PrepareStartValues(m_variations);
        } else {
            // Create numbers it as the next step. Number 0 names the base
            // problem's own files, which a generated problem never overwrites:
            // on an empty list the first generated problem is number 1.
            m_work.m_nStep = std::max(runs, 1) - 1;
            generated = m_work.GenerateFromValues(values ? *values : std::vector<double>{}, true,
                                                  m_variations);
        }
        // A problem that cannot be made at all (said already) is no run:
        // it does not join the list, and a series ends at it.
        if (generated == CLProblem::Generated::notMade) {
            m_work.CloseIfOpen();
            m_bRunNotMade = true;
            m_nRunStatus = 3;
            m_strAnswer = TgdAppString(838);
            return false;
        }
        prepared = generated == CLProblem::Generated::made;
        if (CheckCancel()) {
            AddProblem(*this, m_work);
            return cancelled();
        }
        AddProblem(*this, m_work);
        if (!prepared) {
            ++m_nFailedRuns;
            if (m_pProgress) m_pProgress->Step();
            m_nRunStatus = 3;
            m_strAnswer = TgdAppString(838);
            return false;
        }
        if (m_pProgress) {
            m_pProgress->SetText(FormatResourceString(420, m_work.GetTitle(1, false).c_str()));
        }
        int outcome = m_work.Solve(m_pProgress.get(), m_work.GetTitle(1, true));
        if (outcome == 2) return cancelled();
        solved = outcome == 0;
    } catch (const CTGDException& error) {
        failedReported = true;
        if (m_bClientCall) {
            m_strAnswer = error.what();
        } else if (!CurrentEngineUi().AskOkCancel(error.what())) {
            return cancelled();
        }
    } catch (const ComError& error) {
        failedReported = true;
        if (m_bClientCall) {
            m_strAnswer = error.what();
        } else if (ReportCvCallError(error, 1) != 1) {
            return cancelled();
        }
    }
    if (!prepared && failedReported) {
        // The failure came while preparing: the problem still joins the list.
        AddProblem(*this, m_work);
    }
    if (CheckCancel()) return cancelled();
    CLProblem& added = m_problems.back();
    auto closeWork = [this] {
        if (!m_work.m_pProblem) return;
        try {
            m_work.Close();
        } catch (const ComError&) {
            // The problem stays open in the main program; nothing is lost.
        }
    };
    if (!solved) {
        closeWork();
        if (m_pProgress) m_pProgress->Step();
        ++m_nFailedRuns;
        m_nRunStatus = 4;
        m_strAnswer = TgdAppString(839);
        return false;
    }
    if (m_pProgress) {
        m_pProgress->SetText(FormatResourceString(422, m_work.GetTitle(1, false).c_str()));
    }
    m_work.CollectResults(m_values);
    added.m_results = m_work.m_results;
    closeWork();
    m_bResultsValid = true;
    if (CheckCancel()) return cancelled();
    int goal = FindGoalValue(m_values);
    if (goal >= 0 && goal < static_cast<int>(added.m_results.size())) {
        double value = added.m_results[static_cast<std::size_t>(goal)].m_dValue;
        if (!IsNoValue(value) && std::isfinite(value)) {
            double objective = m_values[static_cast<std::size_t>(goal)].GoalObjective(value);
            if (m_dBestObjective == kNoValue || objective < m_dBestObjective) {
                m_dBestObjective = objective;
                m_dBestValue = value;
            }
        }
    }
    std::string answer;
    for (int i = 0; i < static_cast<int>(m_values.size()); ++i) {
        answer += added.GetValueText(i);
        answer += ' ';
    }
    m_strAnswer = answer;
    if (m_pProgress) m_pProgress->Step();
    UpdateView();
    return true;
}

bool COPDoc::InterpretLine(const std::string& line) {
    m_bLineRefused = false;
    std::vector<std::string> words = OptimizationLineWords(line);
    if (words.empty()) return true;
    const std::string& first = words.front();
    bool calcWord = OptimizationEqualsIgnoringCase(first, "StartCalc") ||
                    OptimizationEqualsIgnoringCase(first, "EndCalc");
    if (!calcWord && first.size() >= 5 && OptimizationEqualsIgnoringCase(first.substr(0, 5), "Clear")) {
        ClearResults();
        SolveVariationValues(nullptr, true);
        return true;
    }
    std::vector<double> numbers;
    for (const std::string& word : words) {
        double value = 0;
        if (ParseDouble(word, value) != 1) {
            m_strAnswer = FormatText(TgdAppString(162), word.c_str());
            m_bLineRefused = true;
            if (!m_bClientCall) MessageBoxText("%s", m_strAnswer.c_str());
            return false;
        }
        numbers.push_back(value);
    }
    if (static_cast<int>(numbers.size()) != CountVariables(m_variations) ||
        numbers.size() > static_cast<std::size_t>(kMaxOptimizationVariables)) {
        m_strAnswer = std::string(TgdAppString(835)) + ": " + line;
        m_bLineRefused = true;
        if (!m_bClientCall) MessageBoxText("%s", m_strAnswer.c_str());
        return false;
    }
    return SolveVariationValues(&numbers, false);
}

void COPDoc::LoadStepsFile(const std::string& path) {
    // The whole file is read before the first run, through the open that
    // refuses a FIFO or a device in words instead of waiting on it.
    std::string text;
    try {
        text = CFile::ReadAll(path);
    } catch (const CFileException& e) {
        MessageBoxText("%s", e.m_lOsError > 0 ? FormatText(TgdAppString(195), path.c_str()).c_str()
                                              : e.what());
        return;
    }
    std::istringstream in(text);
    m_pProgress = MakeProgress(TgdAppString(556), m_nMaxRuns + 1);
    ClearResults();
    if (!SolveVariationValues(nullptr, true)) {
        // A base problem that cannot be opened has said why already.
        if (!m_bRunNotMade) MessageBoxText("%s", TgdAppString(834));
        m_pProgress.reset();
        if (m_bRunNotMade) {
            m_bGenerationOk = false;
            ClearResults();
        }
        return;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Files written on other systems end their lines with CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        InterpretLine(Utf8FromCp1252OrUtf8(line));
        if (m_nRunStatus == 1 || m_bRunNotMade) break;
    }
    m_pProgress.reset();
    // A problem that could not be made ends the file's run, and none of its
    // runs is a result.
    if (m_bRunNotMade) {
        m_bGenerationOk = false;
        ClearResults();
    }
}

bool COPDoc::DoOptimization(const std::string& maxRunsText) {
    if (m_variations.empty()) {
        MessageBoxText("%s", TgdAppString(814));
        return false;
    }
    if (!ReadMaxRuns(maxRunsText)) return false;
    EnsureWorkingFolder();
    m_bGenerationOk = true;
    m_bFilesMissing = false;
    try {
        ShowViewPage(kTgdResultsPage);
        ClearResults();
        int goal = FindGoalValue(m_values);
        if (goal < 0) {
            MessageBoxText("%s", TgdAppString(833));
            return m_bGenerationOk;
        }
        m_pProgress = MakeProgress(TgdAppString(556), m_nMaxRuns + 1);
        OptimizationDocTrials trials(*this, goal, m_pProgress.get());
        OptimizationContext context;
        context.trials = &trials;
        context.goal = &m_values[static_cast<std::size_t>(goal)];
        context.random = &ProcessRandom();
        context.maxRuns = m_nMaxRuns;
        RunOptimizer(context);
        m_pProgress.reset();
        if (context.notMade) {
            // The run's problem could not be made (said already): the search
            // ended there, and none of its runs is a result.
            m_bGenerationOk = false;
            ClearResults();
            return m_bGenerationOk;
        }
        m_nFailedRuns = context.failedRuns;
        m_dBestObjective = context.bestObjective;
        m_dBestValue = context.bestValue;
        SetModifiedFlag();
        UpdateView();
    } catch (const ComError& error) {
        m_pProgress.reset();
        m_bGenerationOk = false;
        ReportCvCallError(error, 0);
    }
    return m_bGenerationOk;
}
