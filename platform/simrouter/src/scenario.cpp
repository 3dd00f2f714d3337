/*
 * Scenario files: a line-based description of a device (README.md).
 */
#include "model.hpp"

#include <errno.h>
#include <net/if.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

/*
 * What a vendor reply is for: the interface the command is sent on and
 * attributes of its vendor attribute stream (each present with exactly
 * these payload bytes, present at all, or absent).
 */
struct Selector {
	// The how value decides whether the payload counts: equals compares it with the value field,
	// while present and absent look only at whether the attribute is in the stream.
	enum class How { equals, present, absent };
	int attr = 0;
	How how = How::equals;
	Bytes value = {};
	// add_part compares whole selector lists to tell whether two vendor_reply lines belong to the
	// same reply.
	bool operator==(const Selector &) const = default;
};

// One reply, built from all vendor_reply lines of a sub-command that have equal selectors. Each
// such line adds one entry to parts and one to moving, so both vectors have the same length and
// index k means the same part in both.
struct VendorReply {
	std::optional<std::string> ifname;
	std::vector<Selector> attrs;
	std::vector<Bytes> parts = {};
	std::vector<Counters> moving = {}; /* per part */

	// All conditions must hold together. With "attr 5 u32 1 attr 7 absent" the stream needs
	// attribute 5 with the payload 01 00 00 00 and must not carry attribute 7. A reply without
	// selectors answers every command of its sub-command.
	bool answers(const std::string &name, const Bytes &stream) const
	{
		if (ifname && *ifname != name)
			return false;
		for (const Selector &s : attrs) {
			auto v = vendor_attr(stream, s.attr);
			// For absent, finding the attribute rules the reply out. For the other two, not
			// finding it does, and equals also compares length and bytes, so a u32 selector does
			// not match a one-byte payload of the same number.
			if (s.how == Selector::How::absent
				    ? v.has_value()
				    : !v || (s.how == Selector::How::equals && *v != s.value))
				return false;
		}
		return true;
	}

	/* The reply parts at sim time t, their counters moved. */
	std::vector<Bytes> parts_at(double t) const
	{
		std::vector<Bytes> out;
		for (size_t k = 0; k < parts.size(); ++k)
			out.push_back(detail::at_time(parts[k], &moving[k], t));
		return out;
	}
};

// Reads one scenario line at a time through line(). Most statements act on the Router at once, but
// vendor replies are gathered in vendor_replies, because later lines may add parts to them, and
// are registered by load_scenario_text after the last line.
struct Parser {
	Router &r;
	// Directory for relative names of the "file" data form. It is a reference, so the string must
	// outlive the parser.
	const std::string &base_dir;
	// The interface that statements such as mac or param apply to. It is null until the first
	// iface line, and line() refuses those statements until then.
	Iface *cur = nullptr;
	/* Per vendor sub-command, in the order of their first line. */
	std::map<int, std::vector<VendorReply>> vendor_replies;
	// Message of the failure. Callers test whether it is empty: if an inner reader has already
	// left a precise message they keep it, otherwise they put their usage text here.
	std::string err;

	using Words = std::vector<std::string>;

	// Returns false in every case, so a reader can record the message and fail in one return
	// statement.
	bool fail(std::string msg)
	{
		err = std::move(msg);
		return false;
	}

	static std::vector<std::string> split(std::string_view line)
	{
		std::vector<std::string> out;
		std::istringstream in{std::string(line)};
		for (std::string w; in >> w;)
			out.push_back(w);
		return out;
	}

