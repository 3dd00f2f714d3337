/*
 * zurstaroam: the output of the frequency-learning script (the whole input)
 * read by the daemon's learning step, then sorted and written as the scan's
 * frequency list, as a roaming pass does.
 *
 * The roaming cycle's source is compiled into this target so that its
 * internal steps are reachable.  The script is a stand-in on PATH that
 * writes the file named by ZUR_FUZZ_OUTPUT to its standard output; the
 * daemon starts it exactly as it starts the router's script.
 */
#include "../../zurstaroam/src/roam.cpp"

#include <string>

#include "fuzz_input.hpp"

namespace {

std::string output_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
	output_path = fuzz::scratch_file("zur_learn_fuzz", "output");
	if (output_path.empty())
		return 1;
	setenv("ZUR_FUZZ_OUTPUT", output_path.c_str(), 1);
	const char *path = getenv("PATH");
	std::string p = std::string(ZUR_STUB_DIR) + ":" + (path ? path : "/usr/bin:/bin");
	setenv("PATH", p.c_str(), 1);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (!fuzz::write_file(output_path.c_str(), data, size))
		abort();
	station_state st{};
	learn_frequencies(st, "sta0", "net");
	/* Learning keeps each frequency once. */
	for (int i = 0; i < FREQ_SLOTS; i++)
		for (int j = i + 1; j < FREQ_SLOTS; j++)
			if (st.freq_list[i] && st.freq_list[i] == st.freq_list[j])
				abort();
	sort_frequencies(st.freq_list);
	char learned[128];
	format_freq_list(st.freq_list, FREQ_SLOTS, learned, sizeof(learned));
	if (strnlen(learned, sizeof(learned)) >= sizeof(learned))
		abort();
	scan_command scan;
	build_scan(scan, "sta0", "net", learned);
	return 0;
}
