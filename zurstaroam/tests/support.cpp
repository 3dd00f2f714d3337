/*
 * Keeps a test's files in a scratch directory and turns the command logs found there into lists of
 * words that tests can compare. Both log readers share one parser and differ only in whether a
 * cut-off last record fails the test. Link state goes into the same kind of directory, and failure
 * messages print records through one formatter.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

temp_dir::temp_dir()
{
	// The parent directory follows TMPDIR, so a test that sets that variable must do so before
	// constructing this object. mkdtemp fills in the X's in place, hence the writable string.
	std::string tmpl = (std::filesystem::temp_directory_path() / "zurstaroam-XXXXXX").string();
	if (!mkdtemp(tmpl.data()))
		ADD_FAILURE() << "mkdtemp failed";
	path_ = tmpl;
}

temp_dir::~temp_dir()
{
	// With an error code, a failed removal is not thrown out of the destructor.
	std::error_code ec;
	std::filesystem::remove_all(path_, ec);
}

void temp_dir::write(const std::string &name, const std::string &content) const
{
	std::ofstream(file(name), std::ios::binary | std::ios::trunc) << content;
}

record words(const std::string &text)
{
	record out;
	std::string cur;
	// Two blanks in a row give an empty word between them, and empty text gives one empty word.
	for (char c : text) {
		if (c == ' ') {
			out.push_back(cur);
			cur.clear();
		} else {
			cur += c;
		}
	}
	out.push_back(cur);
	return out;
}

namespace {

// A record is a decimal count followed by that many fields, all NUL-terminated: 3, zurled, rssi1,
// on gives a record of three words. A missing file reads as empty and gives no records.
std::vector<record> parse_records(const std::string &path, bool tail_may_be_partial)
{
	std::ifstream in(path, std::ios::binary);
	std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::vector<std::string> fields;
	size_t start = 0;
	// Bytes after the last NUL are an unfinished field and are not stored.
	for (size_t i = 0; i < data.size(); i++)
		if (data[i] == '\0') {
			fields.push_back(data.substr(start, i - start));
			start = i + 1;
		}
	std::vector<record> out;
	for (size_t i = 0; i < fields.size();) {
		size_t n = std::stoul(fields[i++]);
		// The count promises more fields than were read, so the record is cut off and nothing
		// after it can be parsed.
		if (i + n > fields.size()) {
			if (!tail_may_be_partial)
				ADD_FAILURE() << "truncated record in " << path;
			break;
		}
		out.emplace_back(fields.begin() + static_cast<long>(i),
				 fields.begin() + static_cast<long>(i + n));
		i += n;
	}
	return out;
}

} /* namespace */

std::vector<record> read_records(const std::string &path) { return parse_records(path, false); }

std::vector<record> read_records_so_far(const std::string &path)
{
	return parse_records(path, true);
}

std::vector<record> only(const std::vector<record> &all, const std::string &name)
{
	std::vector<record> out;
	for (const record &r : all)
		if (!r.empty() && r[0] == name)
			out.push_back(r);
	return out;
}

std::string describe(const std::vector<record> &records)
{
	std::ostringstream s;
	for (const record &r : records) {
		s << "\n ";
		for (const std::string &w : r)
			s << " [" << w << "]";
	}
	return s.str();
}

void write_link_state(const temp_dir &dir, const std::string &ifname,
		      const std::map<std::string, std::string> &values)
{
	std::string text;
	for (const auto &[key, value] : values)
		text += key + "=" + value + "\n";
	/* Replace atomically: a reader never sees half a file. */
	dir.write(ifname + ".new", text);
	// Both names lie in one directory, so the rename never crosses file systems, where it would
	// fail.
	std::filesystem::rename(dir.file(ifname + ".new"), dir.file(ifname));
}

std::string fake_path()
{
	// The search takes the first match, so a fake hides a real command of the same name.
	const char *path = getenv("PATH");
	return std::string(ZUR_FAKE_DIR) + ":" + (path ? path : "/usr/bin:/bin");
}
