/*
 * Holds the working state of a study session: the exploring object, its parameters, up to two
 * varied parameters and the results gathered so far. Init fills the parameter and result lists
 * from an object, while Check compares an object with lists that are already filled, so those must
 * be in place before it runs. Saved drops to false as the session changes and returns to true when
 * Delete empties it. Init, Check and RegisterSession report failure by returning false with a text
 * in errMsg.
 */
#include "study/atelion/session_doc.h"

#include <filesystem>

#include "platform/message_box.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/catalogue.h"

namespace Atelion {

SessionDoc::SessionDoc() { Delete(); }

void SessionDoc::SetSession(std::int16_t number) {
    m_session = number;
    Saved = false;
}

void SessionDoc::SetFNSession(const std::string& path) {
    m_fnSession = path;
    Saved = false;
}

// An index other than 0 or 1 gives null, the same answer as an empty place.
std::shared_ptr<AK::VarParameter> SessionDoc::Vary(int index) const {
    return index == 0 || index == 1 ? m_vary[index] : nullptr;
}

void SessionDoc::SetVary(int index, std::shared_ptr<AK::VarParameter> parameter) {
    if (index == 0 || index == 1) m_vary[index] = std::move(parameter);
}

// AllParams and ResValues get new empty lists rather than null, because GetMinMax and Check use
// AllParams without testing it. ResNames does become null. Saved is set because an empty session
// has nothing to lose.
void SessionDoc::Delete() {
    DLLName.clear();
    m_fnSession.clear();
    m_session = 0;
    ExpObj.reset();
    AllParams = std::make_shared<AK::Parameters>();
    m_vary[0].reset();
    m_vary[1].reset();
    VaryCount = 0;
    ResNames.reset();
    ResValues = std::make_shared<AK::ResultList>();
    IterCount = 0;
    IterData[0].clear();
    IterData[1].clear();
    PointErrors.clear();
    ObjectName.clear();
    ObjectAuthor.clear();
    ObjectVersion.clear();
    Saved = true;
}

// Asks only when there are results to lose. Cancel returns false and keeps them; any other answer
// clears the values together with their point errors.
bool SessionDoc::Change() {
    if (ResValues && ResValues->Count() > 0) {
        const int answer = ShowMessageBox(Text(505), MB_OKCANCEL | MB_ICONWARNING);
        if (answer == kIdCancel) {
            Saved = false;
            return false;
        }
        ResValues->Clear();
        PointErrors.clear();
    }
    Saved = false;
    return true;
}

std::shared_ptr<AK::VarParameter> SessionDoc::GetMinMax(const std::string& name) {
    if (!ExpObj) return nullptr;
    return ExpObj->GetMinMax(*AllParams, name);
}

// The place at index must be filled; InitVariable tests that first. Value is not copied, so v
// keeps the one it was given.
void SessionDoc::CopyVariableSettings(AK::VarParameter& v, int index) const {
    const auto& from = m_vary[index];
    v.Max = from->Max;
    v.Min = from->Min;
    v.Step = from->Step;
    v.VarType = from->VarType;
}

std::shared_ptr<AK::VarParameter> SessionDoc::InitVariable(const AK::FixParameter& prm) {
    std::shared_ptr<AK::VarParameter> got = GetMinMax(prm.Description);
    // Works on a clone, so the parameter GetMinMax returned stays unaltered.
    auto v = got ? got->Clone() : std::make_shared<AK::VarParameter>();
    v->Description = prm.Description;
    v->ParameterType = prm.ParameterType;
    v->Notation = prm.Notation;
    v->Unit = prm.Unit;
    v->Value = prm.Value;
    // Ten steps span the range: Min 0 and Max 50 give a step of 5. Settings already held for the
    // same parameter replace this below.
    v->Step = (v->Max - v->Min) / 10;
    v->VarType = "Linear";
    if (VaryCount > 0 && m_vary[0] && m_vary[0]->Description == prm.Description)
        CopyVariableSettings(*v, 0);
    if (VaryCount == 2 && m_vary[1] && m_vary[1]->Description == prm.Description)
        CopyVariableSettings(*v, 1);
    return v;
}

bool SessionDoc::Init(const std::string& dllName, std::shared_ptr<ExploringObject> expObj,
                      std::string& errMsg) {
    DLLName = dllName;
    ExpObj = std::move(expObj);
    try {
        AllParams = ExpObj->Parameters();
        // A missing list takes the same error path as an object that throws.
        if (!AllParams) throw ObjectError("");
    } catch (const std::exception&) {
        AllParams = std::make_shared<AK::Parameters>();
        errMsg = Text(506);
        return false;
    }
    try {
        ResNames = ExpObj->ResultNames();
        if (!ResNames) throw ObjectError("");
    } catch (const std::exception&) {
        errMsg = Text(507);
        return false;
    }
    // Declared outside the try so that the message can name the folder; it is still empty when
    // Path itself throws.
    std::string path;
    try {
        path = ExpObj->Path();
        std::error_code ec;
        if (!std::filesystem::is_directory(path, ec)) throw ObjectError("");
    } catch (const std::exception&) {
        errMsg = Text(508) + path + Text(509);
        return false;
    }
    Saved = false;
    return true;
}

bool SessionDoc::Check(std::shared_ptr<ExploringObject> expObj, std::string& errMsg) {
    ExpObj = std::move(expObj);
    try {
        const auto p = ExpObj->Parameters();
        if (!p) throw ObjectError("");
        bool same = p->Count() == AllParams->Count();
        for (long i = 1; same && i <= p->Count(); ++i)
            same = AllParams->Item(p->Item(i)->Description) != nullptr;
        // Equal counts and one direction are not enough: with A, A in the object and A, B here,
        // the first loop passes and only this one misses B.
        for (long i = 1; same && i <= AllParams->Count(); ++i)
            same = p->Item(AllParams->Item(i)->Description) != nullptr;
        if (!same) {
            errMsg = Text(511);
            return false;
        }
        for (long i = 1; i <= AllParams->Count(); ++i) {
            const auto mine = AllParams->Item(i);
            const auto theirs = p->Item(mine->Description);
            if (mine->ParameterType != theirs->ParameterType ||
                mine->Notation != theirs->Notation || mine->Unit != theirs->Unit) {
                errMsg = Text(512) + mine->Description + Text(513);
                return false;
            }
        }
    } catch (const std::exception&) {
        errMsg = Text(511);
        return false;
    }
    try {
        const auto r = ExpObj->ResultNames();
        bool same = r && ResNames && r->Count() == ResNames->Count();
        // Results must match in order too, unlike parameters, which are looked up by description.
        for (long i = 1; same && i <= r->Count(); ++i)
            same = r->Item(i)->Description == ResNames->Item(i)->Description;
        if (!same) {
            errMsg = Text(514);
            return false;
        }
        // The file keeps the names alone: the units are the object's.
        for (long i = 1; i <= r->Count(); ++i) ResNames->Item(i)->Unit = r->Item(i)->Unit;
    } catch (const std::exception&) {
        errMsg = Text(514);
        return false;
    }
    return true;
}

bool SessionDoc::RegisterSession(std::string& errMsg) {
    RegItem item;
    item.SetIsSession(true);
    item.Session = m_session;
    item.ExpObj = DLLName;
    item.FName = m_fnSession;
    if (!item.Save()) {
        errMsg = Text(522);
        return false;
    }
    return true;
}

}  // namespace Atelion
