// Hilditch's six deletion conditions and the connection number, tabled once per connectivity.
#include <cstddef>

#include "thin_internal.h"

namespace binimg {

namespace {

constexpr int kEdge[4] = {1, 3, 5, 7};

constexpr int magnitude(int v) {
  return v < 0 ? -v : v;
}

// The six deletion conditions for a foreground pixel's neighbourhood b.
bool deletable(int (&b)[9], Connectivity connectivity) {
  int background_edges = 0;
  for (const int k : kEdge) {
    background_edges += 1 - magnitude(b[k]);
  }
  if (background_edges == 0) {
    return false;
  }
  int present = 0;
  bool unmarked = false;
  for (int i = 1; i <= 8; ++i) {
    present += magnitude(b[i]);
    unmarked = unmarked || b[i] == 1;
  }
  if (present <= 1 || !unmarked || connection_number(b, connectivity) != 1) {
    return false;
  }
  // Deleting this pixel must not cut a marked neighbour off: test each as if it were background.
  for (int i = 1; i <= 8; ++i) {
    if (b[i] != -1) {
      continue;
    }
    b[i] = 0;
    const int connection = connection_number(b, connectivity);
    b[i] = -1;
    if (connection != 1) {
      return false;
    }
  }
  return true;
}

detail::DeletionTable make_table(Connectivity connectivity) {
  detail::DeletionTable table{};
  for (int code = 0; code < detail::kNeighbourhoods; ++code) {
    int b[9] = {1};
    for (int i = 1, rest = code; i <= 8; ++i, rest /= 3) {
      b[i] = rest % 3 == 2 ? -1 : rest % 3;
    }
    table[static_cast<std::size_t>(code)] = deletable(b, connectivity);
  }
  return table;
}

}  // namespace

int connection_number(const int (&b)[9], Connectivity connectivity) {
  const int absent = connectivity == Connectivity::eight ? 1 : 0;
  int d[10] = {};
  for (int i = 0; i < 10; ++i) {
    const int j = i == 9 ? 1 : i;
    d[i] = (b[j] == 1 || b[j] == -1 ? 1 : 0) ^ absent;
  }
  int n = 0;
  for (const int k : kEdge) {
    n += d[k] - d[k] * d[k + 1] * d[k + 2];
  }
  return n;
}

namespace detail {

const DeletionTable& deletion_table(Connectivity connectivity) {
  static const DeletionTable four = make_table(Connectivity::four);
  static const DeletionTable eight = make_table(Connectivity::eight);
  return connectivity == Connectivity::eight ? eight : four;
}

}  // namespace detail

}  // namespace binimg
