/*
 * Cuts a mesh graph into halves and separators to get an elimination order, and factorises a
 * matrix already put in such an order. The two parts share no state: permuting the matrix, the
 * right-hand side and the solution is left to the caller. Factorize first walks the pattern alone
 * to size L exactly, then computes L one row at a time, appending each entry to its column. Solve
 * only reads that factor, so it needs a Factorize that returned kFactored before it.
 */
#include "solver/stress/sparse_ldlt.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

namespace SolverSpaceStress {

namespace {

// Parts this small are numbered as they come: their fill is bounded by
// their size.
constexpr std::size_t kSmallPart = 24;

// Good for one Run, which moves the order out. The four inputs are held by reference and must
// outlive the object.
class Dissection {
  public:
    Dissection(const std::vector<double>& x, const std::vector<double>& y,
               const std::vector<int64_t>& offsets, const std::vector<int32_t>& adjacency)
        : m_x(x), m_y(y), m_offsets(offsets), m_adjacency(adjacency), m_stamp(x.size(), 0) {
        m_order.reserve(x.size());
    }

    std::vector<int32_t> Run() {
        std::vector<int32_t> all(m_x.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
        Order(std::move(all));
        return std::move(m_order);
    }

  private:
    // Both recursive calls get fewer nodes than came in, so the recursion ends: 25 nodes give 12
    // on the left and 13 shared between the right and the separator.
    void Order(std::vector<int32_t> nodes) {
        if (nodes.size() <= kSmallPart) {
            m_order.insert(m_order.end(), nodes.begin(), nodes.end());
            return;
        }
        double x0 = m_x[static_cast<std::size_t>(nodes[0])], x1 = x0;
        double y0 = m_y[static_cast<std::size_t>(nodes[0])], y1 = y0;
        for (const int32_t n : nodes) {
            const double x = m_x[static_cast<std::size_t>(n)], y = m_y[static_cast<std::size_t>(n)];
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        const std::vector<double>& along = (x1 - x0 >= y1 - y0) ? m_x : m_y;
        const auto half = nodes.begin() + static_cast<std::ptrdiff_t>(nodes.size() / 2);
        // Mesh nodes often share a coordinate. The node number breaks the tie, so which nodes fall
        // in each half does not depend on the sequence they came in.
        std::nth_element(nodes.begin(), half, nodes.end(), [&along](int32_t a, int32_t b) {
            const double pa = along[static_cast<std::size_t>(a)];
            const double pb = along[static_cast<std::size_t>(b)];
            return pa < pb || (pa == pb && a < b);
        });
        std::vector<int32_t> left(nodes.begin(), half);
        // A new stamp per call marks the left half without clearing m_stamp. Stamps start at 1, so
        // the initial 0 matches no call.
        const int32_t stamp = ++m_nextStamp;
        for (const int32_t n : left) m_stamp[static_cast<std::size_t>(n)] = stamp;
        std::vector<int32_t> right, separator;
        for (auto it = half; it != nodes.end(); ++it) {
            const auto n = static_cast<std::size_t>(*it);
            bool touches = false;
            // Only the rows of the second half are searched, so an edge must be listed at both of
            // its nodes to be seen here.
            for (int64_t p = m_offsets[n]; p < m_offsets[n + 1] && !touches; ++p)
                touches =
                    m_stamp[static_cast<std::size_t>(m_adjacency[static_cast<std::size_t>(p)])] ==
                    stamp;
            (touches ? separator : right).push_back(*it);
        }
        // Freed before the recursion, so that outer calls do not hold their lists while inner ones
        // run.
        nodes.clear();
        nodes.shrink_to_fit();
        Order(std::move(left));
        Order(std::move(right));
        // No edge joins left and right, so eliminating one puts no fill in the other. The
        // separator couples them and must follow both.
        m_order.insert(m_order.end(), separator.begin(), separator.end());
    }

    const std::vector<double>& m_x;
    const std::vector<double>& m_y;
    const std::vector<int64_t>& m_offsets;
    const std::vector<int32_t>& m_adjacency;
    std::vector<int32_t> m_stamp;
    int32_t m_nextStamp = 0;
    std::vector<int32_t> m_order;
};

}  // namespace

std::vector<int32_t> NestedDissection(const std::vector<double>& x, const std::vector<double>& y,
                                      const std::vector<int64_t>& offsets,
                                      const std::vector<int32_t>& adjacency) {
    assert(x.size() == y.size() && offsets.size() == x.size() + 1);
    return Dissection(x, y, offsets, adjacency).Run();
}

SparseLdlt::Status SparseLdlt::Factorize(const UpperColumns& a, const std::function<void()>& poll) {
    const int32_t n = a.n;
    const auto un = static_cast<std::size_t>(n);
    m_n = n;
    m_failedColumn = -1;
    m_lp.assign(un + 1, 0);
    m_d.assign(un, 0.0);
    std::vector<int32_t> parent(un, -1), flag(un, -1), count(un, 0);

    // The elimination tree and the column counts of L.
    for (int32_t k = 0; k < n; ++k) {
        flag[static_cast<std::size_t>(k)] = k;
        for (int64_t p = a.start[static_cast<std::size_t>(k)];
             p < a.start[static_cast<std::size_t>(k) + 1]; ++p) {
            int32_t i = a.index[static_cast<std::size_t>(p)];
            if (i >= k) continue;
            // Each node on the way up the tree from i is an entry of row k of L; the walk stops
            // where an earlier one passed, or at k. If columns 1 and 2 both hold row 0, column 1
            // sets parent[0] = 1, and column 2 then counts 0 and 1: L(2,1) is fill.
            for (; flag[static_cast<std::size_t>(i)] != k;
                 i = parent[static_cast<std::size_t>(i)]) {
                auto& up = parent[static_cast<std::size_t>(i)];
                if (up == -1) up = k;
                ++count[static_cast<std::size_t>(i)];
                flag[static_cast<std::size_t>(i)] = k;
            }
        }
    }
    // Counts 2, 1, 0 give the starts 0, 2, 3, 3.
    for (std::size_t k = 0; k < un; ++k) m_lp[k + 1] = m_lp[k] + count[k];
    m_li.assign(static_cast<std::size_t>(m_lp[un]), 0);
    m_lx.assign(static_cast<std::size_t>(m_lp[un]), 0.0);

    // Row k of L from the sparse triangular solve along the tree.
    std::vector<double> work(un, 0.0);
    std::vector<int32_t> pattern(un, 0);
    std::fill(flag.begin(), flag.end(), -1);
    // From here count[i] is how many entries of column i are written, so the next goes to m_lp[i]
    // + count[i].
    std::fill(count.begin(), count.end(), 0);
    for (int32_t k = 0; k < n; ++k) {
        if (poll && k % kPollColumns == kPollColumns - 1) poll();
        const auto uk = static_cast<std::size_t>(k);
        std::size_t top = un;
        flag[uk] = k;
        double diagonal = 0.0;
        for (int64_t p = a.start[uk]; p < a.start[uk + 1]; ++p) {
            int32_t i = a.index[static_cast<std::size_t>(p)];
            const double v = a.value[static_cast<std::size_t>(p)];
            if (i == k) diagonal += v;
            work[static_cast<std::size_t>(i)] += v;
            std::size_t length = 0;
            for (; flag[static_cast<std::size_t>(i)] != k;
                 i = parent[static_cast<std::size_t>(i)]) {
                // The front of pattern holds the current path, the back the finished ones. They
                // cannot meet, as row k has at most k distinct entries. Each path goes in before
                // the earlier ones, so a column comes before its ancestors, which its update
                // changes.
                pattern[length++] = i;
                flag[static_cast<std::size_t>(i)] = k;
            }
            while (length > 0) pattern[--top] = pattern[--length];
        }
        double d = work[uk];
        work[uk] = 0.0;
        for (; top < un; ++top) {
            const auto i = static_cast<std::size_t>(pattern[top]);
            const double yi = work[i];
            // Cleared as it is used, so work is all zeros again for the next row.
            work[i] = 0.0;
            const int64_t end = m_lp[i] + count[i];
            for (int64_t p = m_lp[i]; p < end; ++p)
                work[static_cast<std::size_t>(m_li[static_cast<std::size_t>(p)])] -=
                    m_lx[static_cast<std::size_t>(p)] * yi;
            // For the rows (4, 2) and (2, 3), row 1 has yi = 2, so l = 0.5 and the pivot is 3 - 1
            // = 2.
            const double l = yi / m_d[i];
            d -= l * yi;
            m_li[static_cast<std::size_t>(end)] = k;
            m_lx[static_cast<std::size_t>(end)] = l;
            ++count[i];
        }
        m_d[uk] = d;
        // Tested first, because a NaN also fails the comparison below and would be reported as not
        // positive.
        if (!std::isfinite(d)) {
            m_failedColumn = k;
            return Status::kNotFinite;
        }
        if (!(d > kSingularPivot * std::fabs(diagonal))) {
            m_failedColumn = k;
            return Status::kNotPositive;
        }
    }
    return Status::kFactored;
}

void SparseLdlt::Solve(std::vector<double>& b) const {
    assert(b.size() == static_cast<std::size_t>(m_n));
    const auto un = static_cast<std::size_t>(m_n);
    for (std::size_t j = 0; j < un; ++j) {
        const double xj = b[j];
        // A zero changes nothing below it, which saves whole columns when b is sparse.
        if (xj == 0.0) continue;
        for (int64_t p = m_lp[j]; p < m_lp[j + 1]; ++p)
            b[static_cast<std::size_t>(m_li[static_cast<std::size_t>(p)])] -=
                m_lx[static_cast<std::size_t>(p)] * xj;
    }
    for (std::size_t j = 0; j < un; ++j) b[j] /= m_d[j];
    // Runs backwards because row j of the transposed factor needs the final values of the rows
    // after it.
    for (std::size_t j = un; j-- > 0;) {
        double xj = b[j];
        for (int64_t p = m_lp[j]; p < m_lp[j + 1]; ++p)
            xj -= m_lx[static_cast<std::size_t>(p)] *
                  b[static_cast<std::size_t>(m_li[static_cast<std::size_t>(p)])];
        b[j] = xj;
    }
}

}  // namespace SolverSpaceStress
