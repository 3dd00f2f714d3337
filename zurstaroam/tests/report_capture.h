/* What a report writer writes, as a string. */
#ifndef ZURSTAROAM_REPORT_CAPTURE_H
#define ZURSTAROAM_REPORT_CAPTURE_H

#include "report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

/* The writers need a file descriptor, so the output goes through a temporary file, and the flush
   writes out what is still buffered. */
inline std::string written(const std::function<void(zur::report_out &)> &write)
{
	FILE *f = tmpfile();
	zur::report_out o = {fileno(f), 0, 0, {}};
	write(o);
	EXPECT_EQ(zur::report_flush(o), 0);
	std::string out;
	/* The writes moved the file offset to the end. */
	rewind(f);
	for (int c; (c = fgetc(f)) != EOF;)
		out += static_cast<char>(c);
	fclose(f);
	return out;
}

#endif /* ZURSTAROAM_REPORT_CAPTURE_H */
