#pragma once
// RandomData: the chain of points a Random iterator hands out, one value
// per computed point of a study, and the curve drawn through them.
//
// Points are numbered 1 to n (n at least 2, always); point i sits at
// abscissa i. The range Min to Max always has Min < Max. With Smooth the
// curve between inner points is a cubic Bezier segment with Catmull-Rom
// tangents and the two end segments are quadratic; without it (or with
// two points) the curve is the straight chain.
//
// The data text ("Random Min Max n Smooth|Linear P1 Pn ;P2;...;Pn-1;") is
// how sessions and exchange files keep the points. Load parses a text into
// a copy and takes it only when the whole text is good, so a bad text
// leaves the points as they were.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class RandomData {
  public:
    // The longest data text read or written: a session keeps it on one line,
    // and a chain of some hundred thousand points stays well inside it.
    static constexpr std::size_t kMaxTextBytes = 4 * 1024 * 1024;

    // Range 0 to 1, points 0 and 1, smooth.
    RandomData();

    // Exactly two points, First and Last; the range Min to Max, or 0 to 1
    // when Min is not below Max. Smooth is left as it is.
    void Init(double min, double max, double first, double last);
    // Exactly two points: Min and Max.
    void Clear();
    // Inserts a point after point `after` (it becomes point after + 1); an
    // `after` below 0 or above n appends it.
    void AddPoint(double value, int after);
    // Removes point `index` when it exists and more than two remain.
    void DelPoint(int index);
    // Point `index`, 0 outside 1 to n; SetItem outside 1 to n does nothing.
    double Item(int index) const;
    void SetItem(int index, double value);
    int Count() const { return static_cast<int>(m_points.size()); }
    double Min() const { return m_min; }
    double Max() const { return m_max; }
    // Nothing unless newMax > newMin. With `stretch` every point is mapped
    // linearly from the old range onto the new one; then the range changes.
    void SetMinMax(double newMin, double newMax, bool stretch);
    bool Smooth() const { return m_smooth; }
    void SetSmooth(bool smooth) { m_smooth = smooth; }
    // The point values in ascending order (index 0 is the least).
    std::vector<double> Sorted() const;
    // 2n - 1 points: the old ones at odd numbers and the curve's value
    // halfway between each neighbouring pair at the even numbers.
    void Divide();
    // The curve at abscissa x: point 1 left of 1, point n from n on.
    double Ordinate(double x) const;

    // The data text of the points.
    std::string Save() const;
    enum class LoadResult {
        kLoaded,     // the points, range and flag are the text's
        kNotRandom,  // the first field is not "Random": nothing changed
        kBad,        // malformed (see `error`): nothing changed
    };
    LoadResult Load(std::string_view text, std::string* error = nullptr);

  private:
    std::vector<double> m_points;
    double m_min = 0;
    double m_max = 1;
    bool m_smooth = true;
};

// The exchange file of points (".akc"): a 2-byte little-endian length L and
// L bytes of data text, at the start of the file. Writing keeps whatever a
// longer existing file holds behind them; reading ignores it.
namespace RandomExchangeFile {

// The longest text an exchange file holds (a record of 16384 bytes).
inline constexpr std::size_t kMaxText = 16382;

// False with `error` when the text is too long or the file cannot be
// written.
bool Write(const std::string& path, const std::string& text, std::string* error);
// False with `error` when the file cannot be read, is shorter than its
// length says, or its length is above kMaxText.
bool Read(const std::string& path, std::string& text, std::string* error);
// The points of an exchange file: Read, then RandomData::Load. Refused
// (false with `error`, `points` unchanged) also when the points' text as
// Save writes it would not fit an exchange file again (a point spelt
// shorter than its number, such as an empty one, grows when written), so
// whatever is imported can be exported. `notRandom` tells a text of
// another iterator (nothing is changed then either).
bool ReadPoints(const std::string& path, RandomData& points, std::string* error,
                bool* notRandom = nullptr);

}  // namespace RandomExchangeFile
