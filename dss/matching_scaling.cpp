// The assignment problem: minimise the sum of the costs c_ij = E_j - e_ij
// over a perfect matching, e_ij the binary exponent of a_ij and E_j the
// largest in column j (so every cost is a nonnegative integer). Dual
// variables u (rows) and v (columns) keep c_ij - u_i - v_j >= 0, with
// equality on the matching. The start takes row minima, then column minima,
// and matches greedily along the edges whose reduced cost is 0; every row
// left over is matched by a shortest augmenting path (Dijkstra over the
// columns with reduced costs), after which the duals of the columns it
// reached are lowered so that the path's edges become tight. The scaling is
// then er_i = u_i, ec_j = v_j - E_j: the scaled exponent of a_ij is
// u_i + v_j - c_ij <= 0, and 0 on the matching.
#include "dss/matching_scaling.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "dss/equilibration.h"

namespace {

constexpr int kNone = -1;
constexpr std::int64_t kFar = INT64_MAX / 4;

template <class T>
std::unique_ptr<T[]> allocate(std::size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count > 0 ? count : 1]);
}

struct HeapItem {
  std::int64_t distance;
  std::int32_t column;
};

// A binary min-heap on distance in a fixed array; stale items are skipped by
// the caller.
struct Heap {
  HeapItem* items;
  std::size_t size = 0;

  void push(HeapItem item) {
    std::size_t i = size++;
    while (i > 0) {
      const std::size_t parent = (i - 1) / 2;
      if (items[parent].distance <= item.distance) break;
      items[i] = items[parent];
      i = parent;
    }
    items[i] = item;
  }
  HeapItem pop() {
    const HeapItem top = items[0];
    const HeapItem last = items[--size];
    std::size_t i = 0;
    for (;;) {
      std::size_t child = 2 * i + 1;
      if (child >= size) break;
      if (child + 1 < size && items[child + 1].distance < items[child].distance) ++child;
      if (items[child].distance >= last.distance) break;
      items[i] = items[child];
      i = child;
    }
    if (size > 0) items[i] = last;
    return top;
  }
};

struct Assignment {
  std::int32_t n;
  const std::int32_t* row_starts;
  const std::int32_t* columns;
  const int* cost;           // per entry; INT_MIN for a zero entry
  std::int64_t* u;           // row duals
  std::int64_t* v;           // column duals
  std::int32_t* column_of;   // matched column of each row, or kNone
  std::int32_t* row_of;      // matched row of each column, or kNone
  std::int64_t* matched_cost;  // cost of each row's matched entry
  // Work for the augmenting paths.
  std::int64_t* distance;    // per column
  std::int32_t* previous;    // row from which each column was reached
  std::int32_t* previous_entry;  // that row's entry in the column
  bool* finished;            // per column
  std::int32_t* touched;     // columns given a distance in this search
  Heap heap;
};

// Finds a shortest augmenting path from the unmatched row `start`, updates
// the duals and flips the path. False when no unmatched column is reachable.
bool augment(Assignment& a, std::int32_t start) {
  std::size_t touched = 0;
  a.heap.size = 0;
  auto relax = [&](std::int32_t i, std::int64_t base) {
    for (std::int32_t k = a.row_starts[i] - 1; k < a.row_starts[i + 1] - 1; ++k) {
      if (a.cost[k] == INT_MIN) continue;
      const std::int32_t j = a.columns[k] - 1;
      if (a.finished[j]) continue;
      const std::int64_t d = base + a.cost[k] - a.u[i] - a.v[j];
      if (d < a.distance[j]) {
        if (a.distance[j] == kFar) a.touched[touched++] = j;
        a.distance[j] = d;
        a.previous[j] = i;
        a.previous_entry[j] = k;
        a.heap.push({d, j});
      }
    }
  };
  relax(start, 0);
  std::int32_t sink = kNone;
  std::int64_t length = 0;
  while (a.heap.size > 0) {
    const HeapItem item = a.heap.pop();
    const std::int32_t j = item.column;
    if (a.finished[j] || item.distance != a.distance[j]) continue;
    a.finished[j] = true;
    if (a.row_of[j] == kNone) {
      sink = j;
      length = item.distance;
      break;
    }
    relax(a.row_of[j], item.distance);
  }
  if (sink != kNone) {
    // Columns settled before the sink move their duals down by the slack of
    // their distance; each row matched to one keeps its matched edge tight.
    for (std::size_t t = 0; t < touched; ++t) {
      const std::int32_t j = a.touched[t];
      if (a.finished[j] && j != sink) {
        a.v[j] -= length - a.distance[j];
        const std::int32_t i = a.row_of[j];
        a.u[i] = a.matched_cost[i] - a.v[j];
      }
    }
    for (std::int32_t j = sink;;) {
      const std::int32_t i = a.previous[j];
      const std::int32_t next = a.column_of[i];
      a.column_of[i] = j;
      a.row_of[j] = i;
      a.matched_cost[i] = a.cost[a.previous_entry[j]];
      a.u[i] = a.matched_cost[i] - a.v[j];
      if (i == start) break;
      j = next;
    }
  }
  for (std::size_t t = 0; t < touched; ++t) {
    a.distance[a.touched[t]] = kFar;
    a.finished[a.touched[t]] = false;
  }
  return sink != kNone;
}

}  // namespace

