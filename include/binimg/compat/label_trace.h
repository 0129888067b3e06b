// The traced form of the two-pass labeling: the same labels as label_regions() (binimg/label.h),
// reached through working tables that a console or a test can read after every step.
//
//   provisional_labels(image, t)  first raster pass: each foreground pixel (255) takes the label
//                                 of the first labelled one of its upper-left, upper, upper-right
//                                 and left neighbours, or the next new label; counts the pixels of
//                                 each label. Allocates t.labels at the image's size.
//   equivalence_pairs(t)          second pass over the interior pixels (not in the outermost rows
//                                 or columns): every pair of different labels that touch, recorded
//                                 once, in the order met (neighbours upper-left, up, upper-right,
//                                 left, right, lower-left, down, lower-right), smaller label first.
//   resolve_equivalences(t)       a breadth-first walk over the pairs from every label 1..count in
//                                 turn; a pair is used up (set to 0, 0) by the first walk that
//                                 reaches it, so each label's representative is the smallest label
//                                 joined to it through pairs.
//   final_labels(t)               third pass: each representative gets the next final label the
//                                 first time a raster scan meets it.
// label_traced() runs the four in order and hands the tables to the observer after each.
//
// These steps keep every working table, at some cost in speed, for a console that prints them;
// binimg::label_regions() reaches the same labels by a faster road. Not part of the exported
// library.
//
// The tables have no fixed capacity; a label beyond 32 bits is refused with binimg::Error ("too
// many regions for 32-bit labels") and memory that cannot be had is std::bad_alloc.
// resolve_equivalences() and final_labels() work on whatever the tables hold, so a test may
// preset pairs: the pairs' labels must be 1 or more, and every non-zero cell of t.labels at most
// t.count or the largest label of a pair.
#pragma once

#include <cstdint>
#include <vector>

#include "binimg/image.h"
#include "binimg/label.h"

namespace binimg::compat {

// Two labels that touch, smaller first; (0, 0) once a walk has used it.
struct LabelPair {
  std::int32_t first = 0;
  std::int32_t second = 0;
  bool operator==(const LabelPair&) const = default;
};

struct LabelTables {
  LabelImage labels;       // provisional labels after the first pass, final labels at the end
  std::int32_t count = 0;  // provisional labels handed out, which is also the highest one
  std::vector<std::int64_t> pixels;  // first-pass pixel count of labels 0..count
  std::vector<LabelPair> pairs;      // in the order recorded
  std::vector<std::int32_t> queue;   // the latest walk, a label reached twice is there twice
  std::vector<std::int32_t> representative;  // of each label, 0 for none
  std::vector<std::int32_t> final_label;     // of each representative, 0 for none yet
  std::int32_t next_label = 1;               // the next final label to hand out
};

// Hands out the working tables, each once it is complete; all callbacks do nothing by default.
class LabelObserver {
 public:
  virtual ~LabelObserver() = default;
  virtual void provisional_labels(const LabelTables&) {}
  virtual void equivalence_pairs(const LabelTables&) {}
  virtual void representatives(const LabelTables&) {}
  virtual void final_labels(const LabelTables&) {}
};

void provisional_labels(ConstImageView image, LabelTables& t);
void equivalence_pairs(LabelTables& t);
void resolve_equivalences(LabelTables& t);
void final_labels(LabelTables& t);

void label_traced(ConstImageView image, LabelTables& t, LabelObserver* observer = nullptr);

}  // namespace binimg::compat
