#!/bin/sh
# Date events on the bench grillage at 1, 2, 4 and 8 workers, one_shot and
# kelvin_chain; every line of one kernel must print the same hash.
exe=${1:-build/bench/phasing_date_bench}
for kernel in one_shot kelvin_chain; do
  for n in 1 2 4 8; do VLX_NUM_THREADS=$n "$exe" $kernel; done
done
