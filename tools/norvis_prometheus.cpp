/*
 * norvis-stats --prometheus: the access point in the Prometheus text
 * exposition format.  The metric names are part of the tool's interface
 * (tools/README.md lists them): add new ones, never rename.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "norvis_tool.hpp"

namespace norvis_tool {
namespace {

// Renders a statistics tree as Prometheus text, driven by a table. write_prometheus takes the rows
// of METRICS in turn, prints a row's header lines and hands the tree to write_samples, which walks
// down to the objects at the row's level. For each of them write_sample fetches the value by field
// name, scales it and adds the labels that write_labels gathers by climbing the parent links. The
// tree is read, not changed or freed, so it stays with the caller and must keep its parent, child
// and next links intact meanwhile.
struct metric {
	const char *name;
	const char *type; /* "counter" or "gauge" */
	// Goes into the HELP line unescaped, so it must hold no newline or backslash.
	const char *help;
	uint32_t level;    /* the objects that carry it */
	// Has to be a field of the row's level, or write_sample aborts.
	const char *field; /* the value; nullptr: the number of children */
	// 1 kbps is 1000 bits, or 125 bytes, per second: a reading of 54000 prints as 6750000. Rows
	// that count children ignore it.
	unsigned scale;    /* factor to the metric's unit (kbps to bytes per second: 125) */
};

constexpr uint32_t AP = STATS_LEVEL_AP, RADIO = STATS_LEVEL_RADIO, VAP = STATS_LEVEL_VAP,
		   STA = STATS_LEVEL_NODE;

