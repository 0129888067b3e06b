// The union-find over provisional labels that the labelings share: each tree rooted at its
// smallest label, so that numbering the roots in label order numbers the regions in the raster
// order of their first pixels. Label 0 is the background and never joins a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "binimg/error.h"

namespace binimg::detail {

class LabelForest {
 public:
  LabelForest() : parent_(1, 0) {}

  std::int32_t add() {
    if (parent_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw Error("too many regions for 32-bit labels");
    }
    const auto label = static_cast<std::int32_t>(parent_.size());
    parent_.push_back(label);
    return label;
  }

  std::int32_t find(std::int32_t label) {
    while (parent_[at(label)] != label) {
      parent_[at(label)] = parent_[at(parent_[at(label)])];
      label = parent_[at(label)];
    }
    return label;
  }

  // The root of the joined trees: the smaller one, so a parent is always below its child.
  std::int32_t unite(std::int32_t a, std::int32_t b) {
    a = find(a);
    b = find(b);
    if (a < b) {
      parent_[at(b)] = a;
      return a;
    }
    parent_[at(a)] = b;
    return b;
  }

  // The provisional labels handed out, 0 excluded.
  std::int32_t count() const { return static_cast<std::int32_t>(parent_.size() - 1); }

  // Takes in another forest's labels, each raised by `offset` (this forest's count so far).
  void append(const LabelForest& band) {
    const auto offset = static_cast<std::int64_t>(parent_.size() - 1);
    if (offset + band.count() > std::numeric_limits<std::int32_t>::max()) {
      throw Error("too many regions for 32-bit labels");
    }
    for (std::size_t l = 1; l < band.parent_.size(); ++l) {
      parent_.push_back(static_cast<std::int32_t>(band.parent_[l] + offset));
    }
  }

  // Final label of every provisional label: the roots numbered 1.. in label order.
  std::vector<std::int32_t> final_labels() const {
    std::vector<std::int32_t> final_label(parent_.size(), 0);
    std::int32_t next = 0;
    for (std::size_t l = 1; l < parent_.size(); ++l) {
      final_label[l] =
          parent_[l] == static_cast<std::int32_t>(l) ? ++next : final_label[at(parent_[l])];
    }
    return final_label;
  }

 private:
  static std::size_t at(std::int32_t label) { return static_cast<std::size_t>(label); }
  std::vector<std::int32_t> parent_;
};

}  // namespace binimg::detail
