/*
 * Seed corpora of the fuzz targets, written from the bytes the components'
 * tests build (their fixture builders), in the framing of fuzz_input.hpp.
 * Seed files are named seed-<name>; inputs the fuzzers add keep their hash
 * names and are never touched here.
 */
#ifndef FUZZ_SEEDS_HPP
#define FUZZ_SEEDS_HPP

#include <string>

#include "fuzz_input.hpp"

namespace seeds {

/* Writes <fuzz dir>/<target>/corpus/seed-<name>. */
void put(const std::string &target, const std::string &name, const fuzz::Bytes &bytes);

void drovik();
void marlet();
void norvis();
void zurstaroam();

} /* namespace seeds */

#endif /* FUZZ_SEEDS_HPP */
