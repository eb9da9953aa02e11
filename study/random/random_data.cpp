/*
 * Keeps a chain of numbered points, evaluates the curve through them, and moves the chain to and
 * from text and small binary files. Curve evaluation and saving reach the points through the
 * 1-based Item, and Divide samples the same curve that Ordinate computes. Loading builds a
 * separate object and replaces the target only at the end, so a failure part way leaves the old
 * points in place. The file functions add a length prefix and a size limit around that text and
 * report failures as messages.
 */
#include "study/random/random_data.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/forms/number_text.h"

namespace {

// Empty pieces are kept, and text without the separator comes back as one piece. The result
// therefore has at least one element, which lets Load look at field 0 unchecked.
std::vector<std::string_view> RandomSplit(std::string_view text, char at) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(at, start);
        if (end == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// The count field: an optional sign and decimal digits, nothing else.
bool RandomReadCount(std::string_view field, long long& count) {
    std::size_t i = 0;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    if (i == field.size()) return false;
    long long value = 0;
    for (; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') return false;
        value = value * 10 + (field[i] - '0');
        // Stopping at a billion inside the loop keeps a long run of digits from overflowing the
        // accumulator.
        if (value > 1'000'000'000) return false;
    }
    count = negative ? -value : value;
    return true;
}

}  // namespace

RandomData::RandomData() { Init(0, 1, 0, 1); }

void RandomData::Init(double min, double max, double first, double last) {
    m_points = {first, last};
    // A NaN bound fails this comparison too and falls back to 0 to 1, so the range keeps a
    // positive width, which SetMinMax divides by.
    if (min < max) {
        m_min = min;
        m_max = max;
    } else {
        m_min = 0;
        m_max = 1;
    }
}

void RandomData::Clear() { m_points = {m_min, m_max}; }

void RandomData::AddPoint(double value, int after) {
    const int n = Count();
    if (after < 0 || after > n) after = n;
    m_points.insert(m_points.begin() + after, value);
}

void RandomData::DelPoint(int index) {
    // Refusing below three points keeps the two ends that Ordinate and Save count on.
    if (index < 1 || index > Count() || Count() < 3) return;
    m_points.erase(m_points.begin() + (index - 1));
}

double RandomData::Item(int index) const {
    return index >= 1 && index <= Count() ? m_points[static_cast<std::size_t>(index - 1)] : 0.0;
}

void RandomData::SetItem(int index, double value) {
    if (index >= 1 && index <= Count()) m_points[static_cast<std::size_t>(index - 1)] = value;
}

void RandomData::SetMinMax(double newMin, double newMax, bool stretch) {
    if (!(newMax > newMin)) return;
    if (stretch) {
        // The old bounds are needed for the mapping, so they are replaced only after the loop.
        // Going from 0..1 to 10..20, the scale is 10 and a point at 0.5 lands on 10 + 10 * 0.5 =
        // 15.
        const double scale = (newMax - newMin) / (m_max - m_min);
        for (double& p : m_points) p = newMin + scale * (p - m_min);
    }
    m_min = newMin;
    m_max = newMax;
}

std::vector<double> RandomData::Sorted() const {
    std::vector<double> out = m_points;
    std::sort(out.begin(), out.end());
    return out;
}

void RandomData::Divide() {
    const int n = Count();
    // The new chain is collected apart because Ordinate still reads the old points; inserting in
    // place would shift the neighbours that shape the next midpoint. Three points 0, 1, 0 with
    // Smooth become 0, 0.75, 1, 0.75, 0.
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(2 * n - 1));
    for (int i = 1; i <= n; ++i) {
        out.push_back(Item(i));
        if (i < n) out.push_back(Ordinate(i + 0.5));
    }
    m_points = std::move(out);
}

double RandomData::Ordinate(double x) const {
    const int n = Count();
    // Written as a negation so that NaN also ends here. Together with the next test it keeps x
    // within 1 to n before the conversion to int.
    if (!(x >= 1)) return Item(1);
    if (x >= n) return Item(n);
    const int k = static_cast<int>(std::floor(x));
    const double t = x - k;
    const double pk = Item(k), pk1 = Item(k + 1);
    // Two points have no third neighbour to take a tangent from, so they are joined straight even
    // with Smooth set.
    if (!m_smooth || n == 2) return pk + t * (pk1 - pk);
    const double u = 1 - t;
    if (k == 1) {
        // The control point steps back from point 2 by half its tangent (P3 - P1) / 2, so this
        // piece meets the next one with the same slope. For points 0, 1, 0 at x = 1.5, c is 1 and
        // the result is 0.5 + 0.25 = 0.75.
        const double c = pk1 - (Item(3) - pk) / 4;
        return u * u * pk + 2 * t * u * c + t * t * pk1;
    }
    if (k == n - 1) {
        const double c = pk + (pk1 - Item(k - 1)) / 4;
        return u * u * pk + 2 * t * u * c + t * t * pk1;
    }
    // Here k runs from 2 to n - 2, so both outer neighbours exist. Each control point lies a third
    // of its end's tangent away, which gives the 6 after halving. For 0, 0, 1, 1 at x = 2.5 they
    // are 1/6 and 5/6, and the curve passes through 0.5.
    const double c1 = pk + (pk1 - Item(k - 1)) / 6;
    const double c2 = pk1 - (Item(k + 2) - pk) / 6;
    return u * u * u * pk + 3 * t * u * u * c1 + 3 * t * t * u * c2 + t * t * t * pk1;
}

std::string RandomData::Save() const {
    // Each number with the digits it needs to read back as itself.
    const auto number = [](double value) { return Forms::InvariantExactNumberText(value); };
    const int n = Count();
    // The space before the first semicolon keeps the last point a field of its own when Load
    // splits at spaces. Both end points stand in this header, so the loop below adds only the
    // inner ones.
    std::string text = "Random " + number(m_min) + " " + number(m_max) + " " + std::to_string(n) +
                       " " + (m_smooth ? "Smooth" : "Linear") + " " + number(Item(1)) + " " +
                       number(Item(n)) + " ;";
    for (int i = 2; i < n; ++i) text += number(Item(i)) + ";";
    return text;
}

RandomData::LoadResult RandomData::Load(std::string_view text, std::string* error) {
    auto bad = [error](const std::string& why) {
        if (error != nullptr) *error = why;
        return LoadResult::kBad;
    };
    if (text.size() > kMaxTextBytes) return bad("the points text is longer than its limit");
    const std::vector<std::string_view> fields = RandomSplit(text, ' ');
    if (fields[0] != "Random") return LoadResult::kNotRandom;
    if (fields.size() < 7) return bad("the points text has fewer than seven fields");
    long long count = 0;
    if (!RandomReadCount(fields[3], count))
        return bad("the count of points \"" + std::string(fields[3]) + "\" is not an integer");
    const std::vector<std::string_view> parts = RandomSplit(text, ';');
    // Parts 1 to n - 2 hold the inner points, each closed by a semicolon:
    // the part after the last semicolon is no point.
    if (count - 2 > static_cast<long long>(parts.size()) - 2)
        return bad("the points text holds fewer inner points than its count of " +
                   std::to_string(count));
    RandomData copy;
    // Any other word than "Smooth" is read as the straight chain.
    copy.m_smooth = fields[4] == "Smooth";
    copy.Init(Forms::Val(fields[1]), Forms::Val(fields[2]), Forms::Val(fields[5]),
              Forms::Val(fields[6]));
    // A count below 2 skips this loop and leaves the two end points from Init. Otherwise inner
    // point i goes in after point i, which keeps the last point at the end.
    for (long long i = 1; i <= count - 2; ++i)
        copy.AddPoint(Forms::Val(parts[static_cast<std::size_t>(i)]), static_cast<int>(i));
    *this = std::move(copy);
    return LoadResult::kLoaded;
}

namespace RandomExchangeFile {

namespace {

// A failure of the system's keeps the exchange file's own words; a name
// that is no regular file is told as the open tells it.
std::string ExchangeFileError(const CFileException& e, std::string systemFailure) {
    return e.m_lOsError > 0 ? std::move(systemFailure) : std::string(e.what());
}

}  // namespace

bool Write(const std::string& path, const std::string& text, std::string* error) {
    if (text.size() > kMaxText) {
        if (error != nullptr)
            *error = "the points text has " + std::to_string(text.size()) +
                     " bytes, more than an exchange file holds (" + std::to_string(kMaxText) + ")";
        return false;
    }
    // An existing file keeps what lies behind the record. The open refuses
    // a FIFO or a device in words rather than waiting on it.
    try {
        CFile file(path, CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate);
        const unsigned char length[2] = {static_cast<unsigned char>(text.size() & 0xFF),
                                         static_cast<unsigned char>(text.size() >> 8)};
        file.Write(length, 2);
        file.Write(text.data(), static_cast<unsigned>(text.size()));
        // Closing inside the try block lets a failure raised by the close be reported like a
        // failed write.
        file.Close();
    } catch (const CFileException& e) {
        if (error != nullptr) *error = ExchangeFileError(e, "cannot write " + path);
        return false;
    }
    return true;
}

bool Read(const std::string& path, std::string& text, std::string* error) {
    try {
        CFile file(path, CFile::modeRead | CFile::shareDenyWrite);
        unsigned char length[2] = {0, 0};
        if (file.Read(length, 2) != 2) {
            if (error != nullptr) *error = path + " is too short for an exchange file";
            return false;
        }
        const std::size_t size = length[0] | (std::size_t{length[1]} << 8);
        // Two length bytes can say up to 65535, so the limit is checked before the buffer is made.
        if (size > kMaxText) {
            if (error != nullptr)
                *error = path + " says its text has " + std::to_string(size) +
                         " bytes, more than an exchange file holds (" + std::to_string(kMaxText) +
                         ")";
            return false;
        }
        std::string read(size, '\0');
        if (file.Read(read.data(), static_cast<unsigned>(size)) != size) {
            if (error != nullptr) *error = path + " is shorter than its length says";
            return false;
        }
        text = std::move(read);
    } catch (const CFileException& e) {
        if (error != nullptr) *error = ExchangeFileError(e, "cannot read " + path);
        return false;
    }
    return true;
}

bool ReadPoints(const std::string& path, RandomData& points, std::string* error, bool* notRandom) {
    if (notRandom != nullptr) *notRandom = false;
    std::string text;
    if (!Read(path, text, error)) return false;
    RandomData read;
    std::string why;
    switch (read.Load(text, &why)) {
        case RandomData::LoadResult::kLoaded:
            break;
        case RandomData::LoadResult::kNotRandom:
            // `error` is not filled in on this path; a caller tells it apart from other failures
            // by `notRandom`.
            if (notRandom != nullptr) *notRandom = true;
            return false;
        case RandomData::LoadResult::kBad:
            if (error != nullptr) *error = path + ": " + why;
            return false;
    }
    const std::size_t written = read.Save().size();
    if (written > kMaxText) {
        if (error != nullptr)
            *error = path + ": its points written again take " + std::to_string(written) +
                     " bytes, more than an exchange file holds (" + std::to_string(kMaxText) + ")";
        return false;
    }
    points = std::move(read);
    return true;
}

}  // namespace RandomExchangeFile