	// Reads decimal or 0x hexadecimal with an optional leading minus. The digits go through an
	// unsigned 64-bit value, so 0xffffffffffffffff is accepted and comes out as -1; put() casts it
	// back, and a u64 patch stores eight ff bytes.
	bool number(const std::string &s, long long *v)
	{
		int base = 10;
		std::string_view t = s;
		bool neg = !t.empty() && t[0] == '-';
		if (neg)
			t.remove_prefix(1);
		if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
			base = 16;
			t.remove_prefix(2);
		}
		unsigned long long u = 0;
		auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), u, base);
		// The whole word must be used up, so "12abc" fails, as do a lone "-" and a value above 64
		// bits.
		if (ec != std::errc() || p != t.data() + t.size() || t.empty())
			return fail("bad number '" + s + "'");
		*v = neg ? -static_cast<long long>(u) : static_cast<long long>(u);
		return true;
	}

	bool mac(const std::string &s, Mac *m)
	{
		unsigned v[6];
		char tail;
		// The extra %c catches trailing text: "1:2:3:4:5:6x" converts seven items instead of six
		// and is refused.
		if (sscanf(s.c_str(), "%x:%x:%x:%x:%x:%x%c", &v[0], &v[1], &v[2], &v[3], &v[4],
			   &v[5], &tail) != 6)
			return fail("bad MAC address '" + s + "'");
		for (int k = 0; k < 6; ++k) {
			// %x does not limit the number of digits, so a group like 1ff is read whole and has to
			// be refused here rather than cut to ff.
			if (v[k] > 0xff)
				return fail("bad MAC address '" + s + "'");
			(*m)[k] = static_cast<uint8_t>(v[k]);
		}
		return true;
	}

	// Takes a type name or a plain number from 0 to 255, so a scenario can also use d_type values
	// that have no name in the table.
	bool dtype(const std::string &s, unsigned char *t)
	{
		static const std::pair<const char *, unsigned char> names[] = {
			{"lnk", DT_LNK},         {"dir", DT_DIR},   {"reg", DT_REG},
			{"unknown", DT_UNKNOWN}, {"fifo", DT_FIFO}, {"chr", DT_CHR},
			{"blk", DT_BLK},         {"sock", DT_SOCK}};
		for (const auto &[n, v] : names)
			if (s == n) {
				*t = v;
				return true;
			}
		long long v;
		if (!number(s, &v) || v < 0 || v > 255)
			return fail("bad entry type '" + s + "'");
		*t = static_cast<unsigned char>(v);
		return true;
	}

	bool kind(const std::string &s, Kind *k)
	{
		static const std::pair<const char *, Kind> names[] = {{"generic", Kind::generic},
								      {"getparam", Kind::getparam},
								      {"setparam", Kind::setparam},
								      {"vendor", Kind::vendor},
								      {"ioctl", Kind::ioctl}};
		for (const auto &[n, v] : names)
			if (s == n) {
				*k = v;
				return true;
			}
		return fail("bad command kind '" + s + "'");
	}

	// Reads three words starting at `at`. A "*" leaves the field of m as the caller passed it,
	// which here is the default of a fresh Match.
	bool match(const std::vector<std::string> &w, size_t at, Match *m)
	{
		if (w.size() < at + 3)
			return fail("expected: <kind> <number|*> <ifname|*>");
		if (!kind(w[at], &m->kind))
			return false;
		if (w[at + 1] != "*") {
			long long v;
			if (!number(w[at + 1], &v))
				return false;
			m->number = static_cast<long>(v);
		}
		if (w[at + 2] != "*")
			m->ifname = w[at + 2];
		return true;
	}

	bool file(const std::string &name, Bytes *out)
	{
		// An absolute name is used as it is; a relative one is looked up from base_dir, not from
		// the working directory of the process.
		std::string path = name.empty() || name[0] == '/' ? name : base_dir + "/" + name;
		std::ifstream in(path, std::ios::binary);
		if (!in)
			return fail("cannot read '" + path + "'");
		out->assign(std::istreambuf_iterator<char>(in), {});
		return true;
	}

	bool hex(const std::string &digits, Bytes *out)
	{
		// Two digits make one byte, so an odd count is refused before anything is appended.
		if (digits.size() % 2)
			return fail("odd number of hex digits");
		for (size_t k = 0; k < digits.size(); k += 2) {
			unsigned v;
			auto [p, ec] =
				std::from_chars(digits.data() + k, digits.data() + k + 2, v, 16);
			if (ec != std::errc() || p != digits.data() + k + 2)
				return fail("bad hex digits");
			out->push_back(static_cast<uint8_t>(v));
		}
		return true;
	}

	/* Offset in `line` just past its word number `n` (0: the first). */
	static size_t word_end(std::string_view line, size_t n)
	{
		size_t p = 0;
		for (size_t k = 0; k <= n; ++k) {
			p = line.find_first_not_of(" \t", p);
			p = line.find_first_of(" \t", p);
			if (p == std::string_view::npos)
				return line.size();
		}
		return p;
	}

	/* Bytes of "u8", "u16", "u32", "u64"; 0 for anything else. */
	static unsigned width_of(const std::string &form)
	{
		return form == "u8"    ? 1
		       : form == "u16" ? 2
		       : form == "u32" ? 4
		       : form == "u64" ? 8
				       : 0;
	}

	/* Sets bytes at offset `off` to the `width`-byte value, growing the data. */
	static void put(Bytes *b, size_t off, unsigned width, unsigned long long v)
	{
		// resize fills a gap with zeros: after "u32 5", the patch "@8 u16 1" grows the data from 4
		// to 10 bytes, with bytes 4 to 7 zero. A patch inside the data leaves its size alone.
		if (b->size() < off + width)
			b->resize(off + width);
		// Copies the low `width` bytes, so a value too large for its width loses its upper part:
		// u8 300 stores 44, and u16 -1 stores ff ff.
		memcpy(b->data() + off, &v, width); /* little-endian hosts and target */
	}

	/* A counter's growth per second: "+RATE", a finite decimal number >= 0. */
	bool rate(const std::string &s, double *v)
	{
		// Starts after the "+", since from_chars does not accept a plus sign.
		const char *a = s.data() + 1, *b = s.data() + s.size();
		auto [p, ec] = std::from_chars(a, b, *v);
		// from_chars also reads "inf" and "nan" and a minus sign, so "+inf" and "+-1" get this far
		// and are refused by the last two tests.
		if (ec != std::errc() || p != b || a == b || !std::isfinite(*v) || *v < 0)
			return fail("bad rate '" + s + "'");
		return true;
	}

	/*
	 * Data starting at word `at`: u32 N | i32 N | text REST | hex H... |
	 * zeros N | file PATH, then any number of "@OFF uW VALUE [+RATE]"
	 * patches (W = 8, 16, 32, 64); a patch with a rate is a moving counter,
	 * allowed where `moving` takes it.  `raw` is the full line, for "text".
	 */
	bool data(const Words &w, size_t at, std::string_view raw, Bytes *out,
		  Counters *moving = nullptr)
	{
		if (w.size() <= at)
			return fail("missing data");
		// Cleared first because the hex form appends and put() only grows the buffer.
		out->clear();
		// The text form takes the rest of the line, so a later "@4 u8 1" is part of the text and
		// not a patch. It works on the raw line because splitting into words would lose the
		// spacing.
		if (w[at] == "text") {
			text(raw, at, out);
			return true;
		}
		size_t k = at + 1;
		return data_form(w, w[at], &k, out, moving) && patches(w, k, out, moving);
	}

	/* "text REST": the line after word `at` (its first blank dropped) and a NUL. */
	static void text(std::string_view raw, size_t at, Bytes *out)
	{
		std::string_view t = raw.substr(word_end(raw, at));
		// Drops only the blank that separates the keyword from the text, so in "text  hi" the
		// second space stays and the stored bytes are " hi" and a NUL.
		if (!t.empty() && (t[0] == ' ' || t[0] == '\t'))
			t.remove_prefix(1);
		out->assign(t.begin(), t.end());
		out->push_back(0);
	}

	/* The bytes of data form `form` from its words at *k on; *k moves past them. */
	bool data_form(const Words &w, const std::string &form, size_t *k, Bytes *out,
		       Counters *moving)
	{
		long long v;
		if (form == "u32" || form == "i32") {
			if (w.size() <= *k)
				return fail("missing value");
			if (!number(w[(*k)++], &v))
				return false;
			put(out, 0, 4, static_cast<unsigned long long>(v));
			// A rate may directly follow the value: "u32 100 +2.5" stores 100 and records a
			// four-byte counter at offset 0 that grows by 2.5 per second.
			return counter(w, k, 0, 4, *out, moving);
		}
		if (form == "hex") {
			// The digits may be spread over several words, so "hex 01 0203 @1 u8 9" first gives
			// the bytes 01 02 03. The first word starting with "@" ends them and is left for
			// patches().
			std::string digits;
			while (*k < w.size() && w[*k][0] != '@')
				digits += w[(*k)++];
			return hex(digits, out);
		}
		if (form == "zeros") {
			if (w.size() <= *k || !number(w[(*k)++], &v) || v < 0)
				return fail("bad zeros count");
			out->assign(static_cast<size_t>(v), 0);
			return true;
		}
		if (form == "file") {
			if (w.size() <= *k)
				return fail("missing file name");
			return file(w[(*k)++], out);
		}
		return fail("bad data form '" + form + "'");
	}

	/* Patches "@OFF uW VALUE [+RATE]" from word k to the end of the line. */
	bool patches(const Words &w, size_t k, Bytes *out, Counters *moving)
	{
		while (k < w.size()) {
			long long off, val;
			// A patch needs three words, the offset being written directly after the "@". If
			// number() has refused the offset its message is kept, otherwise the usage text is
			// given.
			if (w[k][0] != '@' || k + 2 >= w.size() || !number(w[k].substr(1), &off) ||
			    off < 0)
				return err.empty() ? fail("expected: @OFFSET uWIDTH VALUE") : false;
			const std::string &wd = w[k + 1];
			unsigned width = width_of(wd);
			if (!width)
				return fail("bad width '" + wd + "'");
			if (!number(w[k + 2], &val))
				return false;
			put(out, static_cast<size_t>(off), width,
			    static_cast<unsigned long long>(val));
			k += 3;
			// Called after put(), because counter() reads its starting value back from the stored
			// bytes. It also moves k past the rate, if there is one, to the next patch.
			if (!counter(w, &k, static_cast<size_t>(off), width, *out, moving))
				return false;
		}
		return true;
	}

	/*
	 * After a value just stored at `off`: an optional "+RATE" at word *k
	 * makes it a moving counter.  Either way a counter that shared those
	 * bytes is gone (the later patch holds).
	 */
	bool counter(const std::vector<std::string> &w, size_t *k, size_t off, unsigned width,
		     const Bytes &stored, Counters *moving)
	{
		Counter c{off, width, 0, 0};
		// Two byte ranges overlap when each starts before the other ends. A counter on bytes 4 to
		// 7 is dropped by a u16 patch at offset 6 but stays after one at offset 8.
		if (moving)
			std::erase_if(*moving, [&](const Counter &o) {
				return o.offset < c.offset + c.width &&
				       c.offset < o.offset + o.width;
			});
		if (*k >= w.size() || w[*k][0] != '+')
			return true;
		// Callers that pass no list, such as the event statements, can hold only fixed data, so a
		// rate there is an error and is not silently ignored.
		if (!moving)
			return fail("a moving counter is only for a stored value");
		if (!rate(w[*k], &c.rate))
			return false;
		// Taken from the stored bytes and not from the scenario word, so the counter starts from
		// the cut value: "u8 300 +1" starts at 44. The value was set to 0 above, which leaves its
		// unused upper bytes zero.
		memcpy(&c.value, stored.data() + off, width); /* as stored */
		moving->push_back(c);
		++*k;
		return true;
	}

	static constexpr char VENDOR_REPLY_USAGE[] =
		"expected: vendor_reply <sub-cmd> [ifname <name>] "
		"[attr <n> <value>]... <data>";

	/*
	 * "vendor_reply SUB [ifname NAME] [attr N u8|u16|u32|u64 V | attr N mac M |
	 * attr N flag | attr N absent]... DATA"
	 */
	bool add_vendor_reply(const Words &w, std::string_view raw)
	{
		long long sub;
		if (w.size() < 3 || !number(w[1], &sub))
			return err.empty() ? fail(VENDOR_REPLY_USAGE) : false;
		VendorReply rep;
		size_t k = 2;
		// Selectors may come in any order; the first word that is neither ifname nor attr starts
		// the data. Both readers move k past the words they used.
		while (k < w.size() && (w[k] == "ifname" || w[k] == "attr"))
			if (!(w[k] == "ifname" ? reply_ifname(w, &k, &rep)
					       : reply_attr(w, &k, &rep)))
				return false;
		Bytes d;
		Counters moving;
		if (!data(w, k, raw, &d, &moving))
			return err.empty() ? fail(VENDOR_REPLY_USAGE) : false;
		// Reached only when the whole line was read without error, so a bad line leaves no
		// half-filled reply in the list.
		add_part(vendor_replies[static_cast<int>(sub)], std::move(rep), std::move(d),
			 std::move(moving));
		return true;
	}

	/* "ifname NAME" at word *k, at most once per reply. */
	bool reply_ifname(const Words &w, size_t *k, VendorReply *rep)
	{
		if (*k + 1 >= w.size() || rep->ifname)
			return fail(VENDOR_REPLY_USAGE);
		rep->ifname = w[*k + 1];
		*k += 2;
		return true;
	}

	/* "attr N FORM [V]" at word *k: one more selector of the reply. */
	bool reply_attr(const Words &w, size_t *k, VendorReply *rep)
	{
		long long n;
		Selector s;
		if (*k + 2 >= w.size() || !number(w[*k + 1], &n))
			return err.empty() ? fail(VENDOR_REPLY_USAGE) : false;
		s.attr = static_cast<int>(n);
		const std::string &form = w[*k + 2];
		*k += 3;
		if (form == "flag" || form == "absent")
			s.how = form == "flag" ? Selector::How::present : Selector::How::absent;
		else if (!attr_value(w, k, form, &s.value))
			return false;
		rep->attrs.push_back(std::move(s));
		return true;
	}

	/* The payload at word *k of an attribute of form u8..u64 or mac. */
	bool attr_value(const Words &w, size_t *k, const std::string &form, Bytes *value)
	{
		unsigned width = width_of(form);
		if (!width && form != "mac")
			return fail("bad attribute value form '" + form + "'");
		// k already stands after the form here, so the word two before it is the attribute number.
		if (*k >= w.size())
			return fail("missing value of attribute " + w[*k - 2]);
		if (width) {
			long long v;
			if (!number(w[*k], &v))
				return false;
			// The number is stored with exactly the width of its form, as the selector is compared
			// byte for byte with the payload.
			put(value, 0, width, static_cast<unsigned long long>(v));
		} else {
			Mac m;
			if (!mac(w[*k], &m))
				return false;
			value->assign(m.begin(), m.end());
		}
		++*k;
		return true;
	}

	/* A further part of the reply with the same selectors, else a new reply. */
	static void add_part(std::vector<VendorReply> &list, VendorReply &&rep, Bytes &&part,
			     Counters &&moving)
	{
		// Selectors are compared in the order written: the same attributes in another order count
		// as a different reply and not as a further part.
		auto same = std::find_if(list.begin(), list.end(), [&](const VendorReply &o) {
			return o.ifname == rep.ifname && o.attrs == rep.attrs;
		});
		if (same == list.end()) {
			list.push_back(std::move(rep));
			// push_back may have moved the elements, so the iterator is taken anew.
			same = list.end() - 1;
		}
		same->parts.push_back(std::move(part));
		same->moving.push_back(std::move(moving));
	}

	bool flags(const std::string &s, uint16_t *f)
	{
		// A leading digit means a raw number; otherwise the word is a comma-separated list such as
		// "up,running". "down" is accepted and sets no bit, so it alone gives 0.
		if (s[0] >= '0' && s[0] <= '9') {
			long long v;
			if (!number(s, &v))
				return false;
			*f = static_cast<uint16_t>(v);
			return true;
		}
		*f = 0;
		std::istringstream in(s);
		for (std::string word; std::getline(in, word, ',');) {
			if (word == "up")
				*f |= IFF_UP;
			else if (word == "running")
				*f |= IFF_RUNNING;
			else if (word != "down")
				return fail("bad flag '" + word + "'");
		}
		return true;
	}

	/* Keeps the counters of a stored value under `key` (none: it stands still). */
	template <typename Map, typename Key>
	static void keep(Map &counters, const Key &key, Counters &&moving)
	{
		// A value that is set again without a rate must also lose the counters kept from its
		// earlier setting, or they would remain under the same key.
		if (moving.empty())
			counters.erase(key);
		else
			counters[key] = std::move(moving);
	}

	/* ---- statements for the whole device ---- */

	bool set_mode(const Words &w, std::string_view)
	{
		long long a;
		if (w.size() != 2 || !number(w[1], &a))
			return err.empty() ? fail("expected: mode <n>") : false;
		r.set_mode(static_cast<int>(a));
		return true;
	}

	bool add_iface(const Words &w, std::string_view)
	{
		// IFNAMSIZ is 16 and counts the closing NUL, which leaves 15 characters for the name.
		if (w.size() != 2 || w[1].size() >= IFNAMSIZ)
			return fail("expected: iface <name of at most 15 characters>");
		// Interface statements go to this interface until the next iface line; device-wide
		// statements in between do not change it.
		cur = &r.add(w[1]);
		return true;
	}

	bool add_event_after(const Words &w, std::string_view raw)
	{
		Match m;
		long long a;
		Bytes d;
		// data() gets no counter list here, so the event's bytes are fixed and a "+RATE" fails the
		// line.
		if (w.size() < 7 || !match(w, 1, &m) || !number(w[5], &a) || !data(w, 6, raw, &d))
			return err.empty() ? fail("expected: event_after <kind> <number|*> "
						  "<ifname|*> "
						  "<event-ifname> <event-sub-cmd> <data>")
					   : false;
		r.emit_after(m, Event{w[4], static_cast<uint32_t>(a), d});
		return true;
	}

	bool add_event_every(const Words &w, std::string_view raw)
	{
		long long a, b;
		Bytes d;
		// The interval must be at least 1 millisecond; 0 and negative numbers are refused.
		if (w.size() < 5 || !number(w[1], &a) || a <= 0 || !number(w[3], &b) ||
		    !data(w, 4, raw, &d))
			return err.empty() ? fail("expected: event_every <milliseconds> "
						  "<event-ifname> <event-sub-cmd> <data>")
					   : false;
		r.emit_every(std::chrono::milliseconds(a),
			     Event{w[2], static_cast<uint32_t>(b), d});
		return true;
	}

	bool add_fault(const Words &w, std::string_view)
	{
		Match m;
		if (w.size() < 5 || w.size() > 6 || !match(w, 1, &m))
			return err.empty() ? fail("expected: fail <kind> <number|*> <ifname|*> "
						  "<times|always> [errno]")
					   : false;
		// The fault reports EIO unless the line names another errno, which has to be given as a
		// number.
		long long times = ALWAYS, e = EIO;
		if (w[4] != "always" && !number(w[4], &times))
			return false;
		if (w.size() == 6 && !number(w[5], &e))
			return false;
		r.fail(m, static_cast<int>(times), static_cast<int>(e));
		return true;
	}

	/* ---- statements for the current interface ---- */

	bool set_dtype(const Words &w, std::string_view)
	{
		if (w.size() != 2)
			return fail("expected: dtype <type>");
		return dtype(w[1], &cur->dtype);
	}

	bool set_flags(const Words &w, std::string_view)
	{
		if (w.size() != 2)
			return fail("expected: flags <number|up,running>");
		return flags(w[1], &cur->flags);
	}

	bool set_mac(const Words &w, std::string_view)
	{
		if (w.size() != 2)
			return fail("expected: mac <aa:bb:cc:dd:ee:ff>");
		return mac(w[1], &cur->mac);
	}

	bool set_parent(const Words &w, std::string_view)
	{
		if (w.size() != 2)
			return fail("expected: parent <name>");
		// The newline becomes part of the file content that sysfs_lookup hands out, as sysfs
		// attribute files usually end in one.
		cur->parent = w[1] + "\n";
		return true;
	}

	bool set_phy80211(const Words &, std::string_view)
	{
		cur->phy80211 = true;
		return true;
	}

	bool set_device_net(const Words &w, std::string_view)
	{
		// Replaces an earlier list. Without further words the list exists but is empty, which
		// sysfs_lookup shows as an empty device/net directory; without this statement there is no
		// device directory.
		cur->device_net.emplace();
		for (size_t k = 1; k < w.size(); ++k) {
			DirEntry e;
			// "wlan0:dir" gives the name wlan0 with type DT_DIR; a word without a colon is all
			// name and keeps the default type of DirEntry.
			size_t c = w[k].find(':');
			e.name = w[k].substr(0, c);
			if (c != std::string::npos && !dtype(w[k].substr(c + 1), &e.dtype))
				return false;
			cur->device_net->push_back(e);
		}
		return true;
	}

	bool set_param(const Words &w, std::string_view raw)
	{
		long long a, b;
		Bytes d;
		Counters moving;
		if (w.size() < 4 || !number(w[1], &a) || !number(w[2], &b) ||
		    !data(w, 3, raw, &d, &moving))
			return err.empty() ? fail("expected: param <cmd> <param> <data>") : false;
		// A later param line with the same pair of numbers replaces both the data and its
		// counters.
		std::pair key{static_cast<int>(a), static_cast<int>(b)};
		cur->params[key] = d;
		keep(cur->moving.params, key, std::move(moving));
		return true;
	}

	bool set_record(const Words &w, std::string_view raw)
	{
		long long a;
		Bytes d;
		Counters moving;
		if (w.size() < 3 || !number(w[1], &a) || !data(w, 2, raw, &d, &moving))
			return err.empty() ? fail("expected: record <sub-cmd> <data>") : false;
		cur->records[static_cast<int>(a)] = d;
		keep(cur->moving.records, static_cast<int>(a), std::move(moving));
		return true;
	}

	bool set_result(const Words &w, std::string_view)
	{
		long long a, b;
		if (w.size() != 3 || !number(w[1], &a) || !number(w[2], &b))
			return err.empty() ? fail("expected: result <sub-cmd> <value>") : false;
		cur->results[static_cast<int>(a)] = static_cast<int32_t>(b);
		return true;
	}

	bool add_station(const Words &w, std::string_view raw)
	{
		Bytes d;
		Counters moving;
		if (!data(w, 1, raw, &d, &moving))
			return false;
		// The counters are keyed by the station's index, which is the list size before the push:
		// the third station gets key 2. Swapping these two lines would shift every key by one.
		keep(cur->moving.stations, cur->stations.size(), std::move(moving));
		cur->stations.push_back(d);
		return true;
	}

	bool set_station_stats(const Words &w, std::string_view raw)
	{
		Mac m;
		Bytes d;
		Counters moving;
		if (w.size() < 3 || !mac(w[1], &m) || !data(w, 2, raw, &d, &moving))
			return err.empty() ? fail("expected: station_stats <mac> <data>") : false;
		cur->station_stats[m] = d;
		keep(cur->moving.station_stats, m, std::move(moving));
		return true;
	}

	/* One line: a comment, a blank line or one statement. */
	bool line(std::string_view raw)
	{
		using Statement = bool (Parser::*)(const Words &, std::string_view);
		struct Keyword {
			std::string_view name;
			Statement run;
		};
		static const Keyword DEVICE_WIDE[] = {
			{"mode", &Parser::set_mode},
			{"iface", &Parser::add_iface},
			{"vendor_reply", &Parser::add_vendor_reply},
			{"event_after", &Parser::add_event_after},
			{"event_every", &Parser::add_event_every},
			{"fail", &Parser::add_fault},
		};
		static const Keyword OF_IFACE[] = {
			{"dtype", &Parser::set_dtype},
			{"flags", &Parser::set_flags},
			{"mac", &Parser::set_mac},
			{"parent", &Parser::set_parent},
			{"phy80211", &Parser::set_phy80211},
			{"device_net", &Parser::set_device_net},
			{"param", &Parser::set_param},
			{"record", &Parser::set_record},
			{"result", &Parser::set_result},
			{"station", &Parser::add_station},
			{"station_stats", &Parser::set_station_stats},
		};
		// Words split at white space are never empty, so here and in the readers the first
		// character of a word can be looked at without a length test.
		auto w = split(raw);
		if (w.empty() || w[0][0] == '#')
			return true;
		const std::string &op = w[0];
		for (const Keyword &k : DEVICE_WIDE)
			if (op == k.name)
				return (this->*k.run)(w, raw);
		// Searched after the device-wide table, so an interface keyword before the first iface
		// line gets its own message and not "unknown keyword".
		for (const Keyword &k : OF_IFACE)
			if (op == k.name)
				return cur ? (this->*k.run)(w, raw)
					   : fail("'" + op + "' before any 'iface'");
		return fail("unknown keyword '" + op + "'");
	}
};

} /* namespace */

