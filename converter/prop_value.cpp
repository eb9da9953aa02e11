#include "converter/prop_value.h"

#include <utility>

#include "converter/spline.h"
#include "platform/spreadsheet/workbook.h"

namespace Morphadex {

namespace {

std::string_view PropValueTrim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

PropValue PropValue::Number(double v) {
    PropValue p;
    p.m_kind = Kind::Number;
    p.m_number = v;
    return p;
}

PropValue PropValue::Text(std::string v) {
    PropValue p;
    p.m_kind = Kind::Text;
    p.m_text = std::move(v);
    return p;
}

PropValue PropValue::Boolean(bool v) {
    PropValue p;
    p.m_kind = Kind::Boolean;
    p.m_boolean = v;
    return p;
}

PropValue PropValue::Object(std::shared_ptr<MySpline> spline) {
    PropValue p;
    p.m_kind = Kind::Object;
    p.m_spline = std::move(spline);
    return p;
}

bool PropValue::IsNumeric() const {
    switch (m_kind) {
        case Kind::Empty:
        case Kind::Number:
        case Kind::Boolean:
            return true;
        case Kind::Text:
            return Spreadsheet::ReadNumberText(PropValueTrim(m_text)).has_value();
        case Kind::Object:
            return false;
    }
    return false;
}

double PropValue::ToNumber() const {
    switch (m_kind) {
        case Kind::Number:
            return m_number;
        case Kind::Boolean:
            return m_boolean ? -1 : 0;
        case Kind::Text:
            return Spreadsheet::ReadNumberText(PropValueTrim(m_text)).value_or(0);
        case Kind::Empty:
        case Kind::Object:
            return 0;
    }
    return 0;
}

std::string PropValue::ToText() const {
    switch (m_kind) {
        case Kind::Number:
            return Spreadsheet::ShortestNumberText(m_number);
        case Kind::Boolean:
            return m_boolean ? "True" : "False";
        case Kind::Text:
            return m_text;
        case Kind::Empty:
        case Kind::Object:
            return {};
    }
    return {};
}

}  // namespace Morphadex
