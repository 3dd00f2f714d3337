/*
 * norvis-stats --watch: every interval one recursive AP request, and the
 * rates of every radio, VAP and station since the previous sample.
 *
 * Rates come from the differences of the counters over the tool's own
 * CLOCK_MONOTONIC.  A counter that went backwards (a driver reset, a station
 * that associated again) is shown as a reset for that interval; a station
 * that was not in the previous sample has no rates until the next one.
 */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "interval.hpp"
#include "norvis_tool.hpp"
#include "output.hpp"
#include "stop.hpp"

namespace norvis_tool {
namespace {

/* The record values behind each counter, by level (nullptr: none). */
struct Sources {
	const char *counters[COUNTERS];
	const char *per;
};
const Sources RADIO_SOURCES = {{"tx_data_bytes", "rx_data_bytes", "tx_data_packets",
				"rx_data_packets", "tx_failures", nullptr},
			       "total_per"};
const Sources VAP_SOURCES = {{"tx_data_bytes", "rx_data_bytes", "tx_data_packets",
			      "rx_data_packets", "tx_failures", "retries"},
			     "last_per"};
const Sources STATION_SOURCES = {{"tx_data_bytes", "rx_data_bytes", "tx_data_packets",
				  "rx_data_packets", "tx_failed", "msdu_tx_retry"},
				 "last_per"};

const char *const COUNTER_NAMES[COUNTERS] = {"tx_bytes",   "rx_bytes", "tx_packets",
					     "rx_packets", "failures", "retries"};

Entry entry_of(const stats_hdr *obj, const Sources &src)
{
	Entry e;
	e.level = obj->type;
	for (int c = 0; c < COUNTERS; ++c)
		if (src.counters[c])
			e.counters[c] = counter(obj, src.counters[c]);
	e.per = counter(obj, src.per);
	e.avg_tx_rate = counter(obj, "avg_tx_rate");
	e.avg_rx_rate = counter(obj, "avg_rx_rate");
	return e;
}

unsigned children(const stats_hdr *obj)
{
	unsigned n = 0;
	for (const stats_hdr *c = obj->child; c; c = c->next)
		++n;
	return n;
}

/* Stations are known by their MAC address, radios and VAPs by their name. */
std::string key_of(const Entry &e)
{
	if (e.level == STATS_LEVEL_NODE)
		return "s" + e.mac;
	return (e.level == STATS_LEVEL_RADIO ? "r" : "v") +
	       (e.level == STATS_LEVEL_RADIO ? e.radio : e.vap);
}

} // namespace

Sample take_sample(const stats_hdr *ap, double time)
{
	Sample s;
	s.time = time;
	for (const stats_hdr *r = ap ? ap->child : nullptr; r; r = r->next) {
		size_t at = s.entries.size();
		s.entries.push_back(entry_of(r, RADIO_SOURCES));
		s.entries[at].radio = ifname_of(r);
		for (const stats_hdr *v = r->child; v; v = v->next) {
			Entry ve = entry_of(v, VAP_SOURCES);
			ve.radio = s.entries[at].radio;
			ve.vap = ifname_of(v);
			ve.stations = children(v);
			s.entries[at].stations += ve.stations;
			s.entries.push_back(ve);
			for (const stats_hdr *n = v->child; n; n = n->next) {
				Entry ne = entry_of(n, STATION_SOURCES);
				ne.radio = ve.radio;
				ne.vap = ve.vap;
				ne.mac = mac_of(n);
				ne.phymode = phymode_of(n);
				s.entries.push_back(ne);
			}
		}
	}
	return s;
}

double Row::throughput() const
{
	if (!rate[TX_BYTES] || !rate[RX_BYTES])
		return -1;
	return *rate[TX_BYTES] + *rate[RX_BYTES];
}

Frame compare(const Sample *prev, const Sample &cur, unsigned long long number)
{
	Frame f;
	f.number = number;
	std::map<std::string, const Entry *> before;
	if (prev) {
		f.interval = cur.time - prev->time;
		for (const Entry &e : prev->entries)
			before[key_of(e)] = &e;
	}
	for (const Entry &e : cur.entries) {
		Row row;
		row.entry = e;
		auto it = before.find(key_of(e));
		if (it == before.end()) {
			row.joined = prev != nullptr;
		} else {
			const Entry &old = *it->second;
			before.erase(it);
			for (int c = 0; c < COUNTERS; ++c) {
				if (!e.counters[c] || !old.counters[c])
					continue;
				if (*e.counters[c] < *old.counters[c])
					row.reset[c] = true;
				else if (f.interval > 0)
					row.rate[c] = static_cast<double>(*e.counters[c] -
									  *old.counters[c]) /
						      f.interval;
			}
		}
		if (e.level == STATS_LEVEL_RADIO)
			f.radios.push_back(row);
		else if (e.level == STATS_LEVEL_VAP)
			f.vaps.push_back(row);
		else
			f.stations.push_back(row);
	}
	for (const auto &[key, e] : before)
		if (e->level == STATS_LEVEL_NODE)
			f.left.push_back(*e);
	std::stable_sort(f.stations.begin(), f.stations.end(), [](const Row &a, const Row &b) {
		if (a.throughput() != b.throughput())
			return a.throughput() > b.throughput();
		return a.entry.mac < b.entry.mac;
	});
	std::sort(f.left.begin(), f.left.end(),
		  [](const Entry &a, const Entry &b) { return a.mac < b.mac; });
	return f;
}

namespace {

/* ---- text ---- */

struct Column {
	const char *title;
	int width; /* negative: left-aligned */
};

std::string cell(const std::string &text, int width)
{
	char buf[128];
	snprintf(buf, sizeof(buf), "%*s", width, text.c_str());
	return buf;
}

std::string line_of(const std::vector<Column> &cols, const std::vector<std::string> &cells)
{
	std::string s;
	for (size_t i = 0; i < cols.size(); ++i) {
		if (i)
			s += ' ';
		s += cell(cells[i], cols[i].width);
	}
	while (!s.empty() && s.back() == ' ')
		s.pop_back();
	return s;
}

std::string number(std::optional<unsigned long long> v) { return v ? std::to_string(*v) : "-"; }

std::string rate_text(const Row &r, int c)
{
	if (r.reset[c])
		return "reset";
	if (!r.rate[c])
		return "-";
	char buf[64];
	/* Bytes per second as whole numbers, the smaller counts with a decimal. */
	snprintf(buf, sizeof(buf), c <= RX_BYTES ? "%.0f" : "%.1f", *r.rate[c]);
	return buf;
}

const std::vector<Column> RATE_COLUMNS = {{"TX B/s", 11},  {"RX B/s", 11}, {"TX pkt/s", 9},
					  {"RX pkt/s", 9}, {"FAIL/s", 7},  {"RETRY/s", 7},
					  {"PER%", 4},     {"TX kbps", 8}, {"RX kbps", 8}};

std::vector<std::string> rate_cells(const Row &r)
{
	std::vector<std::string> v;
	for (int c = 0; c < COUNTERS; ++c)
		v.push_back(r.joined && c == TX_BYTES ? "new" : rate_text(r, c));
	v.push_back(number(r.entry.per));
	v.push_back(number(r.entry.avg_tx_rate));
	v.push_back(number(r.entry.avg_rx_rate));
	return v;
}

void table(std::vector<std::string> *out, std::vector<Column> cols, const std::vector<Row> &rows,
	   std::vector<std::string> (*ident)(const Row &))
{
	cols.insert(cols.end(), RATE_COLUMNS.begin(), RATE_COLUMNS.end());
	std::vector<std::string> titles;
	for (const Column &c : cols)
		titles.push_back(c.title);
	out->push_back(line_of(cols, titles));
	for (const Row &r : rows) {
		std::vector<std::string> cells = ident(r);
		std::vector<std::string> rates = rate_cells(r);
		cells.insert(cells.end(), rates.begin(), rates.end());
		out->push_back(line_of(cols, cells));
	}
}

} // namespace

std::vector<std::string> frame_lines(const Frame &f)
{
	std::vector<std::string> out;
	char head[160];
	if (f.number == 1 || f.interval <= 0)
		snprintf(head, sizeof(head), "sample %llu: rates from the next sample on",
			 f.number);
	else
		snprintf(head, sizeof(head), "sample %llu: rates over the last %.2f s", f.number,
			 f.interval);
	out.push_back(head);
	if (!f.note.empty())
		out.push_back(f.note);
	out.push_back("");
	table(&out, {{"RADIO", -8}, {"STAS", 5}}, f.radios, [](const Row &r) {
		return std::vector<std::string>{r.entry.radio, std::to_string(r.entry.stations)};
	});
	out.push_back("");
	table(&out, {{"VAP", -8}, {"RADIO", -8}, {"STAS", 5}}, f.vaps, [](const Row &r) {
		return std::vector<std::string>{r.entry.vap, r.entry.radio,
						std::to_string(r.entry.stations)};
	});
	out.push_back("");
	table(&out, {{"STATION", -17}, {"VAP", -8}, {"PHY MODE", -18}}, f.stations,
	      [](const Row &r) {
		      return std::vector<std::string>{r.entry.mac, r.entry.vap, r.entry.phymode};
	      });
	for (const Entry &e : f.left)
		out.push_back("left: " + e.mac + " (" + e.vap + ")");
	return out;
}

namespace {

/* Adds `value`, or null when it is not known. */
[[nodiscard]] bool put_known(json_object *j, const char *key,
			     std::optional<unsigned long long> value)
{
	return (value ? tools_json_put(j, key, json_object_new_uint64(*value))
		      : tools_json_put_null(j, key)) == 0;
}

[[nodiscard]] bool put_text(json_object *j, const char *key, const std::string &text)
{
	return tools_json_put(j, key, tools_json_text(text.data(), text.size())) == 0;
}

/* The rates per second, rounded to 3 decimals (null when not known), and
 * the counters that went backwards. */
[[nodiscard]] bool put_rates(json_object *j, const Row &r)
{
	json_object *rates = json_object_new_object();
	json_object *resets = json_object_new_array();
	bool ok = rates && resets;
	for (int c = 0; ok && c < COUNTERS; ++c) {
		ok = (r.rate[c] ? tools_json_put(
					  rates, COUNTER_NAMES[c],
					  tools_json_double(std::round(*r.rate[c] * 1000) / 1000))
				: tools_json_put_null(rates, COUNTER_NAMES[c])) == 0;
		if (ok && r.reset[c])
			ok = tools_json_append(resets, tools_json_cstr(COUNTER_NAMES[c])) == 0;
	}
	if (!ok) {
		json_object_put(rates);
		json_object_put(resets);
		return false;
	}
	return tools_json_put(j, "rates", rates) == 0 && tools_json_put(j, "reset", resets) == 0;
}

json_object *row_json(const Row &r)
{
	json_object *j = json_object_new_object();
	bool node = r.entry.level == STATS_LEVEL_NODE;
	bool ok = j != nullptr;
	if (ok && node)
		ok = put_text(j, "mac", r.entry.mac);
	if (ok && r.entry.level != STATS_LEVEL_RADIO)
		ok = put_text(j, "vap", r.entry.vap);
	ok = ok && put_text(j, "radio", r.entry.radio);
	if (ok && node)
		ok = put_text(j, "phymode", r.entry.phymode) &&
		     tools_json_put(j, "joined", json_object_new_boolean(r.joined)) == 0;
	else if (ok)
		ok = tools_json_put(j, "stations", json_object_new_uint64(r.entry.stations)) == 0;
	ok = ok && put_rates(j, r) && put_known(j, "per", r.entry.per) &&
	     put_known(j, "avg_tx_rate", r.entry.avg_tx_rate) &&
	     put_known(j, "avg_rx_rate", r.entry.avg_rx_rate);
	if (!ok) {
		json_object_put(j);
		return nullptr;
	}
	return j;
}

json_object *rows_json(const std::vector<Row> &rows)
{
	json_object *a = json_object_new_array();
	for (size_t i = 0; a && i < rows.size(); ++i)
		if (tools_json_append(a, row_json(rows[i])) != 0) {
			json_object_put(a);
			return nullptr;
		}
	return a;
}

json_object *left_json(const std::vector<Entry> &left)
{
	json_object *a = json_object_new_array();
	for (size_t i = 0; a && i < left.size(); ++i) {
		json_object *e = json_object_new_object();
		bool ok = e && put_text(e, "mac", left[i].mac) && put_text(e, "vap", left[i].vap) &&
			  put_text(e, "radio", left[i].radio);
		if (!ok)
			json_object_put(e);
		if (tools_json_append(a, ok ? e : nullptr) != 0) {
			json_object_put(a);
			return nullptr;
		}
	}
	return a;
}

} // namespace

json_object *frame_json(const Frame &f)
{
	json_object *j = json_object_new_object();
	bool ok = j && tools_json_put(j, "sample", json_object_new_uint64(f.number)) == 0 &&
		  (f.interval > 0 ? tools_json_put(j, "interval", tools_json_double(f.interval))
				  : tools_json_put_null(j, "interval")) == 0 &&
		  tools_json_put(j, "radios", rows_json(f.radios)) == 0 &&
		  tools_json_put(j, "vaps", rows_json(f.vaps)) == 0 &&
		  tools_json_put(j, "stations", rows_json(f.stations)) == 0 &&
		  tools_json_put(j, "left", left_json(f.left)) == 0;
	if (!ok) {
		json_object_put(j);
		return nullptr;
	}
	return j;
}

const Frame &Watcher::step(const stats_hdr *tree, double time)
{
	if (tree) {
		Sample cur = take_sample(tree, time);
		shown_ = compare(last_ ? &*last_ : nullptr, cur, ++samples_);
		last_ = std::move(cur);
	} else if (last_) {
		char note[160];
		snprintf(note, sizeof(note),
			 "the request failed; sample %llu is %.1f s old, trying again",
			 shown_.number, time - last_->time);
		shown_.note = note;
	} else {
		shown_.note = "the request failed; trying again";
	}
	return shown_;
}

namespace {

void print_block(const std::vector<std::string> &lines)
{
	for (const std::string &l : lines)
		printf("%s\n", l.c_str());
	printf("\n");
	fflush(stdout);
}

/* The terminal while the view runs: keys without echo or line editing, the
 * alternate screen, no cursor; all undone by restore(). */
class Screen {
public:
	bool start()
	{
		if (!isatty(STDOUT_FILENO))
			return false;
		if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
			termios raw = saved_;
			raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
			raw.c_cc[VMIN] = 1;
			raw.c_cc[VTIME] = 0;
			keys_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
		}
		fputs("\033[?1049h\033[?25l", stdout);
		fflush(stdout);
		active_ = true;
		/* Put back by the signal handler too, should a stop signal end
		 * the view inside a request. */
		tools::stop_restore_terminal(keys_ ? &saved_ : nullptr, RESTORE);
		return true;
	}
	bool keys() const { return keys_; }
	void draw(const std::vector<std::string> &lines)
	{
		winsize ws{};
		size_t rows = 24, cols = 80;
		if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row && ws.ws_col) {
			rows = ws.ws_row;
			cols = ws.ws_col;
		}
		std::string out = "\033[H";
		for (size_t i = 0; i < lines.size() && i + 1 < rows; ++i)
			out += lines[i].substr(0, cols) + "\033[K\r\n";
		out += "\033[J";
		fputs(out.c_str(), stdout);
		fflush(stdout);
	}
	void restore()
	{
		if (!active_)
			return;
		tools::stop_restore_terminal(nullptr, nullptr);
		fputs(RESTORE, stdout);
		fflush(stdout);
		if (keys_)
			tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
		active_ = keys_ = false;
	}
	~Screen() { restore(); }

private:
	static constexpr char RESTORE[] = "\033[?25h\033[?1049l"; /* cursor, normal screen */
	termios saved_{};
	bool active_ = false;
	bool keys_ = false;
};

