/*
 * zur_uci and zur_learn: configuration files and learning-script output;
 * zur_decision: option texts and signal readings.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "seeds.hpp"

namespace {

fuzz::Bytes text(const std::string &s) { return fuzz::Bytes(s.begin(), s.end()); }

/* A step of zur_decision: the signal in host order and the flag byte. */
void step(fuzz::Bytes &b, int32_t signal, uint8_t flags)
{
	const auto *p = reinterpret_cast<const uint8_t *>(&signal);
	b.insert(b.end(), p, p + sizeof(signal));
	b.push_back(flags);
}

/* The eight option texts s_s1 .. s_f_r and r_r. */
std::vector<fuzz::Bytes> options(const char *r_r)
{
	return {text("10"), text("20"), text("20"),  text("6"),
		text("6"),  text("7"),  text("-85"), text(r_r)};
}

} /* namespace */

void seeds::zurstaroam()
{
	put("zur_uci", "two-stations",
	    text("config wifi-device 'radio0'\n"
		 "\toption zurarq 'wlan0'\n"
		 "config wifi-iface 'sta0'\n"
		 "\toption device 'radio0'\n"
		 "\toption ifname 'wlan0'\n"
		 "\toption r_r '-70'\n"
		 "\toption roam_freq '2412,2437'\n"
		 "\toption s_s1 '5'\n"
		 "\toption s_r_d '3'\n"
		 "config wifi-iface sta1\n"
		 "\toption ifname \"wlan1\"\n"
		 "\toption disabled 1\n"
		 "\tlist l 'a'\n"
		 "\tlist l \"b c\"\n"));
	put("zur_uci", "quoting",
	    text("config x 'sta0' # comment\n"
		 "\toption ssid 'a'\\''b \"q\" $(x) `y` ; | & > <'\n"
		 "\toption other \"multi \\\n line\"\n"
		 "package wireless\n"));
	put("zur_uci", "syntax-error", text("config\n\toption 'unterminated\n"));
	put("zur_uci", "long-value",
	    text("config x sta0\n\toption r_r '" + std::string(300, '9') + "'\n"));

	put("zur_learn", "frequencies", text("2412\n2437\n5180\n2412\n"));
	put("zur_learn", "junk", text("abc\n\n-5\n99999999999999999999\n  5200 x\n\x01\x02\xff\n"));
	put("zur_learn", "long-line", text(std::string(100, '7') + "\n2462"));
	std::string many;
	for (int i = 1; i <= 40; i++)
		many += std::to_string(5000 + 20 * i) + "\n";
	put("zur_learn", "more-than-slots", text(many));

	/* A weak-signal episode: eight fruitless scans end in the full scan,
	 * then a roam; then the settings change to texts without numbers. */
	fuzz::Bytes episode = fuzz::frame({}, options("-70"));
	for (int i = 0; i < 9; i++)
		step(episode, -88 + (i % 2) * 8, 0);
	step(episode, -80, 1);
	step(episode, -50, 2);
	fuzz::Bytes again = fuzz::frame({}, {text("x"), text(" 3"), text("+4"), text("-1"),
					     text(""), text("0"), text("abc"), text("")});
	episode.insert(episode.end(), again.begin(), again.end());
	step(episode, -75, 0);
	step(episode, 10, 0);
	put("zur_decision", "episode", episode);
}
