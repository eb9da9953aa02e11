/*
 * Keeps the results of a study as rows of points, with one header per column position. A point
 * enters through ResultList::Add, which places it in a row and then compares its parameter value 1
 * with the header of the column it landed in. Headers and rows are separate collections that only
 * line up by position, so points should be added through the list for the headers to follow. The
 * Different marks stay set until Clear.
 */
#include "study/ak/result_table.h"

#include <limits>

#include "platform/forms/number_text.h"

namespace AK {

namespace {

// These three helpers unpack the position-or-key variant for the collections. The choice between
// them decides how a missing member is reported: ResultFind answers null, while ResultItemOf and
// ResultRemove raise the missing-item error.
template <class Collection>
auto ResultFind(const Collection& items, const IndexOrKey& which) {
    if (const long* position = std::get_if<long>(&which)) return items.Find(*position);
    return items.Find(std::get<std::string>(which));
}

template <class Collection>
auto ResultItemOf(const Collection& items, const IndexOrKey& which) {
    if (const long* position = std::get_if<long>(&which)) return items.Item(*position);
    return items.Item(std::get<std::string>(which));
}

template <class Collection>
void ResultRemove(Collection& items, const IndexOrKey& which) {
    if (const long* position = std::get_if<long>(&which)) {
        items.Remove(*position);
    } else {
        items.Remove(std::get<std::string>(which));
    }
}

}  // namespace

// ---- ResultPoint ----

void ResultPoint::Init(int count, double param1, double param2) {
    if (count < 1) throw Error::OutOfRange();
    m_params[0] = param1;
    m_params[1] = param2;
    // assign, unlike resize, also zeroes the values a reused point already holds.
    m_values.assign(static_cast<std::size_t>(count), 0.0);
}

void ResultPoint::Load(const std::vector<std::string>& texts, int count) {
    // Checked before the first write, so a refused row leaves the point as it was. A count of 3
    // needs 5 texts: two parameter values, then three results.
    if (count < 1 || texts.size() < static_cast<std::size_t>(count) + 2) throw Error::OutOfRange();
    m_params[0] = Forms::Val(texts[0]);
    m_params[1] = Forms::Val(texts[1]);
    // Values kept by resize need no clearing, since the loop overwrites all of them.
    m_values.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) m_values[static_cast<std::size_t>(i)] = Forms::Val(texts[static_cast<std::size_t>(i) + 2]);
}

double ResultPoint::Param(int index) const {
    if (index != 0 && index != 1) throw Error::OutOfRange();
    return m_params[index];
}

void ResultPoint::SetParam(int index, double value) {
    if (index != 0 && index != 1) throw Error::OutOfRange();
    m_params[index] = value;
}

double ResultPoint::Value(int index) const {
    // Result values count from 1 while the vector counts from 0: index 1 reads slot 0, and index 0
    // is already outside.
    return index >= 1 && index <= Count() ? m_values[static_cast<std::size_t>(index - 1)] : kNoValue;
}

void ResultPoint::SetValue(int index, double value) {
    if (index >= 1 && index <= Count()) m_values[static_cast<std::size_t>(index - 1)] = value;
}

// ---- ResultHeaders ----

std::shared_ptr<ResultHeader> ResultHeaders::Add(double value, bool isDifferent, const std::string& key) {
    auto header = std::make_shared<ResultHeader>();
    header->Value = value;
    header->Different = isDifferent;
    m_items.Add(header, key);
    return header;
}

std::shared_ptr<ResultHeader> ResultHeaders::Item(const IndexOrKey& which) const {
    return ResultItemOf(m_items, which);
}

std::shared_ptr<ResultHeader> ResultHeaders::Find(const IndexOrKey& which) const {
    return ResultFind(m_items, which);
}

void ResultHeaders::Remove(const IndexOrKey& which) { ResultRemove(m_items, which); }

// ---- ResultItem ----

void ResultItem::Add(std::shared_ptr<ResultPoint> point, const std::string& key) {
    if (!point) throw Error::MissingItem();
    m_items.Add(std::move(point), key);
}

std::shared_ptr<ResultPoint> ResultItem::Item(const IndexOrKey& which) const {
    return ResultItemOf(m_items, which);
}

void ResultItem::Remove(const IndexOrKey& which) { ResultRemove(m_items, which); }

// ---- ResultItems ----

std::shared_ptr<ResultItem> ResultItems::Add(std::shared_ptr<ResultPoint> first, const std::string& key) {
    // Tested before the row is made, so a null point cannot leave an empty row in the table.
    if (!first) throw Error::MissingItem();
    auto row = std::make_shared<ResultItem>();
    row->Add(std::move(first));
    m_items.Add(row, key);
    return row;
}

std::shared_ptr<ResultItem> ResultItems::Item(const IndexOrKey& which) const {
    return ResultItemOf(m_items, which);
}

std::shared_ptr<ResultItem> ResultItems::Find(const IndexOrKey& which) const {
    return ResultFind(m_items, which);
}

std::int32_t ResultItems::AllCount() const {
    // Summed in a wider type so that the limit can be tested before narrowing to 32 bits.
    long long total = 0;
    for (long i = 1; i <= Count(); ++i) total += m_items.Find(i)->Count();
    if (total > std::numeric_limits<std::int32_t>::max()) throw Error::Overflow();
    return static_cast<std::int32_t>(total);
}

void ResultItems::Remove(const IndexOrKey& which) { ResultRemove(m_items, which); }

// ---- ResultList ----

std::shared_ptr<ResultHeader> ResultList::Header(const IndexOrKey& which) const {
    return m_headers.Find(which);
}

std::shared_ptr<ResultItem> ResultList::Item(const IndexOrKey& which) const { return m_items.Find(which); }

// For example, a first row with inner values 1 and 2 creates headers 1 and 2. A second row with 1
// and 3 matches column 1, but column 2 keeps its header value 2 and is marked Different.
void ResultList::Add(std::shared_ptr<ResultPoint> point, bool newRow) {
    if (!point) throw Error::MissingItem();
    std::shared_ptr<ResultItem> row;
    if (newRow) {
        row = m_items.Add(point);
    } else {
        // The count is also the last row's position. In an empty table it is 0, which no row has,
        // so Item raises the error before anything changes.
        row = m_items.Item(IndexOrKey(m_items.Count()));
        row->Add(point);
    }
    const double inner = point->Param(1);
    // Read after the point was added, so it is the point's own 1-based column; a new row gives 1.
    const long column = row->Count();
    if (m_headers.Count() < column) {
        m_headers.Add(inner);
        return;
    }
    std::shared_ptr<ResultHeader> header = m_headers.Item(IndexOrKey(column));
    if (header->Value != inner) {
        header->Different = true;
        m_headers.Different = true;
    }
}

void ResultList::Clear() {
    while (m_items.Count() > 0) m_items.Remove(IndexOrKey(1L));
    while (m_headers.Count() > 0) m_headers.Remove(IndexOrKey(1L));
    // Removing headers does not touch this mark, so it is reset separately; otherwise the next
    // study would start out marked.
    m_headers.Different = false;
}

}  // namespace AK
