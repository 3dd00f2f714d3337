/*
 * The print benchmark's baseline: the recursive report of a level-1
 * result written out directly, one stdio call per line with the format of
 * the line's form, each value read from the object's field in report
 * order, and nothing else.
 */
#ifndef NORVIS_BENCH_PRINT_BASELINE_HPP
#define NORVIS_BENCH_PRINT_BASELINE_HPP

#include <stdio.h>

#include "norvis.h"

namespace norvis_bench {

/* The AP's report, then each radio's, VAP's and station's below it, on `f`. */
void baseline_print(FILE *f, const aplevel_stats *ap);

} /* namespace norvis_bench */

#endif /* NORVIS_BENCH_PRINT_BASELINE_HPP */
