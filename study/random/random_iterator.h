#pragma once
// The iterators of the Random plug-in.
//
// RandomIterator (class `random`): the k-th computed point of a study takes
// the value of the k-th point of the user's chain; a sweep over n points
// computes exactly n points. Its settings window edits a copy of the chain;
// the copy replaces the chain only when the host accepts the change.
//
// LinearIterator (class `linear`, catalogue name "Linear"): Min, Min + Step,
// ... while not above Max; a step that is not positive and finite is
// refused.

#include <memory>
#include <string>

#include "study/ak/iterator.h"
#include "study/random/frm_random.h"
#include "study/random/linear_steps.h"
#include "study/random/random_data.h"

class RandomIterator : public AK::Iterator, private RandomEditorOwner {
  public:
    // `pluginFolder`: where the plug-in's library lies (its help is found
    // from there).
    explicit RandomIterator(std::string pluginFolder = "");
    ~RandomIterator() override;

    void Value(AK::ResultPoint& point) override;
    void NextValue(AK::ResultPoint& point, const AK::ResultList* results) override;
    bool EndIteration() const override;
    // Without a bound parameter a new range still stretches the points.
    void Rewind(double newMin = 0, double newMax = -1) override;
    std::shared_ptr<AK::VarParameter> GetParam(int order = 0) const override;
    // Always answers false (the host does not act on it); errMsg is left.
    bool SetParam(int order, std::shared_ptr<AK::VarParameter> parameter,
                  std::string& errMsg) override;
    std::string SaveData() const override;
    // False for a text that is not a points text; a malformed one raises
    // AK::Error; neither changes the points.
    bool LoadData(std::string& buffer) override;
    bool Doubled() const override { return false; }
    std::string Name() const override { return "Random"; }
    bool RequestInfo(const std::string& key, std::string& value) const override;
    // Opens the settings window (modeless) on a copy of the points.
    void OnClick(std::shared_ptr<AK::IteratorMessenger> messenger) override;

    // What the settings window's OK and Cancel call.
    void ClickOK() override;
    void ClickCancel() override;

    const RandomData& Points() const { return m_points; }
    frmRandom* Editor() const { return m_editor.get(); }
    int Position() const { return m_position; }

  private:
    void CloseEditor();

    std::string m_pluginFolder;
    int m_order = 0;
    std::shared_ptr<AK::VarParameter> m_parameter;
    int m_position = 3;
    RandomData m_points;
    std::shared_ptr<frmRandom> m_editor;
    std::shared_ptr<AK::IteratorMessenger> m_messenger;
};

class LinearIterator : public AK::Iterator {
  public:
    void Value(AK::ResultPoint& point) override;
    void NextValue(AK::ResultPoint& point, const AK::ResultList* results) override;
    bool EndIteration() const override;
    void Rewind(double newMin = 0, double newMax = -1) override;
    std::shared_ptr<AK::VarParameter> GetParam(int order = 0) const override;
    bool SetParam(int order, std::shared_ptr<AK::VarParameter> parameter,
                  std::string& errMsg) override;
    // The Linear iterator keeps no settings of its own: its text is empty,
    // and only an empty text is its own.
    std::string SaveData() const override { return ""; }
    bool LoadData(std::string& buffer) override { return buffer.empty(); }
    bool Doubled() const override { return false; }
    std::string Name() const override { return "Linear"; }
    // The host shows the step box with its label for it, and no settings
    // button.
    bool RequestInfo(const std::string& key, std::string& value) const override {
        if (key == "TEXT1") value = "Step :";
        return key == "ISEDIT" || key == "TEXT1";
    }

    const LinearSteps& Steps() const { return m_steps; }

  private:
    int m_order = 0;
    std::shared_ptr<AK::VarParameter> m_parameter;
    LinearSteps m_steps;
    // -1 before the first value of a sweep.
    int m_position = -1;
};
