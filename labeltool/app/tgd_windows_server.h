#pragma once
// TgdWindowsServer: TGD.SimpleInterface served by TGD with its windows. A
// user who started TGD has it in hand: clients reach the analysis shown in
// the windows, and the program keeps running when they let go; it ends
// when the user closes its main window (or on SIGTERM / SIGINT, which close
// that window as the user would).
//
// Clients' calls run on the windows' thread between the user's messages. A
// call that arrives while the user is in a dialog or runs an analysis is
// refused as busy, and a client's Open never replaces an analysis with
// unsaved changes: nobody is asked from a client's call.

#include <memory>
#include <string>

#include "labeltool/app/simple_interface.h"

class CTGDApp;

class TgdWindowsServer final : public TgdServerHost {
  public:
    explicit TgdWindowsServer(CTGDApp& app);
    ~TgdWindowsServer() override;
    TgdWindowsServer(const TgdWindowsServer&) = delete;
    TgdWindowsServer& operator=(const TgdWindowsServer&) = delete;

    // Blocks SIGTERM and SIGINT in the calling thread and every thread it
    // starts later, so that Start can turn them into closing the main
    // window. Call it first thing, before the windows start threads.
    static void BlockEndSignals();

    // Registers the class and publishes it to other processes. False with
    // `error` when the serving socket cannot be made (the windows go on
    // without serving).
    bool Start(std::string* error);

    // TgdServerHost.
    CTGDDoc* ActiveDocument() override;
    bool OpenAnalysisFile(const std::string& path) override;
    void ShowMainWindow() override;
    bool IsBusy() const override;

  private:
    struct Serving;
    CTGDApp& m_app;
    std::unique_ptr<Serving> m_serving;
};
