/*
 * Steps a study parameter through its values, either along a user's chain of points or along an
 * even grid. Both iterators keep a position: Rewind and SetParam park it outside the sweep,
 * NextValue moves it on and writes the value into the result point, and EndIteration compares it
 * with the count. The chain iterator also owns the settings window, which works on a copy that
 * comes back only through ClickOK.
 */
#include "study/random/random_iterator.h"

#include "platform/win/win_app.h"

// ---- RandomIterator ----

RandomIterator::RandomIterator(std::string pluginFolder) : m_pluginFolder(std::move(pluginFolder)) {
    m_points.Init(0, 1, 0, 1);
    m_points.SetSmooth(true);
}

RandomIterator::~RandomIterator() {
    // The window holds a reference to this object as its owner, so it is unloaded first.
    if (m_editor) m_editor->Unload();
}

void RandomIterator::Value(AK::ResultPoint& point) {
    // The parked position n + 1 shows point 1, the value the next sweep starts with.
    point.SetParam(m_order, m_points.Item(m_position > m_points.Count() ? 1 : m_position));
}

void RandomIterator::NextValue(AK::ResultPoint& point, const AK::ResultList*) {
    m_position = m_position < m_points.Count() ? m_position + 1 : 1;
    point.SetParam(m_order, m_points.Item(m_position));
}

// The parked position n + 1 answers true as well, so this tells the end of a sweep only after
// NextValue has run.
bool RandomIterator::EndIteration() const { return m_position >= m_points.Count(); }

void RandomIterator::Rewind(double newMin, double newMax) {
    // The default arguments 0 and -1 fail this test, so a plain Rewind restarts the sweep and
    // keeps the range.
    if (newMin < newMax) {
        if (m_parameter) {
            m_parameter->Min = newMin;
            m_parameter->Max = newMax;
        }
        m_points.SetMinMax(newMin, newMax, true);
    }
    m_position = m_points.Count() + 1;
}

std::shared_ptr<AK::VarParameter> RandomIterator::GetParam(int) const {
    return m_parameter ? m_parameter->Clone() : nullptr;
}

bool RandomIterator::SetParam(int order, std::shared_ptr<AK::VarParameter> parameter, std::string&) {
    m_order = order;
    if (!parameter) {
        m_parameter.reset();
        return false;
    }
    m_parameter = parameter->Clone();
    // A chain of two points is reset to run straight from Min to Max; a longer one keeps its shape
    // and is stretched onto the new range.
    if (m_points.Count() == 2) {
        m_points.Init(m_parameter->Min, m_parameter->Max, m_parameter->Min, m_parameter->Max);
        m_points.SetSmooth(true);
    } else {
        m_points.SetMinMax(m_parameter->Min, m_parameter->Max, true);
    }
    m_position = m_points.Count() + 1;
    return false;
}

std::string RandomIterator::SaveData() const { return m_points.Save(); }

bool RandomIterator::LoadData(std::string& buffer) {
    std::string error;
    switch (m_points.Load(buffer, &error)) {
        case RandomData::LoadResult::kLoaded:
            return true;
        case RandomData::LoadResult::kNotRandom:
            return false;
        case RandomData::LoadResult::kBad:
            throw AK::Error(AK::Error::kInvalidArgument, "Random iterator: " + error);
    }
    return false;
}

bool RandomIterator::RequestInfo(const std::string& key, std::string&) const {
    return key == "ISBUTTON";
}

void RandomIterator::OnClick(std::shared_ptr<AK::IteratorMessenger> messenger) {
    if (m_editor) {
        // The window is open already: bring it up with the newer messenger.
        m_messenger = std::move(messenger);
        m_editor->Show();
        return;
    }
    m_messenger = std::move(messenger);
    m_editor = std::make_shared<frmRandom>(static_cast<RandomEditorOwner&>(*this), m_points, m_pluginFolder);
    m_editor->Show(CWnd::FromHandle(WinApp::MainWindow()));
}

void RandomIterator::ClickOK() {
    bool change = false;
    // The local pointer keeps the messenger alive during the call even if m_messenger is replaced
    // meanwhile. The copy must be taken over before CloseEditor, which empties m_editor.
    if (std::shared_ptr<AK::IteratorMessenger> messenger = m_messenger) messenger->OK(change);
    if (change && m_editor) m_points = m_editor->WorkingCopy();
    m_messenger.reset();
    CloseEditor();
}

void RandomIterator::ClickCancel() {
    if (std::shared_ptr<AK::IteratorMessenger> messenger = m_messenger) messenger->Cancel();
    m_messenger.reset();
    CloseEditor();
}

void RandomIterator::CloseEditor() {
    if (!m_editor) return;
    // The window goes once the click that closed it has been handled.
    std::shared_ptr<frmRandom> editor = std::move(m_editor);
    editor->Hide();
    WinApp::PostTask([editor] { editor->Unload(); });
}

// ---- LinearIterator ----

void LinearIterator::Value(AK::ResultPoint& point) {
    const int k = m_position >= 0 && m_position < m_steps.Count() ? m_position : 0;
    point.SetParam(m_order, m_steps.Value(k));
}

void LinearIterator::NextValue(AK::ResultPoint& point, const AK::ResultList*) {
    // From the parked -1 the first call gives value 0; past the last value it wraps to 0 again.
    m_position = m_position + 1 < m_steps.Count() ? m_position + 1 : 0;
    point.SetParam(m_order, m_steps.Value(m_position));
}

bool LinearIterator::EndIteration() const { return m_position >= m_steps.Count() - 1; }

void LinearIterator::Rewind(double newMin, double newMax) {
    // Set runs before the parameter is looked at, so the grid follows the new range even with no
    // parameter bound. If Set refuses, the grid and the parameter both keep the old range.
    if (newMin < newMax && m_steps.Set(newMin, newMax, m_steps.Step(), nullptr) && m_parameter) {
        m_parameter->Min = newMin;
        m_parameter->Max = newMax;
    }
    m_position = -1;
}

std::shared_ptr<AK::VarParameter> LinearIterator::GetParam(int) const {
    return m_parameter ? m_parameter->Clone() : nullptr;
}

bool LinearIterator::SetParam(int order, std::shared_ptr<AK::VarParameter> parameter, std::string& errMsg) {
    m_order = order;
    if (!parameter) {
        m_parameter.reset();
        return true;
    }
    // A refusal leaves the grid, the bound parameter and the position as they were, with the
    // reason in errMsg.
    if (!m_steps.Set(parameter->Min, parameter->Max, parameter->Step, &errMsg)) return false;
    m_parameter = parameter->Clone();
    m_position = -1;
    return true;
}
