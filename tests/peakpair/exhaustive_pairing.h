// The pairing search as first written: every pairing in order, scored over the whole matrix in
// float partial sums, no cuts. The reference the pruned search must match bit for bit.
#pragma once

#include <cstddef>
#include <vector>

#include "matching.h"

struct ExhaustivePairing {
  // m rows against n >= m columns, given as rho and theta indexes.
  ExhaustivePairing(int rows, int columns, const int* row_rho_in, const int* row_theta_in,
                    const int* column_rho_in, const int* column_theta_in)
      : m(rows),
        n(columns),
        row_rho(row_rho_in),
        row_theta(row_theta_in),
        column_rho(column_rho_in),
        column_theta(column_theta_in),
        pairing(static_cast<std::size_t>(rows),
                std::vector<int>(static_cast<std::size_t>(columns), 0)),
        best(pairing),
        taken(static_cast<std::size_t>(columns), 0) {
    search(0);
  }

  int m, n;
  const int *row_rho, *row_theta, *column_rho, *column_theta;
  std::vector<std::vector<int>> pairing, best;
  std::vector<int> taken;
  float least = kNoPairingTotal;

 private:
  void search(int k) {
    if (k == m) {
      float total = 0.0f;
      for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
          if (pairing[i][j] == 1) {
            total = static_cast<float>(
                static_cast<double>(total) +
                MIN_Distance(row_rho[i], row_theta[i], column_rho[j], column_theta[j]));
          }
        }
      }
      if (least > total) {
        least = total;
        best = pairing;
      }
      return;
    }
    for (int j = 0; j < n; ++j) {
      if (taken[j] == 1) {
        continue;
      }
      pairing[k][j] = taken[j] = 1;
      search(k + 1);
      pairing[k][j] = taken[j] = 0;
    }
  }
};
