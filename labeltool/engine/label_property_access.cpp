#include "labeltool/engine/label_property_access.h"

#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/property_family.h"

namespace {

// The content member of the block material of each family (ids 1, 4, 20,
// 46): X and Y with an "absolute" argument.
const char* MaterialMemberX(int id) {
    return id == 4 || id == 46 ? "PermittivityX" : "PermeabilityX";
}
const char* MaterialMemberY(int id) {
    return id == 4 || id == 46 ? "PermittivityY" : "PermeabilityY";
}

constexpr double kPropertyDegrees = 57.29577951308232;

// The member of a linear function for a component: 0 and 1 the constant
// term, 2 the x coefficient, 3 the y coefficient.
const char* LinearMember(int component) {
    return component == 2 ? "SlopeX" : component == 3 ? "SlopeY" : "Constant";
}

bool IsMaterialProperty(int id) { return id == 1 || id == 4 || id == 20 || id == 46; }

void ReportPropertyNotAvailable(const CLProperty& property) {
    MessageBoxText("Changing %s is not available in this build.", property.GetName().c_str());
}

}  // namespace

void LabelPropertyAccess::CopyProblem(CLProblem& problem) { m_problem = &problem; }

bool LabelPropertyAccess::Bind(const CLLabel& label, int code) {
    m_owner = label.m_nOwner;
    const CvObject& problem = m_problem->m_pProblem;
    if (m_owner == kOwnerDataLabel) {
        CvObject data;
        try {
            data = problem.Object("DataDoc");
        } catch (const ComError&) {
        }
        if (!data) {
            MessageBoxFormat(145);
            return false;
        }
        try {
            m_label = data.Object("Labels", {Variant(std::int32_t(label.m_nKind))})
                          .Object("Item", {Variant(label.m_strName)});
        } catch (const ComError&) {
        }
        if (!m_label) {
            MessageBoxFormat(146, label.m_strName.c_str());
            return false;
        }
    } else if (m_owner == kOwnerCircuitElement) {
        if (!CvVersionAtLeast(5, 4)) {
            MessageBoxFormat(150, "5.4");
            return false;
        }
        CvObject circuit;
        try {
            problem.Call("LoadCircuit");
            circuit = problem.Object("Circuit");
        } catch (const ComError&) {
        }
        if (!circuit) {
            MessageBoxFormat(810);
            return false;
        }
        const std::string own = m_problem->GetCircuitPath();
        if (m_problem->m_nStep != 0 &&
            !SameCvPath(problem.Text("ReferencedFile", {Variant(std::int32_t{3})}), own)) {
            SaveCvCircuitAs(problem, circuit, own);
        }
        CvObject devices;
        try {
            devices = circuit.Object("Devices");
        } catch (const ComError&) {
        }
        if (!devices) {
            MessageBoxFormat(810);
            return false;
        }
        try {
            m_device = devices.Object("Item", {Variant(label.m_strName)});
        } catch (const ComError&) {
        }
        if (!m_device) {
            MessageBoxFormat(811, label.m_strName.c_str());
            return false;
        }
    }
    m_code = code;
    m_component = ComponentOfCode(code);
    m_property = CreateProperty(PropertyIdOfCode(code));
    if (m_property == nullptr) {
        MessageBoxFormat(147, code);
        return false;
    }
    return true;
}

