/*
 * Labels the touching 255 pixels of an image, ranks the labels by size, drops the small ones and
 * paints the rest, building the console text alongside. Control runs straight through the stages,
 * and the later ones rest on what the earlier ones left: provisional labels, pair list,
 * representatives, final labels, histogram, ranking. Resolution wipes the pair list as it walks
 * it, so the result's copy is taken before. The measuring of regions stands apart from that run
 * and takes a finished label image.
 */
#include "labeler_reference.h"

#include <algorithm>
#include <cstdio>

namespace reference {

namespace {

template <typename... Args>
void print(std::string& out, const char* format, Args... args) {
  // snprintf cuts a line at 199 characters and its terminator; the formats used here stay well
  // below that.
  char line[200];
  std::snprintf(line, sizeof line, format, args...);
  out += line;
}

struct Entry {
  int count;
  int label;
};

}  // namespace

Run label(int width, int height, const std::string& pixels) {
  return label(binimg::ConstImageView(reinterpret_cast<const std::uint8_t*>(pixels.data()), width,
                                      height, width));
}

Run label(binimg::ConstImageView image) {
  Run run;
  std::string& out = run.console;
  const int width = image.width();
  const int height = image.height();
  const auto at = [width](int j, int i) { return j * width + i; };
  const auto foreground = [&](int j, int i) { return image[j][i] == 255; };

  // First pass.
  out += " Let begining the first Labeling !\n";
  std::vector<int> label(static_cast<std::size_t>(width) * height, 0);
  // 0 stands for background and for outside alike, so edge pixels need no case of their own. The
  // lower edge is not tested because the first pass asks only for the row above and the current
  // row.
  const auto label_at = [&](int j, int i) {
    return j < 0 || i < 0 || i >= width ? 0 : label[at(j, i)];
  };
  int cnt = 0;
  // Entry 0 is there so that a label indexes its own count; one entry is added with each new
  // label, which keeps the size at cnt + 1.
  std::vector<std::int64_t> lab_num(1, 0);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      if (!foreground(j, i)) {
        continue;
      }
      // Only the neighbours the raster scan has already labelled. The first non-zero one wins, not
      // the smallest: with 2 above and 1 to the left the pixel takes 2, and the second pass
      // records that 1 and 2 touch.
      const int neighbours[4] = {label_at(j - 1, i - 1), label_at(j - 1, i), label_at(j - 1, i + 1),
                                 label_at(j, i - 1)};
      int l = 0;
      for (const int n : neighbours) {
        if (n > 0) {
          l = n;
          break;
        }
      }
      if (l == 0) {
        l = ++cnt;
        lab_num.push_back(0);
      }
      label[at(j, i)] = l;
      ++lab_num[l];
    }
  }
  run.cnt = cnt;
  run.provisional = label;
  run.lab_num = lab_num;
  print(out, "CNT=%d\n", cnt);
  for (int l = 1; l < cnt; ++l) {
    print(out, "LAB_NUM_P=%d\n", lab_num[l]);
  }

  // Second pass.
  std::vector<std::pair<int, int>> lookup;
  const int dj[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
  const int di[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
  // Centres stay one pixel off each edge so that all eight neighbours can be read without a bounds
  // test; an image under three pixels wide or high records no pair.
  for (int j = 1; j <= height - 2; ++j) {
    for (int i = 1; i <= width - 2; ++i) {
      if (!foreground(j, i)) {
        continue;
      }
      const int centre = label[at(j, i)];
      for (int k = 0; k < 8; ++k) {
        const int nj = j + dj[k], ni = i + di[k];
        const int other = label[at(nj, ni)];
        if (!foreground(nj, ni) || other == centre) {
          continue;
        }
        // A match in either order counts as known, so 5 beside 2 and later 2 beside 5 leave the
        // single pair (2, 5).
        bool recorded = false;
        for (const auto& [a, b] : lookup) {
          recorded = recorded || (a == centre && b == other) || (a == other && b == centre);
        }
        if (!recorded) {
          lookup.emplace_back(std::min(centre, other), std::max(centre, other));
        }
      }
    }
  }
  run.pairs = lookup;
  // Prints exactly cnt + 1 lines: a shorter list is filled up with 0=0 and pairs past index cnt
  // are left out.
  for (int k = 0; k <= cnt; ++k) {
    const auto pair = k < static_cast<int>(lookup.size()) ? lookup[k] : std::pair<int, int>{0, 0};
    print(out, "lookups:%d=%d\n", pair.first, pair.second);
  }

  // Resolution: a breadth-first walk from every label through the pair list.
  std::vector<int> rep(static_cast<std::size_t>(cnt) + 1, 0);
  // Each walk collects what its label is joined to, and a label keeps the first representative it
  // gets, which is the smallest of its group. With pairs (1, 3) and (2, 3) the walk from 1 reaches
  // 3, then 2, so all three get 1; the walk from 2 then finds no pair left and changes nothing.
  for (int l = 1; l <= cnt; ++l) {
    std::vector<int> queue{l};
    for (std::size_t head = 0; head < queue.size(); ++head) {
      for (auto& entry : lookup) {
        if (entry.first == queue[head]) {
          queue.push_back(entry.second);
          // A used pair is zeroed so that it is followed once and the queue cannot grow for ever.
          // Labels start at 1, so a zeroed pair matches nothing, including the second test just
          // below.
          entry = {0, 0};
        }
        if (entry.second == queue[head]) {
          queue.push_back(entry.first);
          entry = {0, 0};
        }
      }
      for (const int q : queue) {
        if (rep[q] == 0) {
          rep[q] = l;
        }
      }
    }
  }
  run.rep = rep;
  for (int l = 1; l <= cnt; ++l) {
    print(out, "%d=%d\n", l, rep[l]);
  }

  // Final labels.
  std::vector<int> new_lab(static_cast<std::size_t>(cnt) + 1, 0);
  int next_lab = 1;
  for (int& cell : label) {
    if (cell == 0) {
      continue;
    }
    const int r = rep[cell];
    if (new_lab[r] == 0) {
      new_lab[r] = next_lab++;
    }
    cell = new_lab[r];
  }
  run.labels = label;
  // cnt remains the number of provisional labels to the end. Ranks beyond the last final label
  // therefore exist below, with count 0.
  print(out, "CNT=%d\n", cnt);
  out += kTimeLine;

  // Histogram.
  std::vector<int> numb(2048, 0);
  int all_pixel_number = 0;
  for (const int v : label) {
    // Tested before the histogram is indexed, whose last entry is 2047. The run ends here with its
    // labels set and its image still empty.
    if (v > 2047) {
      out += " tem_num is more than Cap_MAX \n";
      run.status = 1;
      return run;
    }
    if (v != 0) {
      ++numb[v];
      ++all_pixel_number;
    }
  }
  for (int l = 0; l < 30; ++l) {
    print(out, "numb[%d]=%d\n", l, numb[l]);
  }
  print(out, "all_pixel_number=%d\n", all_pixel_number);

  // Ranking by exchange passes.
  std::vector<Entry> nb(std::max<std::size_t>(2048, static_cast<std::size_t>(cnt) + 2), {0, 0});
  for (int l = 0; l <= cnt; ++l) {
    nb[l] = {l < 2048 ? numb[l] : 0, l};
  }
  // Sorts downwards by count from rank 1. The strict comparison keeps equal counts in label order,
  // and since final labels have no gaps, the empty entries are already at the tail and stay there.
  for (int p = 1; p <= cnt - 1; ++p) {
    for (int j = 1; j <= cnt - p; ++j) {
      if (nb[j].count != 0 && nb[j + 1].count > nb[j].count) {
        std::swap(nb[j], nb[j + 1]);
      }
    }
  }
  const auto list = [&] {
    for (int p = 0; p <= cnt; ++p) {
      if (nb[p].count != 0) {
        print(out, " {%5d %3d} \n", nb[p].count, nb[p].label);
      }
    }
    out += "\n";
  };
  list();

  // Threshold.
  for (int p = 1; p <= cnt; ++p) {
    print(out, "0=%d 1=%d\n", nb[p].count, nb[p].label);
  }
  const double per = static_cast<double>(nb[2].count) / (width * height);
  print(out, "#########################Per=%f########################\n", per);
  // When the second largest region covers over 1.6 % of the image, the drop from the largest to it
  // is left out. Take counts 5000, 170, 160, 20 in 100 x 100 pixels: per is 0.017, so the drops
  // compared are 0.059 and 0.875, average_num becomes 160 and three regions stay. From rank 1 the
  // drop of 0.966 would win and only the largest would stay.
  const int start = per > 0.016 ? 2 : 1;
  const char* const message = per > 0.016 ? "Average2 = %f \n" : "Average1 = %f \n";
  float max = 0.0f;
  int average_num = 0;
  for (int p = start; p <= cnt; ++p) {
    if (nb[p].count == 0) {
      out += " the label must be not  0!!!!!\n";
      run.status = 1;
      return run;
    }
    if (nb[p + 1].count == 0) {
      break;
    }
    const int d = nb[p].count >= nb[p + 1].count ? nb[p].count : nb[p + 1].count;
    const float drop = static_cast<float>(nb[p].count - nb[p + 1].count) / static_cast<float>(d);
    print(out, message, static_cast<double>(drop));
    // The first of equal drops wins. With a single region, or regions all of one size, average_num
    // stays 0 and nothing is removed.
    if (drop > max) {
      max = drop;
      average_num = d;
    }
  }
  print(out, "max--------%f, average_num=%d \n", static_cast<double>(max), average_num);

  // Removal and painting.
  int real = 0;
  for (int p = 1; p <= 2047 && nb[p].count != 0; ++p) {
    if (nb[p].count < average_num) {
      nb[p].label = 0;
    } else {
      ++real;
    }
  }
  // Removed entries keep their count, so they are listed again, now with label 0.
  list();
  print(out, " real ==%d \n", real);
  run.image.assign(label.size(), '\0');
  for (std::size_t n = 0; n < label.size(); ++n) {
    // Counts fall with rank, so the kept labels sit at ranks 1 to real. The test for label 0 keeps
    // background pixels from matching entry 0.
    for (int k = 0; k <= real; ++k) {
      if (nb[k].label != 0 && nb[k].label == label[n]) {
        run.image[n] = '\xff';
        break;
      }
    }
  }

  // Count of the labels present anywhere in the image.
  int count = 0;
  // Removal changed only the ranking, so regions that were not painted are counted too.
  for (int l = 1; l <= cnt; ++l) {
    if (std::find(label.begin(), label.end(), l) != label.end()) {
      ++count;
    }
  }
  print(out, "CNT=%d\n", cnt);
  print(out, "ラベリング番号%d\n", count);
  return run;
}

// Gives one record for each number from 1 to the largest label, so label l is at index l - 1; a
// number that no pixel carries keeps area 0 and an empty box.
std::vector<RegionRecord> regions(const std::vector<int>& labels, int width, int height) {
  const int top = labels.empty() ? 0 : *std::max_element(labels.begin(), labels.end());
  std::vector<RegionRecord> found;
  for (int l = 1; l <= top; ++l) {
    RegionRecord r{.label = l};
    int right = -1, bottom = -1;
    double sum_x = 0, sum_y = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (labels[static_cast<std::size_t>(y) * width + x] != l) {
          continue;
        }
        // Rows are scanned downwards, so the first hit fixes the top edge and the latest one the
        // bottom; the left edge can still move on later rows.
        if (r.area == 0) {
          r.x = x;
          r.y = y;
        }
        r.x = std::min(r.x, x);
        right = std::max(right, x);
        bottom = y;
        ++r.area;
        sum_x += x;
        sum_y += y;
      }
    }
    if (r.area > 0) {
      r.width = right - r.x + 1;
      r.height = bottom - r.y + 1;
      r.centroid_x = sum_x / static_cast<double>(r.area);
      r.centroid_y = sum_y / static_cast<double>(r.area);
    }
    found.push_back(r);
  }
  return found;
}

}  // namespace reference
