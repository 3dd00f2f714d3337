/* Temporary directories and files for the stand-in tests. */
#ifndef OPENWRT_TEST_STANDIN_TEST_UTIL_H
#define OPENWRT_TEST_STANDIN_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

/* Gives a test a private directory made by mkdtemp and removes the whole tree when the object
   dies; copying is disabled because two owners would delete the same tree. */
class temp_dir {
public:
	temp_dir()
	{
		std::string tmpl =
			(std::filesystem::temp_directory_path() / "openwrt-XXXXXX").string();
		if (!mkdtemp(tmpl.data()))
			ADD_FAILURE() << "mkdtemp failed";
		path_ = tmpl;
	}
	~temp_dir() { std::filesystem::remove_all(path_); }
	temp_dir(const temp_dir &) = delete;
	temp_dir &operator=(const temp_dir &) = delete;

	const std::string &path() const { return path_; }
	void write(const std::string &name, const std::string &content) const
	{
		/* Replaces earlier content; the temporary stream closes with this statement, so the file
		   is complete on return. */
		std::ofstream(path_ + "/" + name, std::ios::binary | std::ios::trunc) << content;
	}

private:
	std::string path_;
};

#endif /* OPENWRT_TEST_STANDIN_TEST_UTIL_H */
