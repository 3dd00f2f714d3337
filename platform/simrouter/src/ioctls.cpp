/*
 * The ioctls the device answers: SIOCGIFHWADDR and SIOCGIFFLAGS, and the
 * driver's private ioctls, for the interfaces the model knows.
 */
#include "model.hpp"

#include <errno.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <string.h>
#include <sys/ioctl.h>

#include <algorithm>

namespace sim::detail {

namespace {

bool simulated_ioctl(unsigned long req)
{
	switch (req) {
	case SIOCGIFHWADDR:
	case SIOCGIFFLAGS:
	case IOCTL_INDIRECT:
	case IOCTL_VAP_STATS:
	case IOCTL_STA_STATS:
	case IOCTL_STA_LIST:
	case IOCTL_RADIO_STATS:
	case IOCTL_GETPARAM:
		return true;
	default:
		return false;
	}
}

/*
 * The private ioctls: each answers into the caller's request `arg` (and the
 * buffer it points to) at most `limit` bytes of the value at sim time t, and
 * returns 0 or the errno value the ioctl fails with.
 */
int getparam_ioctl(const Iface &i, uint8_t *arg, size_t limit, double t)
{
	uint32_t param = load_u32(arg, abi::PRIV_PARAM);
	auto p = value_at(i.params, i.moving.params, std::pair{PARAM_CMD, static_cast<int>(param)},
			  t);
	if (!p)
		return EINVAL;
	size_t n = std::min({p->size(), abi::PRIV_PARAM_VALUE_MAX, limit});
	copy_out(arg + abi::PRIV_PARAM, *p, n);
	return 0;
}

int sta_list_ioctl(const Iface &i, uint8_t *arg, size_t limit, double t)
{
	void *buf = load_ptr(arg, abi::PRIV_ADDR);
	Bytes all;
	for (const auto &e : stations_at(i, t))
		all.insert(all.end(), e.begin(), e.end());
	size_t n = std::min({all.size(), size_t{load_u16(arg, abi::PRIV_SIZE)}, limit});
	if (n && !buf)
		return EFAULT;
	if (n)
		copy_out(buf, all, n);
	store_u16(arg, abi::PRIV_SIZE, static_cast<uint16_t>(n));
	return 0;
}

int sta_stats_ioctl(const Iface &i, uint8_t *arg, size_t limit, double t)
{
	void *buf = load_ptr(arg, abi::PRIV_ADDR);
	if (!buf)
		return EFAULT;
	Mac mac;
	memcpy(mac.data(), buf, mac.size());
	auto st = value_at(i.station_stats, i.moving.station_stats, mac, t);
	if (!st)
		return EINVAL;
	size_t n = std::min({st->size(), size_t{load_u16(arg, abi::PRIV_SIZE)}, limit});
	copy_out(buf, *st, n);
	return 0;
}

int indirect_ioctl(const Iface &i, uint8_t *arg, size_t limit, double t)
{
	void *buf = load_ptr(arg, abi::PRIV_ADDR);
	if (!buf)
		return EFAULT;
	int32_t result = 0;
	if (!serve_indirect(i, buf, limit, t, &result))
		return EOPNOTSUPP;
	store_u32(buf, abi::IND_RESULT, static_cast<uint32_t>(result));
	return 0;
}

/* The VAP or radio statistics record of generic command `sub_cmd`. */
int stats_ioctl(const Iface &i, int sub_cmd, uint8_t *arg, size_t limit, double t)
{
	void *buf = load_ptr(arg, abi::PRIV_ADDR);
	auto rec = value_at(i.records, i.moving.records, sub_cmd, t);
	if (!rec)
		return EOPNOTSUPP;
	if (!buf)
		return EFAULT;
	copy_out(buf, *rec, std::min(rec->size(), limit));
	return 0;
}

int private_ioctl(const Iface &i, unsigned long req, uint8_t *arg, size_t limit, double t)
{
	switch (req) {
	case IOCTL_GETPARAM:
		return getparam_ioctl(i, arg, limit, t);
	case IOCTL_STA_LIST:
		return sta_list_ioctl(i, arg, limit, t);
	case IOCTL_STA_STATS:
		return sta_stats_ioctl(i, arg, limit, t);
	case IOCTL_INDIRECT:
		return indirect_ioctl(i, arg, limit, t);
	case IOCTL_VAP_STATS:
		return stats_ioctl(i, GENERIC_VAP_STATS, arg, limit, t);
	case IOCTL_RADIO_STATS:
		return stats_ioctl(i, GENERIC_RADIO_STATS, arg, limit, t);
	default:
		return EINVAL;
	}
}

/* SIOCGIFHWADDR and SIOCGIFFLAGS into the caller's struct ifreq. */
void socket_ioctl(const Iface &i, unsigned long req, uint8_t *arg)
{
	ifreq r;
	memcpy(&r, arg, sizeof r);
	if (req == SIOCGIFHWADDR) {
		r.ifr_hwaddr.sa_family = ARPHRD_ETHER;
		memset(r.ifr_hwaddr.sa_data, 0, sizeof r.ifr_hwaddr.sa_data);
		memcpy(r.ifr_hwaddr.sa_data, i.mac.data(), i.mac.size());
	} else {
		r.ifr_flags = static_cast<short>(i.flags);
	}
	memcpy(arg, &r, sizeof r);
}

} /* namespace */

bool ioctl_answer(unsigned long req, void *argp, int *ret)
{
	if (!simulated_ioctl(req) || !argp)
		return false;
	auto *arg = static_cast<uint8_t *>(argp);
	char name[IFNAMSIZ + 1] = {};
	memcpy(name, arg + abi::PRIV_NAME, IFNAMSIZ);
	bool socket_req = req == SIOCGIFHWADDR || req == SIOCGIFFLAGS;

	Router::State &s = Router::get().state();
	std::unique_lock lk(s.mu);
	s.reap();
	/* A name the model never knew is the kernel's; a vanished one is ENODEV here. */
	if (!s.lookup(name) && !s.gone.count(std::string_view(name)))
		return false;
	size_t len = socket_req ? sizeof(ifreq) : abi::PRIV_LEN;
	Request rq(Command{Kind::ioctl, name, 0, 0, 0, 0, req, Bytes(arg, arg + len), 0});
	if (req == IOCTL_GETPARAM)
		rq.c.param = static_cast<int>(load_u32(arg, abi::PRIV_PARAM));
	int r = serve_request(std::move(lk), s, rq, nullptr, [&](Iface &i, Request &q) {
		if (socket_req) {
			socket_ioctl(i, req, arg);
			return 0;
		}
		size_t limit = q.shape.truncate.value_or(SIZE_MAX);
		return -private_ioctl(i, req, arg, limit, s.clock.now());
	});
	*ret = r < 0 ? -1 : 0;
	if (r < 0)
		errno = -r;
	return true;
}

} /* namespace sim::detail */
