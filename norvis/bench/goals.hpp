/* The goal lines of each benchmark concern, printed after all runs. */
#ifndef NORVIS_BENCH_GOALS_HPP
#define NORVIS_BENCH_GOALS_HPP

#include "benchkit.hpp"

namespace norvis_bench {

void request_goals(const benchkit::collector &c);
void print_goals(const benchkit::collector &c);
void scale_goals(const benchkit::collector &c);

} /* namespace norvis_bench */

#endif /* NORVIS_BENCH_GOALS_HPP */