MatchingResult matching_scaling(std::int32_t n, const std::int32_t* row_starts,
                                const std::int32_t* columns, const double* values, int* er,
                                int* ec) {
  const std::size_t size = static_cast<std::size_t>(n);
  const std::size_t count = static_cast<std::size_t>(row_starts[n] - 1);
  auto cost = allocate<int>(count);
  auto largest = allocate<int>(size);
  auto u = allocate<std::int64_t>(size);
  auto v = allocate<std::int64_t>(size);
  auto column_of = allocate<std::int32_t>(size);
  auto row_of = allocate<std::int32_t>(size);
  auto matched_cost = allocate<std::int64_t>(size);
  auto distance = allocate<std::int64_t>(size);
  auto previous = allocate<std::int32_t>(size);
  auto previous_entry = allocate<std::int32_t>(size);
  auto finished = allocate<bool>(size);
  auto touched = allocate<std::int32_t>(size);
  auto heap = allocate<HeapItem>(count + size);
  if (!cost || !largest || !u || !v || !column_of || !row_of || !matched_cost || !distance ||
      !previous || !previous_entry || !finished || !touched || !heap)
    return MatchingResult::no_memory;

  for (std::size_t j = 0; j < size; ++j) largest[j] = INT_MIN;
  for (std::size_t k = 0; k < count; ++k) {
    cost[k] = values[k] != 0 ? binary_exponent(values[k]) : INT_MIN;
    const std::int32_t j = columns[k] - 1;
    if (cost[k] > largest[j]) largest[j] = cost[k];
  }
  for (std::size_t j = 0; j < size; ++j)
    if (largest[j] == INT_MIN) return MatchingResult::no_matching;
  for (std::size_t k = 0; k < count; ++k)
    if (cost[k] != INT_MIN) cost[k] = largest[columns[k] - 1] - cost[k];

  // Start: row minima, then column minima of what is left.
  for (std::int32_t i = 0; i < n; ++i) {
    std::int64_t low = kFar;
    for (std::int32_t k = row_starts[i] - 1; k < row_starts[i + 1] - 1; ++k)
      if (cost[k] != INT_MIN && cost[k] < low) low = cost[k];
    if (low == kFar) return MatchingResult::no_matching;
    u[i] = low;
    column_of[i] = row_of[i] = kNone;
    v[i] = kFar;
    distance[i] = kFar;
    finished[i] = false;
  }
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t k = row_starts[i] - 1; k < row_starts[i + 1] - 1; ++k) {
      if (cost[k] == INT_MIN) continue;
      const std::int32_t j = columns[k] - 1;
      if (cost[k] - u[i] < v[j]) v[j] = cost[k] - u[i];
    }
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t k = row_starts[i] - 1; k < row_starts[i + 1] - 1; ++k) {
      if (cost[k] == INT_MIN) continue;
      const std::int32_t j = columns[k] - 1;
      if (row_of[j] == kNone && cost[k] - u[i] - v[j] == 0) {
        column_of[i] = j;
        row_of[j] = i;
        matched_cost[i] = cost[k];
        break;
      }
    }

  Assignment a{n,         row_starts,   columns,         cost.get(),     u.get(),
               v.get(),   column_of.get(), row_of.get(), matched_cost.get(), distance.get(),
               previous.get(), previous_entry.get(), finished.get(), touched.get(),
               Heap{heap.get()}};
  for (std::int32_t i = 0; i < n; ++i)
    if (column_of[i] == kNone && !augment(a, i)) return MatchingResult::no_matching;

  for (std::int32_t i = 0; i < n; ++i) er[i] = static_cast<int>(u[i]);
  for (std::int32_t j = 0; j < n; ++j) ec[j] = static_cast<int>(v[j] - largest[j]);
  return MatchingResult::scaled;
}
