#pragma once
// TgdProgram: the TGD program's one analysis at a time, its registration as
// the server of TGD.SimpleInterface, and serving clients without windows.

#include <memory>
#include <string>
#include <vector>

#include "labeltool/app/simple_interface.h"
#include "platform/com/type_info.h"

class CTGDDoc;

// The analysis kind of a file by its extension (.tgd, .kta, .kva, any
// case); -1 for another extension.
int TgdAnalysisKindOfPath(const std::string& path);
// A new document of a kind (0 serial, 1 tolerance, 2 optimisation).
std::unique_ptr<CTGDDoc> MakeTgdDocument(int kind);

// The class entries of TGD.SimpleInterface for the program at `exePath`:
// the ProgIDs with CurVer, CLSID with LocalServer32, AppID and TypeLib.
std::vector<RegistryString> TgdServerRegistryEntries(const std::string& exePath);
// Writes them when any is missing or different (every start does).
bool RegisterTgdServerIfChanged(const std::string& exePath);
// Removes them (the unregister switch); false when a key stays.
bool UnregisterTgdServer();

// How long a TGD started for clients waits for the next client after the
// last one let go, when a client opened an analysis: CALVORA_TGD_IDLE_SECONDS
// (0 ends at once), else kTgdDefaultIdleSeconds.
inline constexpr int kTgdDefaultIdleSeconds = 60;
int TgdIdleSeconds();

class TgdProgram : public TgdServerHost {
  public:
    TgdProgram();
    ~TgdProgram() override;

    CTGDDoc* ActiveDocument() override { return m_document.get(); }
    // A client's Open makes the program wait TgdIdleSeconds() for the next
    // client when the last one has let go: a script's next TGDCall works on
    // the analysis opened.
    bool OpenAnalysisFile(const std::string& path) override;
    // A new untitled analysis of `kind`, replacing the one held.
    void NewAnalysis(int kind);

    // Serves TGD.SimpleInterface to other processes until the last client
    // has let go of its last object (and, when a client opened an analysis,
    // no client came for TgdIdleSeconds() after that), or until SIGTERM or
    // SIGINT. False with `error` when the serving socket cannot be made.
    bool ServeUntilReleased(std::string* error);

    bool ClientOpenedAnalysis() const { return m_bClientOpened; }

  private:
    std::unique_ptr<CTGDDoc> m_document;
    bool m_bClientOpened = false;
};
