#pragma once
// The result classes: ResultPoint (the varied parameters' values of one
// computed point and its result values), and the study's table ResultList
// with its rows (ResultItems of ResultItem) and column headers
// (ResultHeaders of ResultHeader). Rows hold the very points given to them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "study/ak/keyed_collection.h"
#include "study/ak/parameters.h"

namespace AK {

class ResultPoint {
  public:
    // n result values, all 0, and the two parameter values. A count below
    // 1 raises the out-of-range error and changes nothing.
    void Init(int count, double param1 = kNoValue, double param2 = kNoValue);
    // One saved row: parameter values from texts 0 and 1, result values 1
    // to `count` from texts 2 to count + 1, each read as its longest leading
    // number ("4,5" is 4, "x" is 0). Raises the out-of-range error for a
    // count below 1 or fewer texts than count + 2, and then changes nothing.
    void Load(const std::vector<std::string>& texts, int count);
    // Parameter value 0 or 1; any other index raises the out-of-range
    // error.
    double Param(int index) const;
    void SetParam(int index, double value);
    // Result value 1 to n; kNoValue elsewhere, and writing elsewhere does
    // nothing.
    double Value(int index) const;
    void SetValue(int index, double value);
    int Count() const { return static_cast<int>(m_values.size()); }

  private:
    double m_params[2] = {kNoValue, kNoValue};
    std::vector<double> m_values;
};

struct ResultHeader {
    double Value = 0;
    bool Different = false;
};

class ResultHeaders {
  public:
    std::shared_ptr<ResultHeader> Add(double value, bool isDifferent = false,
                                      const std::string& key = "");
    // Raises the missing-item error when there is none.
    std::shared_ptr<ResultHeader> Item(const IndexOrKey& which) const;
    std::shared_ptr<ResultHeader> Find(const IndexOrKey& which) const;
    long Count() const { return m_items.Count(); }
    void Remove(const IndexOrKey& which);
    bool Different = false;

  private:
    KeyedCollection<ResultHeader> m_items;
};

// One row of the table.
class ResultItem {
  public:
    void Add(std::shared_ptr<ResultPoint> point, const std::string& key = "");
    std::shared_ptr<ResultPoint> Item(const IndexOrKey& which) const;
    long Count() const { return m_items.Count(); }
    void Remove(const IndexOrKey& which);

  private:
    KeyedCollection<ResultPoint> m_items;
};

class ResultItems {
  public:
    // A new row with `first` as its first point.
    std::shared_ptr<ResultItem> Add(std::shared_ptr<ResultPoint> first, const std::string& key = "");
    std::shared_ptr<ResultItem> Item(const IndexOrKey& which) const;
    std::shared_ptr<ResultItem> Find(const IndexOrKey& which) const;
    long Count() const { return m_items.Count(); }
    // The points of every row together (a 32-bit count; beyond it the
    // overflow error).
    std::int32_t AllCount() const;
    void Remove(const IndexOrKey& which);

  private:
    KeyedCollection<ResultItem> m_items;
};

class ResultList {
  public:
    // Null when there is none (never fails).
    std::shared_ptr<ResultHeader> Header(const IndexOrKey& which) const;
    long HeadCount() const { return m_headers.Count(); }
    std::shared_ptr<ResultItem> Item(const IndexOrKey& which) const;
    long Count() const { return m_items.Count(); }
    std::int32_t AllCount() const { return m_items.AllCount(); }
    bool Different() const { return m_headers.Different; }
    // Appends the point to a new row (newRow) or to the last row (the
    // missing-item error when there is none, nothing changed), then keeps
    // the column's header: a new header with the point's parameter value 1
    // past the last one, else a header that disagrees with it is marked
    // Different, and so is the list.
    void Add(std::shared_ptr<ResultPoint> point, bool newRow = false);
    void Clear();
    const ResultHeaders& Headers() const { return m_headers; }
    const ResultItems& Items() const { return m_items; }

  private:
    ResultHeaders m_headers;
    ResultItems m_items;
};

}  // namespace AK