// Holds the lock from hold() for the whole load. Statements take effect as they are read, so after
// a bad line the ones before it stay in force, but none of this text's vendor replies are
// registered. Each handler gets its own copy of the replies, since the parser is gone when this
// returns.
bool Router::load_scenario_text(std::string_view text, const std::string &base_dir,
				std::string *error)
{
	auto g = hold();
	Parser p{*this, base_dir, nullptr, {}, {}};
	size_t n = 0;
	while (!text.empty()) {
		size_t e = text.find('\n');
		std::string_view line = text.substr(0, e);
		// A last line without a newline is still read; the view then becomes empty and ends the
		// loop.
		text = e == std::string_view::npos ? std::string_view{} : text.substr(e + 1);
		++n;
		if (!p.line(line)) {
			if (error)
				*error = "line " + std::to_string(n) + ": " + p.err;
			return false;
		}
	}
	/* The first reply that is for this interface and these attributes. */
	for (auto &[sub, replies] : p.vendor_replies)
		on_vendor(sub,
			  [this, replies = replies](const std::string &ifname, const Bytes &attrs) {
				  // File order decides, so a reply without selectors hides all those first written
				  // after it; the specific ones have to come first.
				  for (const VendorReply &rep : replies)
					  if (rep.answers(ifname, attrs))
						  return Reply{0, 0, rep.parts_at(now()), {}};
				  return Reply{-EINVAL, 0, {}, {}};
			  });
	return true;
}

bool Router::load_scenario_file(const std::string &path, std::string *error)
{
	std::ifstream in(path, std::ios::binary);
	if (!in) {
		if (error)
			*error = "cannot read '" + path + "'";
		return false;
	}
	std::string text((std::istreambuf_iterator<char>(in)), {});
	size_t slash = path.rfind('/');
	// For a file directly under "/" this is the empty string, and Parser::file then builds "/"
	// plus the name, which is still right.
	std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
	return load_scenario_text(text, dir, error);
}

} /* namespace sim */
