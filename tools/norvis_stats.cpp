/*
 * norvis-stats: access-point statistics from the command line.
 *
 * A host of libnorvis through the reference collector: submits one request,
 * waits for the collector's worker to deliver the result tree, prints it
 * with the library's own report, as one JSON document or as Prometheus
 * metrics, and frees it.  --watch repeats a recursive AP request and shows
 * rates (norvis_watch.cpp).
 */
#include <errno.h>
#include <getopt.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common.hpp"
#include "norvis.h"
#include "norvis_tool.hpp"

namespace norvis_tool {
namespace {

void print_help()
{
	printf("Usage: %s [OPTION]...\n"
	       "       %s --watch SECONDS [--json] [--count N]\n"
	       "       %s --prometheus [--output FILE]\n"
	       "Read access-point statistics from the Wi-Fi driver through libnorvis.\n"
	       "\n"
	       "  -l, --level LEVEL   ap (default), radio, vap or sta\n"
	       "  -i, --ifname NAME   the radio (level radio) or VAP (level vap)\n"
	       "  -m, --mac MAC       the station (level sta), aa:bb:cc:dd:ee:ff\n"
	       "  -r, --recursive     also print everything below the object\n"
	       "      --mesh          add the mesh block to station reports\n"
	       "  -j, --json          print one JSON document instead of the report\n"
	       "                      (with --watch: one JSON object per sample and line)\n"
	       "  -w, --watch SECONDS every SECONDS, rates of every radio, VAP and station;\n"
	       "                      on a terminal q, SIGINT or SIGTERM stops\n"
	       "  -n, --count N       with --watch: stop after N samples\n"
	       "  -p, --prometheus    print the whole access point as Prometheus metrics\n"
	       "  -o, --output FILE   write to FILE (through a temporary file, renamed)\n"
	       "  -h, --help          print this help and exit\n"
	       "\n"
	       "Exit status: 0 on success, 1 when the library reports a failure,\n"
	       "2 for bad arguments.\n",
	       PROG, PROG, PROG);
}

/* ---- JSON ---- */

tools::Json element_json(const void *obj, const Field &f, unsigned k)
{
	std::optional<Value> v = field_value(obj, f, k);
	if (!v)
		return nullptr;
	if (v->is_signed)
		return v->s;
	return v->u;
}

void put_fields(tools::Json &j, const stats_hdr *obj)
{
	const uint8_t *base = reinterpret_cast<const uint8_t *>(obj);
	for (const Field &f : fields_of(obj->type)) {
		tools::Json &v = j[f.name];
		if (f.flag >= 0 && base[f.flag] == 0)
			continue; /* stays null */
		if (f.count == 1) {
			v = element_json(obj, f, 0);
			continue;
		}
		v = tools::Json::array();
		for (unsigned k = 0; k < f.count; ++k)
			v.push_back(element_json(obj, f, k));
	}
}

/* The station-information entry, at the offsets the driver lays it out. */
tools::Json sta_info_json(const nodelevel_stats *n)
{
	const uint8_t *e = reinterpret_cast<const uint8_t *>(n->sta_info);
	auto u8 = [&](size_t off) { return static_cast<unsigned>(e[off]); };
	auto u16 = [&](size_t off) {
		uint16_t v;
		memcpy(&v, e + off, 2);
		return v;
	};
	auto u32 = [&](size_t off) {
		uint32_t v;
		memcpy(&v, e + off, 4);
		return v;
	};
	unsigned mode = u16(212);
	tools::Json j = tools::Json::object();
	j["length"] = u16(0);
	j["assoc_id"] = u16(106);
	j["rate_index"] = u8(96);
	j["cur_tx_rate"] = u32(100);
	j["cur_rx_rate"] = u32(204);
	j["phymode"] = mode;
	const char *name = phymode_name(mode);
	j["phymode_name"] = name ? tools::json_text(name) : tools::Json();
	j["chain_mask"] = u8(233);
	j["vht_256qam"] = u8(234) != 0;
	j["chan_width"] = u8(236);
	j["ht_caps"] = u16(200);
	j["vht_caps"] = u32(240);
	return j;
}

const char *level_name(uint32_t type)
{
	switch (type) {
	case STATS_LEVEL_AP:
		return "ap";
	case STATS_LEVEL_RADIO:
		return "radio";
	case STATS_LEVEL_VAP:
		return "vap";
	case STATS_LEVEL_NODE:
		return "sta";
	default:
		return "unknown";
	}
}

tools::Json object_json(stats_hdr *h, bool recursive)
{
	tools::Json j = tools::Json::object();
	j["type"] = level_name(h->type);
	if (h->type == STATS_LEVEL_RADIO || h->type == STATS_LEVEL_VAP) {
		j["ifname"] = tools::json_text(ifname_of(h));
		j["macaddr"] = mac_of(h);
	} else if (h->type == STATS_LEVEL_NODE) {
		j["macaddr"] = mac_of(h);
		j["sta_info"] = sta_info_json(reinterpret_cast<nodelevel_stats *>(h));
	}
	put_fields(j, h);
	if (recursive && h->type != STATS_LEVEL_NODE) {
		tools::Json children = tools::Json::array();
		for (stats_hdr *c = h->child; c; c = c->next)
			children.push_back(object_json(c, true));
		j["children"] = std::move(children);
	}
	return j;
}

/* ---- output to a file: a temporary file beside it, renamed at the end ---- */

class Output {
public:
	/* Standard output, or a temporary file beside `path`. */
	bool open(const char *path)
	{
		if (!path) {
			out_ = stdout;
			return true;
		}
		path_ = path;
		tmp_ = path_ + ".XXXXXX";
		int fd = mkstemp(tmp_.data());
		if (fd < 0)
			return fail("cannot create a file beside");
		made_ = true;
		mode_t mask = umask(0);
		umask(mask);
		out_ = fdopen(fd, "w");
		if (fchmod(fd, 0666 & ~mask) != 0 || !out_) {
			int e = errno;
			if (out_)
				fclose(out_);
			else
				close(fd);
			out_ = nullptr;
			errno = e;
			return fail("cannot write");
		}
		return true;
	}
	FILE *stream() const { return out_; }
	/* Flushes and, for a file, renames the temporary file into place. */
	bool commit()
	{
		if (path_.empty())
			return fflush(out_) == 0 || fail("cannot write standard output");
		bool ok = fflush(out_) == 0 && fsync(fileno(out_)) == 0;
		int e = errno;
		ok = fclose(out_) == 0 && ok;
		out_ = nullptr;
		if (!ok) {
			errno = e;
			return fail("cannot write");
		}
		if (rename(tmp_.c_str(), path_.c_str()) != 0)
			return fail("cannot rename the temporary file to");
		made_ = false;
		return true;
	}
	~Output()
	{
		if (out_ && !path_.empty())
			fclose(out_);
		if (made_)
			unlink(tmp_.c_str());
	}

private:
	bool fail(const char *what)
	{
		fprintf(stderr, "%s: %s %s: %s\n", PROG, what, path_.c_str(), strerror(errno));
		return false;
	}