double LabelPropertyAccess::GetValue(bool* ok) {
    if (ok != nullptr) *ok = true;
    const int id = m_property->GetId();
    const int k = m_component;
    if (m_owner == kOwnerDataLabel && IsMaterialProperty(id)) {
        const CvObject content = m_label.Object("Content");
        if (content.Bool("Nonlinear")) return kNonlinearValue;
        const bool absolute = k >= 3;
        return content.Double(k == 2 || k == 4 ? MaterialMemberY(id) : MaterialMemberX(id),
                              {Variant(absolute)});
    }
    if (m_owner == kOwnerDataLabel && (id == 2 || id == 5 || id == 7)) {
        return m_label.Object("Content").Double("LoadingValue");
    }
    if (m_owner == kOwnerDataLabel && id == 3) {
        const CvObject force = m_label.Object("Content").Object("CoerciveForce");
        return k == 2 ? force.Double("Angle") * kPropertyDegrees : force.Double("R");
    }
    if (m_owner == kOwnerDataLabel && id == 8) {
        const CvObject function = m_label.Object("Content").Object("DirichletFunction");
        return function.Double(LinearMember(k));
    }
    if (m_owner == kOwnerProblem && id == 48) return m_problem->m_pProblem.Double("Frequency");
    if (m_owner == kOwnerProblem && id == 49) return m_problem->m_pProblem.Double("Depth");
    if (m_owner == kOwnerCircuitElement && id >= 50 && id <= 54) {
        if (!CvVersionAtLeast(5, 4)) {
            if (ok != nullptr) *ok = false;
            return kCannotCalculate;
        }
        Variant text;
        const Variant value = m_device.Call("Value");
        if (FAILED(text.ChangeType(VT_BSTR, &value))) return kFormulaValue;
        double number = 0;
        const int parsed = ParseDouble(Utf8FromBstr(text.bstrVal), number);
        if (parsed == 0) return 0;
        if (parsed < 0) return kFormulaValue;
        return number;
    }
    ReportPropertyNotAvailable(*m_property);
    if (ok != nullptr) *ok = false;
    return kCannotCalculate;
}

bool LabelPropertyAccess::SetValue(double value) {
    const int id = m_property->GetId();
    const int k = m_component;
    if (m_owner == kOwnerDataLabel && IsMaterialProperty(id)) {
        const CvObject content = m_label.Object("Content");
        const bool anisotropic = content.Bool("Anisotropic");
        auto put = [&](const char* member, bool absolute) {
            content.PutIndexed(member, {Variant(absolute)}, Variant(value));
        };
        if (anisotropic) {
            if (k == 0) {
                put(MaterialMemberX(id), false);
                put(MaterialMemberY(id), false);
            } else if (k >= 1 && k <= 4) {
                put(k == 2 || k == 4 ? MaterialMemberY(id) : MaterialMemberX(id), k >= 3);
            }
        } else if (k >= 0 && k <= 4) {
            put(MaterialMemberX(id), k >= 3);
            put(MaterialMemberY(id), k >= 3);
        }
        m_label.Put("Content", Variant(content.Get()));
        return true;
    }
    if (m_owner == kOwnerDataLabel && (id == 2 || id == 5 || id == 7)) {
        const CvObject content = m_label.Object("Content");
        content.Put("LoadingValue", Variant(value));
        m_label.Put("Content", Variant(content.Get()));
        return true;
    }
    if (m_owner == kOwnerDataLabel && id == 3) {
        const CvObject content = m_label.Object("Content");
        const CvObject force = content.Object("CoerciveForce");
        if (k == 0 || k == 1) force.Put("R", Variant(value));
        if (k == 2) force.Put("Angle", Variant(value / kPropertyDegrees));
        content.Put("CoerciveForce", Variant(force.Get()));
        m_label.Put("Content", Variant(content.Get()));
        return true;
    }
    if (m_owner == kOwnerDataLabel && id == 8) {
        const CvObject content = m_label.Object("Content");
        const CvObject function = content.Object("DirichletFunction");
        if (k >= 0 && k <= 3) function.Put(LinearMember(k), Variant(value));
        content.Put("DirichletFunction", Variant(function.Get()));
        m_label.Put("Content", Variant(content.Get()));
        return true;
    }
    if (m_owner == kOwnerProblem && id == 48) {
        m_problem->m_pProblem.Put("Frequency", Variant(value));
        return true;
    }
    if (m_owner == kOwnerProblem && id == 49) {
        m_problem->m_pProblem.Put("Depth", Variant(value));
        return true;
    }
    if (m_owner == kOwnerCircuitElement && id >= 50 && id <= 54) {
        if (!CvVersionAtLeast(5, 4)) return false;
        m_device.Put("Value", Variant(value));
        return true;
    }
    ReportPropertyNotAvailable(*m_property);
    return false;
}

bool ProblemNominalReader::ReadNominal(const CLLabel& label, int propertyCode, double& value) {
    LabelPropertyAccess access;
    access.CopyProblem(m_problem);
    if (!access.Bind(label, propertyCode)) return false;
    bool ok = true;
    value = access.GetValue(&ok);
    return ok;
}
