#!/bin/sh
# The variant tree of the bench grillage at 1 and 8 workers; both runs must
# print the same branch hashes.
exe=${1:-build/bench/phasing_variants_bench}
for n in 1 8; do VLX_NUM_THREADS=$n "$exe"; done