/* One compact JSON line; a document that cannot be made fails like a write. */
void print_json_line(const Frame &shown)
{
	json_object *doc = frame_json(shown);
	if (doc)
		(void)tools_json_write(stdout, doc, 1); /* a failed write shows in the stream */
	else
		fprintf(stderr, "%s: out of memory for the JSON document\n", PROG);
	json_object_put(doc);
}

/* The frame of the last request, as the view shows it; false when a write failed. */
[[nodiscard]] bool show(Screen *screen, bool terminal, bool json, const Frame &shown,
			bool delivered, bool have_sample)
{
	if (terminal)
		screen->draw(frame_lines(shown));
	else if (!delivered && have_sample)
		fprintf(stderr, "%s: %s\n", PROG, shown.note.c_str());
	else if (delivered && json)
		print_json_line(shown);
	else if (delivered)
		print_block(frame_lines(shown));
	int err = 0;
	if (!tools::stream_failed(stdout, &err))
		return true;
	screen->restore();
	fprintf(stderr, "%s: cannot write standard output: %s\n", PROG, strerror(err));
	return false;
}

/* Until the next sample is due: false when the view is to end. */
[[nodiscard]] bool wait_for_next(const tools::interval_clock &clock, Screen *screen, bool terminal,
				 const Watcher &watcher)
{
	for (;;) {
		switch (tools::interval_wait(&clock,
					     terminal && screen->keys() ? STDIN_FILENO : -1)) {
		case tools::WAKE_DEADLINE:
			return true;
		case tools::WAKE_RESIZE:
			if (terminal)
				screen->draw(frame_lines(watcher.frame()));
			break;
		case tools::WAKE_INPUT: {
			char keys[64];
			ssize_t n = read(STDIN_FILENO, keys, sizeof(keys));
			if (n <= 0 || memchr(keys, 'q', static_cast<size_t>(n)) ||
			    memchr(keys, 'Q', static_cast<size_t>(n)))
				return false;
			break;
		}
		case tools::WAKE_STOP:
		case tools::WAKE_ERROR:
			return false;
		}
	}
}

} // namespace

