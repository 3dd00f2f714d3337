/*
 * The driver behind the channel's backend table: generic, get-parameter,
 * set-parameter and vendor commands, answered from the device model.
 */
#include "model.hpp"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "wifi_channel_backend.h"

namespace sim {

using detail::load_ptr;
using detail::load_u32;
using detail::Request;

namespace {

/* Whole entries packed into parts of at most `limit` bytes. */
std::vector<Bytes> pack_entries(const std::vector<Bytes> &entries, size_t begin, size_t end,
				size_t limit)
{
	std::vector<Bytes> parts;
	Bytes cur;
	for (size_t k = begin; k < end; ++k) {
		const Bytes &e = entries[k];
		// Entries of 40, 40 and 40 bytes with a limit of 100 give parts of 80 and 40. The
		// emptiness test keeps an empty part from being pushed, so an entry longer than the limit
		// goes out whole in a part of its own.
		if (!cur.empty() && cur.size() + e.size() > limit) {
			parts.push_back(std::move(cur));
			// A moved-from vector has no guaranteed contents; clearing makes it empty before the
			// next entry is appended.
			cur.clear();
		}
		cur.insert(cur.end(), e.begin(), e.end());
	}
	if (!cur.empty())
		parts.push_back(std::move(cur));
	return parts;
}

// Cuts the list into `split` runs of whole entries, then packs each run separately, so no entry
// straddles two parts. Five entries with a split of 2 give runs of 2 and 3; a run without entries
// adds no part.
std::vector<Bytes> station_parts(const std::vector<Bytes> &entries, size_t limit, int split)
{
	if (split <= 1)
		return pack_entries(entries, 0, entries.size(), limit);
	std::vector<Bytes> parts;
	size_t n = entries.size(), groups = static_cast<size_t>(split);
	for (size_t g = 0; g < groups; ++g) {
		auto more = pack_entries(entries, g * n / groups, (g + 1) * n / groups, limit);
		for (auto &p : more)
			parts.push_back(std::move(p));
	}
	return parts;
}

/* Every part cut into `split` near-equal byte ranges. */
std::vector<Bytes> split_parts(std::vector<Bytes> parts, int split)
{
	if (split <= 1)
		return parts;
	std::vector<Bytes> out;
	for (const auto &p : parts) {
		size_t n = p.size(), k = static_cast<size_t>(split);
		for (size_t g = 0; g < k; ++g) {
			// Each range starts where the previous one ended, so no byte is lost or repeated: 10
			// bytes cut by 3 give 0-3, 3-6 and 6-10. With fewer bytes than cuts some ranges are
			// empty and are skipped, but an empty part is kept once.
			size_t a = g * n / k, b = (g + 1) * n / k;
			if (b > a || n == 0)
				out.emplace_back(p.begin() + a, p.begin() + b);
			if (n == 0)
				break;
		}
	}
	return out;
}

/* Only the first `limit` bytes of the whole reply. */
void truncate_parts(std::vector<Bytes> &parts, size_t limit)
{
	size_t seen = 0;
	for (size_t k = 0; k < parts.size(); ++k) {
		// With parts of 5 and 5 bytes and a limit of 7, the second is cut to 2. A part left with
		// no bytes is dropped too, so a limit of 0 leaves no parts.
		if (seen + parts[k].size() >= limit) {
			parts[k].resize(limit - seen);
			parts.resize(parts[k].empty() ? k : k + 1);
			return;
		}
		seen += parts[k].size();
	}
}

Bytes copy_in(const void *p, size_t n)
{
	if (!p || !n)
		return {};
	auto b = static_cast<const uint8_t *>(p);
	return Bytes(b, b + n);
}

Router::State &model(void *user) { return static_cast<Router *>(user)->state(); }

// Returned by value so that serve_request takes ownership of the held lock. The mutex is
// recursive, so a thread already holding it can enter again.
std::unique_lock<std::recursive_mutex> lock(Router::State &s)
{
	return std::unique_lock<std::recursive_mutex>(s.mu);
}

/* Generic commands the driver answers itself, from the interface's stored values. */
int generic_builtin(Router::State &s, Iface &i, Request &rq, void *req, size_t req_bytes,
		    size_t buf_len, int32_t *result)
{
	int sub_cmd = rq.c.sub_cmd;
	double t = s.clock.now();
	if (sub_cmd == GENERIC_STA_LIST || sub_cmd == GENERIC_STA_LIST_ALT) {
		rq.parts = station_parts(detail::stations_at(i, t), buf_len, rq.shape.split);
		return 0;
	}
	if (sub_cmd == GENERIC_RADIO_INDIRECT) {
		if (!req || req_bytes < abi::IND_ADDR + abi::PTR)
			return -EINVAL;
		// This reply is written through the pointer inside the request and never enters rq.parts,
		// so shape_parts cannot shorten it and the limit has to be passed along.
		size_t limit = rq.shape.truncate.value_or(SIZE_MAX);
		return detail::serve_indirect(i, req, limit, t, result) ? 0 : -EOPNOTSUPP;
	}
	if (sub_cmd == GENERIC_STA_STATS) {
		if (!req || req_bytes < 6)
			return -EINVAL;
		Mac mac;
		memcpy(mac.data(), req, mac.size());
		auto st = detail::value_at(i.station_stats, i.moving.station_stats, mac, t);
		if (!st)
			return -EINVAL;
		rq.parts.push_back(std::move(*st));
		return 0;
	}
	auto rec = detail::value_at(i.records, i.moving.records, sub_cmd, t);
	if (!rec)
		return -EOPNOTSUPP;
	rq.parts.push_back(std::move(*rec));
	// Without a stored result, *result keeps the 0 that be_generic put there.
	if (auto res = i.results.find(sub_cmd); res != i.results.end())
		*result = res->second;
	return 0;
}

int be_mode(void *user)
{
	Router::State &s = model(user);
	std::lock_guard g(s.mu);
	return s.mode;
}

int be_generic(void *user, const char *ifname, int vendor_cmd, int sub_cmd, void *req,
	       size_t req_len, size_t buf_len, wifi_reply_sink *sink, int32_t *result)
{
	Router::State &s = model(user);
	// The request is read only up to the smaller of the two lengths: 64 request bytes with a
	// buffer length of 16 give 16.
	size_t req_bytes = std::min(req_len, buf_len);
	Request rq(Command{Kind::generic, ifname ? ifname : "", vendor_cmd, sub_cmd, 0, 0, 0,
			   copy_in(req, req_bytes), 0});
	if (vendor_cmd != GENERIC_VENDOR_CMD)
		rq.refused = -EOPNOTSUPP;
	/* Station lists are split by whole entries, as they are packed. */
	rq.split_done = sub_cmd == GENERIC_STA_LIST || sub_cmd == GENERIC_STA_LIST_ALT;
	int32_t res = 0;
	int ret = detail::serve_request(lock(s), s, rq, sink, [&](Iface &i, Request &r) {
		// A registered handler takes precedence over the built-in answers, station lists included.
		// Since split_done depends on the sub-command alone, a handler's station list is not cut
		// by bytes either.
		auto h = s.generic.find(sub_cmd);
		if (h == s.generic.end())
			return generic_builtin(s, i, r, req, req_bytes, buf_len, &res);
		GenericFn fn = h->second; /* the handler may replace itself */
		Reply rep = fn(r.c.ifname, r.c.data, buf_len);
		res = rep.result;
		r.parts = std::move(rep.parts);
		r.events = std::move(rep.events);
		return rep.ret;
	});
	if (result)
		*result = res;
	return ret;
}

int be_getparam(void *user, const char *ifname, int cmd, int param, void *out, size_t out_len)
{
	Router::State &s = model(user);
	Request rq(Command{Kind::getparam, ifname ? ifname : "", 0, 0, cmd, param, 0, {}, 0});
	return detail::serve_request(lock(s), s, rq, nullptr, [&](Iface &i, Request &r) {
		auto p = detail::value_at(i.params, i.moving.params, std::pair{cmd, param},
					  s.clock.now());
		if (!p)
			return -EINVAL;
		// The value is returned through `out` rather than as parts, so truncation is applied here.
		// The count returned is what remains after all three limits.
		size_t n = std::min({p->size(), out_len, r.shape.truncate.value_or(SIZE_MAX)});
		if (n && out)
			copy_out(out, *p, n);
		r.c.data.assign(p->begin(), p->begin() + static_cast<long>(n));
		return static_cast<int>(n);
	});
}

int be_setparam(void *user, const char *ifname, int cmd, int param, const void *val, size_t len)
{
	Router::State &s = model(user);
	Request rq(Command{Kind::setparam, ifname ? ifname : "", 0, 0, cmd, param, 0,
			   copy_in(val, len), 0});
	rq.shaped = false; /* a value stored is not a reply to shape */
	return detail::serve_request(lock(s), s, rq, nullptr, [&](Iface &i, Request &r) {
		i.params[{cmd, param}] = r.c.data;
		// Lookups consult both maps, so the moving entry for this key is dropped to leave the
		// stored value as the only one.
		i.moving.params.erase({cmd, param});
		return 0;
	});
}

int be_vendor(void *user, const char *ifname, int sub_cmd, const void *attrs, size_t attrs_len,
	      wifi_reply_sink *sink)
{
	Router::State &s = model(user);
	Request rq(Command{Kind::vendor, ifname ? ifname : "", 0, sub_cmd, 0, 0, 0,
			   copy_in(attrs, attrs_len), 0});
	return detail::serve_request(lock(s), s, rq, sink, [&](Iface &, Request &r) {
		auto h = s.vendor.find(sub_cmd);
		if (h == s.vendor.end())
			return -EOPNOTSUPP;
		VendorFn fn = h->second; /* the handler may replace itself */
		Reply rep = fn(r.c.ifname, r.c.data);
		r.parts = std::move(rep.parts);
		r.events = std::move(rep.events);
		return rep.ret;
	});
}

} /* namespace */

namespace detail {

void shape_parts(Request &rq)
{
	// Splitting comes first because the limit counts bytes over the whole reply: 10 bytes with a
	// split of 2 and a limit of 7 give 5 and 2, where the reverse order would give 3 and 4.
	if (!rq.split_done)
		rq.parts = split_parts(std::move(rq.parts), rq.shape.split);
	if (rq.shape.truncate)
		truncate_parts(rq.parts, *rq.shape.truncate);
}

void deliver(wifi_reply_sink *sink, const Request &rq)
{
	for (const auto &p : rq.parts)
		wifi_reply_part(sink, p.data(), p.size());
	for (const auto &e : rq.events)
		wifi_chan_emit_event(e.ifname.c_str(), e.sub_cmd, e.data.data(), e.data.size());
}

// Succeeds if either a record or a result is stored; with only a result, the caller's buffer stays
// untouched. False means neither exists, which generic_builtin turns into -EOPNOTSUPP.
bool serve_indirect(const Iface &i, void *ind, size_t limit, double t, int32_t *result)
{
	auto rec = value_at(i.records, i.moving.records, GENERIC_RADIO_INDIRECT, t);
	auto res = i.results.find(GENERIC_RADIO_INDIRECT);
	if (!rec && res == i.results.end())
		return false;
	if (rec) {
		// A caller size of 64, a record of 100 bytes and a limit of 40 copy 40 bytes.
		size_t n = std::min<size_t>({load_u32(ind, abi::IND_SIZE), rec->size(), limit});
		void *buf = load_ptr(ind, abi::IND_ADDR);
		if (buf && n)
			copy_out(buf, *rec, n);
	}
	*result = res == i.results.end() ? 0 : res->second;
	return true;
}

// Initialised by position, so the order must follow the fields of wifi_chan_backend.
const wifi_chan_backend backend_ops = {be_mode, be_generic, be_getparam, be_setparam, be_vendor};

} /* namespace detail */
} /* namespace sim */