	FILE *out_ = nullptr;
	std::string path_;
	std::string tmp_;
	bool made_ = false; /* tmp_ exists and is ours to remove */
};

/* A positive number of seconds, at most a day. */
[[nodiscard]] bool parse_interval(const char *text, double *out)
{
	if (!text || !*text)
		return false;
	char *end = nullptr;
	errno = 0;
	double v = strtod(text, &end);
	if (errno || *end || !isfinite(v) || v <= 0 || v > 86400)
		return false;
	*out = v;
	return true;
}

} // namespace

} // namespace norvis_tool

using namespace norvis_tool;

int main(int argc, char **argv)
{
	enum { OPT_MESH = 256 };
	static const option longopts[] = {
		{"level", required_argument, nullptr, 'l'},
		{"ifname", required_argument, nullptr, 'i'},
		{"mac", required_argument, nullptr, 'm'},
		{"recursive", no_argument, nullptr, 'r'},
		{"mesh", no_argument, nullptr, OPT_MESH},
		{"json", no_argument, nullptr, 'j'},
		{"watch", required_argument, nullptr, 'w'},
		{"count", required_argument, nullptr, 'n'},
		{"prometheus", no_argument, nullptr, 'p'},
		{"output", required_argument, nullptr, 'o'},
		{"help", no_argument, nullptr, 'h'},
		{nullptr, 0, nullptr, 0},
	};
	norvis_config cfg;
	memset(&cfg, 0, sizeof(cfg));
	int level = STATS_LEVEL_AP;
	const char *ifname = nullptr;
	const char *mac = nullptr;
	const char *output = nullptr;
	bool recursive = false, json = false, mesh = false, prometheus = false;
	bool level_given = false, count_given = false;
	WatchOptions watching;

	opterr = 0;
	for (int c; (c = getopt_long(argc, argv, ":l:i:m:rjw:n:po:h", longopts, nullptr)) != -1;) {
		switch (c) {
		case 'l': {
			int k = tools::pick(optarg, {"ap", "radio", "vap", "sta"});
			if (k < 0)
				return tools::usage_error(
					PROG, "unknown level '%s' (ap, radio, vap, sta)", optarg);
			level = STATS_LEVEL_AP + k;
			level_given = true;
			break;
		}
		case 'i':
			ifname = optarg;
			break;
		case 'm':
			mac = optarg;
			break;
		case 'r':
			recursive = true;
			break;
		case OPT_MESH:
			mesh = true;
			break;
		case 'j':
			json = true;
			break;
		case 'w':
			if (!parse_interval(optarg, &watching.interval))
				return tools::usage_error(
					PROG,
					"--watch needs a positive number of seconds, not '%s'",
					optarg);
			break;
		case 'n':
			if (!tools::parse_uint(optarg, ~0ull, &watching.count) ||
			    watching.count == 0)
				return tools::usage_error(
					PROG, "--count needs a positive whole number, not '%s'",
					optarg);
			count_given = true;
			break;
		case 'p':
			prometheus = true;
			break;
		case 'o':
			if (!*optarg)
				return tools::usage_error(PROG, "--output needs a file name");
			output = optarg;
			break;
		case 'h':
			print_help();
			return tools::STATUS_OK;
		case ':':
			return tools::usage_error(PROG, "option '%s' needs a value",
						  argv[optind - 1]);
		default:
			return tools::usage_error(PROG, "unknown option '%s'", argv[optind - 1]);
		}
	}
	if (optind < argc)
		return tools::usage_error(PROG, "unexpected argument '%s'", argv[optind]);

	bool whole_ap_only = level_given || ifname || mac || recursive || mesh;
	if (watching.interval > 0) {
		if (prometheus || output || whole_ap_only)
			return tools::usage_error(PROG, "--watch takes only --json and --count");
		watching.json = json;
		return watch(watching);
	}
	if (count_given)
		return tools::usage_error(PROG, "--count goes with --watch");
	if (prometheus && (json || whole_ap_only))
		return tools::usage_error(PROG, "--prometheus takes only --output");

	cfg.level = static_cast<uint32_t>(level);
	if (level == STATS_LEVEL_RADIO || level == STATS_LEVEL_VAP) {
		if (!ifname || !*ifname)
			return tools::usage_error(PROG, "level %s needs --ifname",
						  level_name(cfg.level));
		if (strlen(ifname) > tools::IFNAME_MAX)
			return tools::usage_error(
				PROG, "interface name '%s' is longer than %zu characters", ifname,
				tools::IFNAME_MAX);
		memcpy(cfg.ifname, ifname, strlen(ifname));
	} else if (ifname) {
		return tools::usage_error(PROG, "--ifname is not used at level %s",
					  level_name(cfg.level));
	}
	if (level == STATS_LEVEL_NODE) {
		if (!mac)
			return tools::usage_error(PROG, "level sta needs --mac");
		if (!tools::parse_mac(mac, cfg.sta_macaddr))
			return tools::usage_error(PROG, "bad MAC address '%s'", mac);
	} else if (mac) {
		return tools::usage_error(PROG, "--mac is only used at level sta");
	}

	display_mesh_stats = mesh ? 1 : 0;
	/* The file is made before the request, so that a path that cannot be
	 * written is reported without asking the driver. */
	Output out;
	if (!out.open(output))
		return tools::STATUS_FAILURE;
	stats_hdr *result = request_tree(cfg);
	if (!result)
		return tools::STATUS_FAILURE;
	if (prometheus)
		write_prometheus(out.stream(), result);
	else if (json)
		tools::write_json(out.stream(), object_json(result, recursive));
	else
		norvis_print(out.stream(), result, recursive ? 1 : 0);
	norvis_destroy(result);
	return out.commit() ? tools::STATUS_OK : tools::STATUS_FAILURE;
}
