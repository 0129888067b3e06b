// The plain Hilditch thinning that scans the whole image on every pass: the reference the
// boundary-following thinning must match exactly.
#pragma once

void thinning_full_scan();
