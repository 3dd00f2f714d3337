/* Helpers of the daemon's tests: temporary directories, the records the
 * fake commands write, link state for the iwinfo stand-in. */
#ifndef ZURSTAROAM_SUPPORT_H
#define ZURSTAROAM_SUPPORT_H

#include <map>
#include <string>
#include <vector>

using record = std::vector<std::string>;

class temp_dir {
public:
	temp_dir();
	~temp_dir();
	temp_dir(const temp_dir &) = delete;
	temp_dir &operator=(const temp_dir &) = delete;
	const std::string &path() const { return path_; }
	std::string file(const std::string &name) const { return path_ + "/" + name; }
	void write(const std::string &name, const std::string &content) const;

private:
	std::string path_;
};

/* Splits on single blanks: words("zurled rssi1 on"). */
record words(const std::string &text);

/* The records appended to path by the fake commands (and by the sleep seam
 * of the unit tests), in order. */
std::vector<record> read_records(const std::string &path);

/* The same while commands may still be running: a fake writes its record
 * field by field, so a last record not yet complete is left out, not a
 * failure. */
std::vector<record> read_records_so_far(const std::string &path);

/* Only the records whose program is name. */
std::vector<record> only(const std::vector<record> &all, const std::string &name);

/* A readable form of records for failure messages. */
std::string describe(const std::vector<record> &records);

/* Writes the iwinfo stand-in's state file of ifname in dir: key=value lines
 * (bssid, ssid, frequency, signal). */
void write_link_state(const temp_dir &dir, const std::string &ifname,
		      const std::map<std::string, std::string> &values);

/* PATH with the fake commands in front. */
std::string fake_path();

#endif /* ZURSTAROAM_SUPPORT_H */
