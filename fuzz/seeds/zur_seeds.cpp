/* zur_uci and zur_learn: configuration files and learning-script output. */
#include <string>

#include "seeds.hpp"

namespace {

fuzz::Bytes text(const std::string &s) { return fuzz::Bytes(s.begin(), s.end()); }

} // namespace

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
}
