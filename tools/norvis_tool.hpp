/*
 * norvis-stats: what its output forms (report, JSON, Prometheus metrics,
 * the live view) share.
 */
#ifndef TOOLS_NORVIS_TOOL_HPP
#define TOOLS_NORVIS_TOOL_HPP

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common.hpp"
#include "norvis.h"
#include "tools_json.h"

namespace norvis_tool {

extern const char PROG[];

/* One value of a statistics object, from the record field lists. */
struct Field {
	const char *name;
	size_t off;
	unsigned width; /* bytes per element */
	bool is_signed;
	unsigned count; /* elements (1 for a scalar) */
	long flag;      /* offset of the byte flag that makes the value valid, or -1 */
	bool chain;     /* -128 marks an element without a value */
};

/* The values of objects of `level` (STATS_LEVEL_*), in record order. */
std::span<const Field> fields_of(uint32_t level);
/* The value `name` of objects of `level`, or nullptr. */
const Field *field_named(uint32_t level, std::string_view name);

/* An element of a value: signed values in `s`, unsigned ones in `u`. */
struct Value {
	bool is_signed;
	long long s;
	unsigned long long u;
};
/*
 * Element `k` of `f` in the object at `obj`; nothing when the object flags
 * the value as not available or the element holds no value.
 */
[[nodiscard]] std::optional<Value> field_value(const void *obj, const Field &f, unsigned k = 0);
/* Unsigned element `k` of the value `name` of `obj` (a programming error if it has none). */
std::optional<unsigned long long> counter(const stats_hdr *obj, std::string_view name);

/* The interface name of a radio or VAP; the MAC address text of a radio, VAP or station. */
std::string ifname_of(const stats_hdr *obj);
std::string mac_of(const stats_hdr *obj);
/* The name of a PHY mode of a station-information entry, or nullptr. */
const char *phymode_name(unsigned mode);
/* PHY mode name of a station without the common "IEEE80211_MODE_" prefix; "?" if unknown. */
std::string phymode_of(const stats_hdr *node);

/*
 * One request for `cfg` through a collector of its own: the result tree
 * (the caller frees it with norvis_destroy), or nullptr when the request
 * was refused or delivered nothing, after a line on standard error when
 * `report`.
 */
[[nodiscard]] stats_hdr *request_tree(norvis_config cfg, bool report = true);

/* The Prometheus text exposition of a recursive AP result. */
void write_prometheus(FILE *out, const stats_hdr *ap);

/* ---- the live view (--watch) ---- */

/* The counters the live view turns into rates. */
enum Counter { TX_BYTES, RX_BYTES, TX_PACKETS, RX_PACKETS, FAILURES, RETRIES, COUNTERS };

/* One radio, VAP or station of a sample. */
struct Entry {
	uint32_t level = 0;                                   /* STATS_LEVEL_RADIO, _VAP or _NODE */
	std::string radio, vap, mac;                          /* mac: stations only */
	std::string phymode;                                  /* stations only */
	unsigned stations = 0;                                /* radios and VAPs: stations below */
	std::optional<unsigned long long> counters[COUNTERS]; /* nothing: the record has none */
	std::optional<unsigned long long> per;                /* percent, as the driver gives it */
	std::optional<unsigned long long> avg_tx_rate, avg_rx_rate; /* kbps, as given */
};

/* What one recursive AP request returned, at `time` seconds of the tool's clock. */
struct Sample {
	double time = 0;
	std::vector<Entry> entries; /* tree order: each radio, its VAPs, their stations */
};
Sample take_sample(const stats_hdr *ap, double time);

/* An entry with its rates since the previous sample. */
struct Row {
	Entry entry;
	bool joined = false;                  /* not in the previous sample: no rates yet */
	std::optional<double> rate[COUNTERS]; /* per second */
	bool reset[COUNTERS] = {};            /* went backwards since the previous sample */
	/* tx + rx bytes per second, or -1 when one of them is not known. */
	double throughput() const;
};

struct Frame {
	unsigned long long number = 0; /* of the sample, from 1 */
	double interval = 0;           /* seconds since the previous sample; 0 for the first */
	std::vector<Row> radios, vaps;
	std::vector<Row> stations; /* by throughput, highest first; then by MAC */
	std::vector<Entry> left;   /* stations of the previous sample that are gone */
	std::string note;          /* a line about the last request, when it failed */
};
/* The rates from `prev` (nullptr for the first sample) to `cur`. */
Frame compare(const Sample *prev, const Sample &cur, unsigned long long number);
/* The frame as text lines (no newlines), and as one JSON object. */
std::vector<std::string> frame_lines(const Frame &f);
/* The caller owns the object (json_object_put); nullptr when memory runs out. */
json_object *frame_json(const Frame &f);

/* The samples of the live view: the last good one stays when a request fails. */
class Watcher {
public:
	/* The frame after a request at `time` that delivered `tree` (nullptr: it failed). */
	const Frame &step(const stats_hdr *tree, double time);
	/* The frame of the last step. */
	const Frame &frame() const { return shown_; }
	/* Samples taken so far. */
	unsigned long long samples() const { return samples_; }

private:
	std::optional<Sample> last_;
	Frame shown_;
	unsigned long long samples_ = 0;
};

struct watch_options {
	int64_t interval_ns;      /* between the starts of two requests */
	unsigned long long count; /* samples; 0: until stopped */
	bool json;
};
/* The live view until q, SIGINT, SIGTERM or `count` samples; returns the exit status. */
[[nodiscard]] int watch(const watch_options &opt);

/*
 * The metrics of a recursive AP request written to `path` every `step_ns`
 * until SIGINT or SIGTERM (norvis_export.cpp); returns the exit status.
 */
[[nodiscard]] int export_every(int64_t step_ns, const char *path);

} // namespace norvis_tool

#endif /* TOOLS_NORVIS_TOOL_HPP */
