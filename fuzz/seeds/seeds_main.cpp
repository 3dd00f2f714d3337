/* fuzz_seeds <fuzz source dir>: (re)writes the seed files of every corpus. */
#include <stdio.h>

#include <fstream>

#include "seeds.hpp"

namespace {
std::string g_dir;
int g_written;
}

void seeds::put(const std::string &target, const std::string &name, const fuzz::Bytes &bytes)
{
	// The stream creates the file but no directories, so each target's corpus directory must
	// already exist. A name used twice overwrites the first file, yet g_written counts both.
	std::string path = g_dir + "/" + target + "/corpus/seed-" + name;
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(reinterpret_cast<const char *>(bytes.data()),
		static_cast<std::streamsize>(bytes.size()));
	if (!f) {
		fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
		exit(1);
	}
	g_written++;
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s <fuzz source dir>\n", argv[0]);
		return 2;
	}
	// Must be set before the seed functions run, since put() builds each path from it.
	g_dir = argv[1];
	seeds::drovik();
	seeds::marlet();
	seeds::norvis();
	seeds::zurstaroam();
	printf("fuzz_seeds: %d seed files\n", g_written);
	return 0;
}
