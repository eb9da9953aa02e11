/*
 * Drives the object from CreateTgdSimpleInterface against a fake host and compares the exact text
 * of each refusal. The fake registers itself as the server host, hands out whatever document the
 * test gave it, and records the paths it is asked to open and how often the window is shown. A
 * refused call's HRESULT goes through one helper, which turns the error details that call left
 * behind into a string.
 */
#include "labeltool/app/simple_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "labeltool/app/analysis_kinds.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"

namespace {

// The program as the server sees it: one analysis, files by name.
class SimpleInterfaceHost : public TgdServerHost {
  public:
    // The registration lasts as long as this object. Tests declare the host before the interface
    // object, so the object, destroyed first, never outlives it.
    SimpleInterfaceHost() { SetTgdServerHost(this); }
    ~SimpleInterfaceHost() override { SetTgdServerHost(nullptr); }
    CTGDDoc* ActiveDocument() override { return document.get(); }
    bool OpenAnalysisFile(const std::string& path) override {
        opened.push_back(path);
        return path == "good.kva";
    }
    void ShowMainWindow() override { ++shown; }
    std::unique_ptr<CTGDDoc> document;
    std::vector<std::string> opened;
    int shown = 0;
};

// One variation makes 0 the only valid variation index. The unique_ptr owns the document, so
// m_bAutoDelete is switched off to leave it a single owner.
std::unique_ptr<COPDoc> SimpleInterfaceOptimisation() {
    auto doc = std::make_unique<COPDoc>();
    doc->m_bAutoDelete = false;
    CLVariation variation;
    variation.m_nKind = 1;
    doc->m_variations.push_back(variation);
    doc->m_values.emplace_back();
    return doc;
}

// When no details were left, the marker string makes the caller's comparison fail with a readable
// reason.
std::string SimpleInterfaceError(HRESULT hr) {
    EXPECT_EQ(hr, DISP_E_EXCEPTION);
    ErrorDetails details;
    if (!TakeErrorDetails(&details)) return "<no error information>";
    EXPECT_EQ(details.source, "TGD.SimpleInterface.1");
    return details.description;
}

}  // namespace

// The calls that fail before anything is solved, with their texts; none of
// them waits for a user.
TEST(SimpleInterface, RefusalsAnswerTheirTexts) {
    SimpleInterfaceHost host;
    host.document = SimpleInterfaceOptimisation();
    auto object = CreateTgdSimpleInterface();
    double value = 0;
    EXPECT_EQ(SimpleInterfaceError(object->GetResult(0, &value)),
              "No results available yet. Please solve the problem first.");
    // With a single variation, index 1 is already one past the end.
    EXPECT_EQ(SimpleInterfaceError(object->SetVariation(1, 2.0)), "Wrong number of variations");
    EXPECT_EQ(object->SetVariation(0, 2.0), S_OK);

    BSTR answer = nullptr;
    EXPECT_EQ(object->Command(BStr("  "), &answer), S_OK);
    EXPECT_EQ(Utf8FromBstr(answer), "");
    SysFreeString(answer);
    EXPECT_EQ(SimpleInterfaceError(object->Command(BStr("Open"), &answer)), "Wrong command: Open");
    EXPECT_EQ(SimpleInterfaceError(object->Command(BStr("1 2 "), &answer)),
              "Wrong number of variations: 1 2 ");
    // One word matches the one variation, so this gets past the count that stopped "1 2 " and
    // fails on the number itself.
    EXPECT_EQ(SimpleInterfaceError(object->Command(BStr("x"), &answer)),
              "Sorry, x should be a number.");
    BSTR last = nullptr;
    EXPECT_EQ(object->LastError(&last), S_OK);
    EXPECT_EQ(Utf8FromBstr(last), "Sorry, x should be a number.");
    SysFreeString(last);

    // Open is refused during a series, and a file that does not open fails.
    std::int32_t code = -1;
    ASSERT_EQ(object->StartCalc(0, 1, &code), S_OK);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(SimpleInterfaceError(object->Open(BStr("good.kva"))),
              "Open should be called before BeginCalc");
    // The refusal comes before the host is asked, so no path has been recorded yet.
    EXPECT_TRUE(host.opened.empty());
    EXPECT_EQ(object->EndCalc(), S_OK);
    EXPECT_EQ(SimpleInterfaceError(object->Open(BStr("bad.kva"))), "Can not open file");
    EXPECT_EQ(object->Command(BStr("open good.kva"), &answer), S_OK);
    SysFreeString(answer);
    // Only the two calls after EndCalc reached the host; the failed open is recorded too.
    EXPECT_EQ(host.opened, (std::vector<std::string>{"bad.kva", "good.kva"}));
    EXPECT_EQ(host.shown, 1);
}

TEST(SimpleInterface, OnlyAnOptimisationIsServed) {
    SimpleInterfaceHost host;
    auto serial = std::make_unique<CSADoc>();
    serial->m_bAutoDelete = false;
    host.document = std::move(serial);
    auto object = CreateTgdSimpleInterface();
    std::int32_t code = -1;
    EXPECT_EQ(SimpleInterfaceError(object->StartCalc(0, 1, &code)),
              "In current version of Tagdrift, access for other programms is supported in "
              "optimization mode only.\n\nPlease switch to optimization mode.");
    // The host stays registered but now returns null, which must give the same text as a document
    // of the wrong type.
    host.document.reset();
    double value = 0;
    EXPECT_EQ(SimpleInterfaceError(object->GetResult(0, &value)),
              "In current version of Tagdrift, access for other programms is supported in "
              "optimization mode only.\n\nPlease switch to optimization mode.");
}