// A metric name may appear in one row only, since each row prints its own HELP and TYPE lines.
// Field names differ between levels: transmit failures are tx_failures on radios and VAPs but
// tx_failed on stations.
const metric METRICS[] = {
	{"norvis_ap_average_tx_rate_bytes_per_second", "gauge",
	 "Mean transmit rate over the radios with stations.", AP, "avg_tx_rate", 125},
	{"norvis_ap_average_rx_rate_bytes_per_second", "gauge",
	 "Mean receive rate over the radios with stations.", AP, "avg_rx_rate", 125},
	{"norvis_ap_resource_utilization", "gauge",
	 "Mean channel utilisation of the radios, 0 to 255.", AP, "res_util", 1},
	{"norvis_ap_throughput_bytes_per_second", "gauge", "Throughput.", AP, "thrput", 125},
	{"norvis_ap_packet_error_rate_percent", "gauge", "Mean packet error rate of the radios.",
	 AP, "total_per", 1},
	{"norvis_ap_periodic_packet_error_rate_percent", "gauge",
	 "Packet error rate over the configured period.", AP, "prdic_per", 1},

	{"norvis_radio_tx_data_bytes_total", "counter", "Data bytes sent.", RADIO, "tx_data_bytes",
	 1},
	{"norvis_radio_rx_data_bytes_total", "counter", "Data bytes received.", RADIO,
	 "rx_data_bytes", 1},
	{"norvis_radio_tx_data_packets_total", "counter", "Data packets sent.", RADIO,
	 "tx_data_packets", 1},
	{"norvis_radio_rx_data_packets_total", "counter", "Data packets received.", RADIO,
	 "rx_data_packets", 1},
	{"norvis_radio_tx_beacon_frames_total", "counter", "Beacon frames sent.", RADIO,
	 "tx_beacon_frames", 1},
	{"norvis_radio_tx_mgmt_frames_total", "counter", "Management frames sent.", RADIO,
	 "tx_mgmt_frames", 1},
	{"norvis_radio_rx_mgmt_frames_total", "counter", "Management frames received.", RADIO,
	 "rx_mgmt_frames", 1},
	{"norvis_radio_tx_failed_packets_total", "counter", "Transmit failures.", RADIO,
	 "tx_failures", 1},
	{"norvis_radio_tx_dropped_packets_total", "counter", "Packets dropped before sending.",
	 RADIO, "tx_dropped", 1},
	{"norvis_radio_rx_error_packets_total", "counter", "Receive errors.", RADIO, "rx_err", 1},
	{"norvis_radio_channel_utilization", "gauge", "Channel utilisation, 0 to 255.", RADIO,
	 "chan_util", 1},
	{"norvis_radio_noise_floor_dbm", "gauge", "Channel noise floor.", RADIO, "chan_nf", 1},
	{"norvis_radio_rx_rssi", "gauge", "Receive signal strength as the driver reports it.",
	 RADIO, "rx_rssi", 1},
	{"norvis_radio_average_tx_rate_bytes_per_second", "gauge",
	 "Sum of the VAPs' mean transmit rates.", RADIO, "avg_tx_rate", 125},
	{"norvis_radio_average_rx_rate_bytes_per_second", "gauge",
	 "Sum of the VAPs' mean receive rates.", RADIO, "avg_rx_rate", 125},
	{"norvis_radio_throughput_bytes_per_second", "gauge", "Throughput.", RADIO, "thrput", 125},
	{"norvis_radio_packet_error_rate_percent", "gauge", "Packet error rate.", RADIO,
	 "total_per", 1},

	{"norvis_vap_stations", "gauge", "Associated stations.", VAP, nullptr, 1},
	{"norvis_vap_tx_data_bytes_total", "counter", "Data bytes sent.", VAP, "tx_data_bytes", 1},
	{"norvis_vap_rx_data_bytes_total", "counter", "Data bytes received.", VAP, "rx_data_bytes",
	 1},
	{"norvis_vap_tx_data_packets_total", "counter", "Data packets sent.", VAP,
	 "tx_data_packets", 1},
	{"norvis_vap_rx_data_packets_total", "counter", "Data packets received.", VAP,
	 "rx_data_packets", 1},
	{"norvis_vap_tx_failed_packets_total", "counter", "Transmit failures.", VAP, "tx_failures",
	 1},
	{"norvis_vap_tx_dropped_packets_total", "counter", "Packets dropped before sending.", VAP,
	 "tx_dropped", 1},
	{"norvis_vap_rx_error_packets_total", "counter", "Receive errors.", VAP, "rx_err", 1},
	{"norvis_vap_tx_retries_total", "counter", "Transmit retries.", VAP, "retries", 1},
	{"norvis_vap_average_tx_rate_bytes_per_second", "gauge",
	 "Mean transmit rate of the stations.", VAP, "avg_tx_rate", 125},
	{"norvis_vap_average_rx_rate_bytes_per_second", "gauge",
	 "Mean receive rate of the stations.", VAP, "avg_rx_rate", 125},
	{"norvis_vap_channel_utilization", "gauge", "Channel utilisation, 0 to 255.", VAP,
	 "chan_util", 1},

	{"norvis_station_tx_data_bytes_total", "counter", "Data bytes sent to the station.", STA,
	 "tx_data_bytes", 1},
	{"norvis_station_rx_data_bytes_total", "counter", "Data bytes received from the station.",
	 STA, "rx_data_bytes", 1},
	{"norvis_station_tx_data_packets_total", "counter", "Data packets sent to the station.",
	 STA, "tx_data_packets", 1},
	{"norvis_station_rx_data_packets_total", "counter",
	 "Data packets received from the station.", STA, "rx_data_packets", 1},
	{"norvis_station_tx_failed_packets_total", "counter", "Transmit failures.", STA,
	 "tx_failed", 1},
	{"norvis_station_tx_retries_total", "counter", "MSDU transmit retries.", STA,
	 "msdu_tx_retry", 1},
	{"norvis_station_rx_retries_total", "counter", "Received retries.", STA, "rx_retry_count",
	 1},
	{"norvis_station_rx_rssi", "gauge", "Receive signal strength as the driver reports it.",
	 STA, "rx_rssi", 1},
	{"norvis_station_noise_floor_dbm", "gauge", "Noise floor.", STA, "noise_floor", 1},
	{"norvis_station_average_tx_rate_bytes_per_second", "gauge", "Average transmit rate.", STA,
	 "avg_tx_rate", 125},
	{"norvis_station_average_rx_rate_bytes_per_second", "gauge", "Average receive rate.", STA,
	 "avg_rx_rate", 125},
	{"norvis_station_ppdu_tx_rate_bytes_per_second", "gauge", "Average PPDU transmit rate.",
	 STA, "avg_ppdu_tx_rate", 125},
	{"norvis_station_ppdu_rx_rate_bytes_per_second", "gauge", "Average PPDU receive rate.", STA,
	 "avg_ppdu_rx_rate", 125},
	{"norvis_station_packet_error_rate_percent", "gauge", "Last packet error rate.", STA,
	 "last_per", 1},
};

/* A label value: backslash, double quote and newline escaped; bytes from
 * 0x80 up taken as the characters of the same code, in UTF-8. */
void write_label_value(FILE *out, const char *bytes)
{
	// Read as unsigned, because where char is signed a byte from 0x80 up would be negative and
	// miss the UTF-8 branch.
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes); *p; ++p) {
		unsigned char c = *p;
		if (c == '\\' || c == '"') {
			fputc('\\', out);
			fputc(c, out);
		} else if (c == '\n') {
			// Writes a backslash and the letter n; a raw newline would end the sample line inside
			// the label.
			fputs("\\n", out);
		} else if (c >= 0x80) {
			// Two bytes hold the top two and the low six bits: 0xe9 becomes 0xc3 0xa9. The output
			// is thus valid UTF-8 whatever bytes the name has.
			fputc(0xc0 | c >> 6, out);
			fputc(0x80 | (c & 0x3f), out);
		} else {
			fputc(c, out);
		}
	}
}

