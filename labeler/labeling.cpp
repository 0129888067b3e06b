#include "labeling.h"

#include <cstdio>
#include <new>

namespace labeler {

namespace {

// The counts fit an int: the image is at most kLabelSide x kLabelSide.
int small(std::int64_t count) {
  return static_cast<int>(count);
}

class TablesConsole final : public binimg::compat::LabelObserver {
 public:
  void provisional_labels(const binimg::compat::LabelTables& t) override {
    std::printf("CNT=%d\n", t.count);
    // The last label's count is not listed.
    for (std::int32_t l = 1; l < t.count; ++l) {
      std::printf("LAB_NUM_P=%d\n", small(t.pixels[static_cast<std::size_t>(l)]));
    }
  }

  void equivalence_pairs(const binimg::compat::LabelTables& t) override {
    // CNT + 1 lines whatever the number of pairs: empty entries show as 0=0, and pairs recorded
    // beyond index CNT are not shown.
    for (std::size_t k = 0; k <= static_cast<std::size_t>(t.count); ++k) {
      const binimg::compat::LabelPair pair =
          k < t.pairs.size() ? t.pairs[k] : binimg::compat::LabelPair{};
      std::printf("lookups:%d=%d\n", pair.first, pair.second);
    }
  }

  void representatives(const binimg::compat::LabelTables& t) override {
    for (std::int32_t l = 1; l <= t.count; ++l) {
      std::printf("%d=%d\n", l, t.representative[static_cast<std::size_t>(l)]);
    }
  }

  void final_labels(const binimg::compat::LabelTables& t) override {
    std::printf("CNT=%d\n", t.count);
  }
};

}  // namespace

void provisional_labels() {
  binimg::compat::provisional_labels(image1_view(), tables);
}

void equivalence_pairs() {
  binimg::compat::equivalence_pairs(tables);
}

void resolve_equivalences() {
  binimg::compat::resolve_equivalences(tables);
}

void final_labels() {
  binimg::compat::final_labels(tables);
}

void Labeling() {
  std::puts(" Let begining the first Labeling !");
  TablesConsole console;
  try {
    binimg::compat::label_traced(image1_view(), tables, &console);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
}

}  // namespace labeler
