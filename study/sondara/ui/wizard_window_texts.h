#pragma once
// The texts of the wizard's windows: captions, page texts, list entries,
// questions and notices, by their string-table ids. Ids the headless core
// already holds (sondara_texts.h) are answered from there, so one id has one
// text wherever it is shown.

#include <string>

namespace sondara {

// The text of `id`; an id that neither table holds gives an empty text, so
// a caller that tries a run of ids (the lists of the Problem page, the
// output catalogue) learns where the run ends.
std::string WizardWindowText(int id);

// The data file filter of problem kind 0-8 ("CV Data for ... (*.des)|*.des");
// empty outside.
std::string WizardDataFilter(int problemKind);

}  // namespace sondara