/* The objects from the radio down to `obj` have at most these levels. */
constexpr size_t LABELLED_LEVELS = 3;

/* The label set of an object: its radio, VAP and MAC address, as they apply. */
void write_labels(FILE *out, const stats_hdr *obj)
{
	const stats_hdr *path[LABELLED_LEVELS];
	size_t depth = 0;
	// Collects from the object upwards, so path[0] is the innermost level. An access point is
	// passed over and takes no slot.
	for (const stats_hdr *o = obj; o && depth < LABELLED_LEVELS; o = o->parent)
		if (o->type == STATS_LEVEL_NODE || o->type == STATS_LEVEL_VAP ||
		    o->type == STATS_LEVEL_RADIO)
			path[depth++] = o;
	// An access point has no labels, and its sample is written without braces.
	if (!depth)
		return;
	fputc('{', out);
	// Runs backwards to put the radio first: a station's path of station, VAP, radio prints as
	// radio, vap, mac. The test comes before the decrement, so the unsigned index stops cleanly
	// after 0.
	for (size_t i = depth; i-- > 0;) {
		const stats_hdr *o = path[i];
		// True for all but the first label printed, which has index depth - 1.
		if (i + 1 < depth)
			fputc(',', out);
		if (o->type == STATS_LEVEL_NODE) {
			char mac[tools::MAC_TEXT];
			mac_of(o, mac);
			fprintf(out, "mac=\"%s\"", mac);
		} else {
			char name[IFNAME_TEXT];
			ifname_of(o, name);
			fputs(o->type == STATS_LEVEL_VAP ? "vap=\"" : "radio=\"", out);
			write_label_value(out, name);
			fputc('"', out);
		}
	}
	fputc('}', out);
}

// Counts direct children, not deeper descendants; an object without any gives 0, which is printed
// as a real sample.
unsigned long long children_of(const stats_hdr *obj)
{
	unsigned long long n = 0;
	for (const stats_hdr *c = obj->child; c; c = c->next)
		++n;
	return n;
}

void write_sample(FILE *out, const metric &m, const stats_hdr *obj)
{
	// Handled before the lookup, which needs a field name.
	if (!m.field) {
		fputs(m.name, out);
		write_labels(out, obj);
		fprintf(out, " %llu\n", children_of(obj));
		return;
	}
	// Looked up by the object's type, since the same name can stand for a different field at
	// another level.
	const tools_norvis_field *f = field_named(obj->type, m.field);
	if (!f) {
		// A mistake in METRICS, not in the driver's data, so the program stops instead of quietly
		// leaving the metric out. It shows once a tree holds an object at that level.
		fprintf(stderr, "%s: metric %s names no value %s\n", PROG, m.name, m.field);
		abort();
	}
	// Fetched before anything is printed, so a missing value leaves no half-written line.
	uint64_t v = 0;
	if (!tools_norvis_value(obj, f, 0, &v))
		return; /* not available: no sample, never a 0 */
	fputs(m.name, out);
	write_labels(out, obj);
	// The value travels as raw 64 bits: without the signed cast, -95 would print as
	// 18446744073709551521.
	if (f->is_signed)
		fprintf(out, " %lld\n",
			static_cast<long long>(static_cast<int64_t>(v)) *
				static_cast<long long>(m.scale));
	else
		fprintf(out, " %llu\n", static_cast<unsigned long long>(v) * m.scale);
}

/* The samples of `m` for the objects at its level in the trees from `obj` on, in tree order. */
void write_samples(FILE *out, const metric &m, const stats_hdr *obj)
{
	// Relies on level numbers rising from access point to station. For a VAP metric the walk
	// descends through access point and radios, prints the VAPs and does not go on to their
	// stations. A null child list ends the recursion.
	for (; obj; obj = obj->next) {
		if (obj->type == m.level)
			write_sample(out, m, obj);
		else if (obj->type < m.level)
			write_samples(out, m, obj->child);
	}
}

} /* namespace */

// The tree is walked once per metric, not once per object, because the format wants all samples of
// a metric together under its header.
void write_prometheus(FILE *out, const stats_hdr *ap)
{
	for (const metric &m : METRICS) {
		// Printed even when no object has a value, so a metric without samples still shows its
		// header.
		fprintf(out, "# HELP %s %s\n# TYPE %s %s\n", m.name, m.help, m.name, m.type);
		write_samples(out, m, ap);
	}
}

} /* namespace norvis_tool */