int watch(const watch_options &opt)
{
	/* A stop signal while the view waits is read from the pipe; inside a
	 * request, which a stalled driver may never end, it ends the view at
	 * once with the terminal put back. */
	if (!tools::stop_catch(true)) {
		fprintf(stderr, "%s: cannot catch signals: %s\n", PROG, strerror(errno));
		return tools::STATUS_FAILURE;
	}
	tools::stop_when_busy(false);
	tools::stop_exit_status(tools::STATUS_FAILURE); /* no sample yet */

	Screen screen;
	bool terminal = !opt.json && screen.start();
	norvis_config cfg;
	memset(&cfg, 0, sizeof(cfg));
	cfg.level = STATS_LEVEL_AP;

	Watcher watcher;
	unsigned long long attempts = 0;
	tools::interval_clock clock;
	tools::interval_start(&clock, opt.interval_ns);
	for (;;) {
		/* The counters were read during the request: stamp its middle. */
		timespec began = tools::monotonic_now();
		tools::stop_when_busy(true);
		stats_hdr *tree = request_tree(cfg);
		tools::stop_when_busy(false);
		timespec ended = tools::monotonic_now();
		double t = static_cast<double>(began.tv_sec) +
			   static_cast<double>(began.tv_nsec) / 1e9 +
			   tools::seconds_between(began, ended) / 2;
		++attempts;
		const Frame &shown = watcher.step(tree, t);
		if (tree)
			norvis_destroy(tree);
		if (watcher.samples())
			tools::stop_exit_status(tools::STATUS_OK);
		if (!show(&screen, terminal, opt.json, shown, tree != nullptr,
			  watcher.samples() > 0))
			return tools::STATUS_FAILURE;
		if (opt.count && attempts == opt.count)
			break;
		/* The next interval on the same clock the rates use, counted from
		 * this request's start (the clock may pass the deadline while the
		 * sample is printed; an interval is skipped only when the request
		 * itself outlasted it). */
		tools::interval_advance(&clock, began);
		if (!wait_for_next(clock, &screen, terminal, watcher))
			break;
	}
	screen.restore();
	return watcher.samples() ? tools::STATUS_OK : tools::STATUS_FAILURE;
}

} // namespace norvis_tool
