/* UCI stand-in: file syntax, section and option rules, error codes. */
#include <uci.h>

#include "standin_test_util.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct loaded {
	uci_context *ctx = uci_alloc_context();
	uci_package *pkg = nullptr;
	int rc = -1;
	~loaded() { uci_free_context(ctx); }
};

class UciTest : public ::testing::Test {
protected:
	temp_dir dir;

	/* Loads text as package "wireless" from the temporary config dir. */
	void load(loaded &l, const std::string &text)
	{
		dir.write("wireless", text);
		ASSERT_NE(l.ctx, nullptr);
		ASSERT_EQ(uci_set_confdir(l.ctx, dir.path().c_str()), UCI_OK);
		// A failed assertion above returns from this helper alone, and the test goes on; rc then
		// still holds its initial -1, so the caller's check of rc catches it.
		l.rc = uci_load(l.ctx, "wireless", &l.pkg);
	}
};

/*
 * Sections as "name:type[:anon]" and options as "section.option=value" or
 * "section.option=[a|b]" for lists, in file order.
 */
std::vector<std::string> dump(uci_package *p)
{
	std::vector<std::string> out;
	uci_element *se, *oe, *ie;
	uci_foreach_element(&p->sections, se)
	{
		uci_section *s = uci_to_section(se);
		EXPECT_EQ(se->type, UCI_TYPE_SECTION);
		// Back pointers and element types are checked while walking, so each test that dumps a
		// package covers them too.
		EXPECT_EQ(s->package, p);
		out.push_back(std::string(se->name) + ":" + s->type +
			      (s->anonymous ? ":anon" : ""));
		uci_foreach_element(&s->options, oe)
		{
			uci_option *o = uci_to_option(oe);
			EXPECT_EQ(oe->type, UCI_TYPE_OPTION);
			std::string v;
			if (o->type == UCI_TYPE_STRING) {
				v = o->v.string;
			} else {
				// List items carry their text as the element name; they are joined with "|", so aa
				// and bb give "[aa|bb]".
				v = "[";
				bool first = true;
				uci_foreach_element(&o->v.list, ie)
				{
					EXPECT_EQ(ie->type, UCI_TYPE_ITEM);
					if (!first)
						v += "|";
					v += ie->name;
					first = false;
				}
				v += "]";
			}
			out.push_back(std::string(se->name) + "." + oe->name + "=" + v);
		}
	}
	return out;
}

TEST_F(UciTest, ParsesSectionsOptionsAndListsInFileOrder)
{
	loaded l;
	load(l, "# wireless configuration\n"
		"config wifi-device 'radio0'\n"
		"\toption channel '36'\n"
		"\n"
		"config wifi-device radio1\n"
		"config wifi-iface\n"
		"\toption mode sta\n"
		"\tlist maclist 'aa'\n"
		"\tlist maclist \"bb\"\n"
		"config wifi-iface 'sta0'\n"
		"\toption ifname 'sta0'\n"
		"\toption disabled '0'\n");
	ASSERT_EQ(l.rc, UCI_OK);
	ASSERT_NE(l.pkg, nullptr);
	EXPECT_STREQ(l.pkg->e.name, "wireless");
	EXPECT_EQ(l.pkg->e.type, UCI_TYPE_PACKAGE);
	// The unnamed section is the third in the file, which shows as 03 after "cfg" in its generated
	// name; the two named ones before it are counted.
	EXPECT_EQ(dump(l.pkg), (std::vector<std::string>{
				       "radio0:wifi-device", "radio0.channel=36",
				       "radio1:wifi-device", "cfg033579:wifi-iface:anon",
				       "cfg033579.mode=sta", "cfg033579.maclist=[aa|bb]",
				       "sta0:wifi-iface", "sta0.ifname=sta0", "sta0.disabled=0"}));
	/* The package is linked into the context's root. */
	uci_element *e = nullptr;
	// Starting from a null element, the lookup searches the list from its beginning.
	EXPECT_EQ(uci_lookup_next(l.ctx, &e, &l.ctx->root, "wireless"), UCI_OK);
	EXPECT_EQ(e, &l.pkg->e);
}

TEST_F(UciTest, QuotingEscapesCommentsAndSeparators)
{
	struct tcase {
		const char *value_text; /* what follows "option v " on the line */
		const char *expected;
	};
	// Two layers of escaping apply: "\\n" here is a backslash and an n in the file, while "\n" is
	// a real newline.
	const tcase cases[] = {
		{"'a b\\n \"c\" #d'", "a b\\n \"c\" #d"}, /* single quotes are literal */
		{"\"x \\\" \\\\ \\n 'y'\"",
		 "x \" \\ n 'y'"}, /* backslash makes the next one literal */
		{"bare\\ word\\;x", "bare word;x"},
		{"a'b'\"c\"d", "abcd"},             /* pieces concatenate */
		{"'line1\nline2'", "line1\nline2"}, /* quoted text spans lines */
		{"\"joi\\\nned\"", "joined"},       /* backslash-newline joins */
		{"spl\\\nit", "split"},
		{"value # comment", "value"},
		{"val#ue", "val"}, /* a comment may start mid-word */
		{"first; option w second", "first"},
		{"\"a#b;c\"", "a#b;c"},
	};
	for (const auto &c : cases) {
		// A fresh context per case, since loading "wireless" twice into one context is a
		// duplicate.
		loaded l;
		load(l, std::string("config t 's'\noption v ") + c.value_text + "\noption z end\n");
		ASSERT_EQ(l.rc, UCI_OK) << c.value_text;
		uci_section *s = uci_lookup_section(l.ctx, l.pkg, "s");
		ASSERT_NE(s, nullptr);
		const char *v = uci_lookup_option_string(l.ctx, s, "v");
		ASSERT_NE(v, nullptr) << c.value_text;
		EXPECT_STREQ(v, c.expected) << c.value_text;
		// The option on the next line must still parse, which shows that the value ended where it
		// should and took nothing from what follows.
		EXPECT_STREQ(uci_lookup_option_string(l.ctx, s, "z"), "end") << c.value_text;
	}
	loaded l;
	load(l, "config t 's'\noption v 'first'; option w 'second' # c\n");
	ASSERT_EQ(l.rc, UCI_OK);
	EXPECT_EQ(dump(l.pkg), (std::vector<std::string>{"s:t", "s.v=first", "s.w=second"}));
}

TEST_F(UciTest, OptionAndListReplacementRules)
{
	loaded l;
	load(l, "config t 's'\n"
		"option a 'one'\n"
		"option a 'two'\n" /* replaces */
		"option b 'old'\n"
		"list b 'new'\n" /* string becomes a list, old value first */
		"list c 'x'\n"
		"option c 'plain'\n" /* replaces the list */
		"option d 'gone'\n"
		"option d ''\n" /* empty value: no option */
		"option e\n"    /* missing value: no option */
		"c t 's2'; o f 'short'; l g 'h'\n");
	ASSERT_EQ(l.rc, UCI_OK);
	// Options d and e leave no entry at all. The last line of the file uses the one-letter
	// keywords c, o and l, which act as config, option and list.
	EXPECT_EQ(dump(l.pkg),
		  (std::vector<std::string>{"s:t", "s.a=two", "s.b=[old|new]", "s.c=plain", "s2:t",
					    "s2.f=short", "s2.g=[h]"}));
	uci_section *s = uci_lookup_section(l.ctx, l.pkg, "s");
	EXPECT_EQ(uci_lookup_option_string(l.ctx, s, "b"), nullptr) << "a list is no string";
}

TEST_F(UciTest, RepeatedNamedSectionMergesAndAnonymousNamesCountAllSections)
{
	loaded l;
	load(l, "config wifi-device 'radio0'\n option a '1'\n"
		"config wifi-iface\n"
		"config wifi-device 'radio0'\n option b '2'\n"
		"config wifi-device ''\n");
	ASSERT_EQ(l.rc, UCI_OK);
	// The repeated radio0 adds its option to the first section and takes no number of its own: the
	// unnamed wifi-device, fourth in the file, is numbered 03. An empty name counts as no name.
	EXPECT_EQ(dump(l.pkg), (std::vector<std::string>{"radio0:wifi-device", "radio0.a=1",
							 "radio0.b=2", "cfg023579:wifi-iface:anon",
							 "cfg039e91:wifi-device:anon"}));
}

TEST_F(UciTest, MalformedFilesFailWithParseErrorAndLeaveThePackageUntouched)
{
	// Each text breaks one rule. A hyphen is refused in a section name, though types such as
	// wifi-device may contain one.
	const char *bad[] = {
		"config t 's'\noption a 'unterminated\n",
		"config t 's'\noption a \"unterminated\n",
		"config t 's'\nbogus a b\n",
		"option a 'before any config'\n",
		"config t 's'\noption a 'b' extra\n",
		"config t 's' extra\n",
		"config t 'bad-name'\n",
		"config t 's'\noption 'bad.name' x\n",
		"config t 's'\noption '' x\n",
		"config 'ty pe' 's'\n",
		"config\n",
		"config t 's'\nconfig other 's'\n", /* same name, other type */
		"config t 's'\noption\n",
		"package\n",
	};
	for (const char *text : bad) {
		loaded l;
		// An address that is not null and not a real package, so any write to the output pointer
		// by a failing load would show. It is compared but not followed.
		uci_package *sentinel = reinterpret_cast<uci_package *>(uintptr_t{1});
		l.pkg = sentinel;
		load(l, text);
		EXPECT_EQ(l.rc, UCI_ERR_PARSE) << text;
		EXPECT_EQ(l.ctx->err, UCI_ERR_PARSE) << text;
		EXPECT_EQ(l.pkg, sentinel) << text;
		// The list is circular, so a root whose next is itself is empty.
		EXPECT_EQ(l.ctx->root.next, &l.ctx->root) << "nothing linked: " << text;
		l.pkg = nullptr;
	}
}

TEST_F(UciTest, NulByteInsideQuotesIsAParseError)
{
	using namespace std::string_literals;
	// The s suffix keeps the full length of the literal; a plain C string would end at the first
	// NUL and test a shorter file.
	const std::string bad[] = {
		"config t 's'\noption a 'ab\0cd'\n"s,
		"config t 's'\noption a \"ab\0cd\"\n"s,
		"config t 's'\nlist a '\0'\n"s,
		"config t 's\0'\n"s,
	};
	for (const std::string &text : bad) {
		loaded l;
		load(l, text);
		EXPECT_EQ(l.rc, UCI_ERR_PARSE) << text.size();
		EXPECT_EQ(l.pkg, nullptr);
	}
}

TEST_F(UciTest, RandomBytesNeverCrashTheParser)
{
	// The fixed seed makes each run produce the same 500 texts, so a failure can be repeated.
	std::mt19937 rng(12345);
	// Letters of the keywords are mixed with quotes, escapes, separators and two bytes outside
	// printable ASCII, so that some texts get past the first word.
	const std::string alphabet = "config option list 'x\"y\\\n#; \tabc_1-.\x01\xff";
	for (int round = 0; round < 500; round++) {
		std::string text;
		size_t len = rng() % 200;
		for (size_t i = 0; i < len; i++)
			text += alphabet[rng() % alphabet.size()];
		loaded l;
		load(l, text);
		// Either outcome is fine for random text; other codes, such as not found, would mean that
		// the load failed for a reason other than syntax.
		EXPECT_TRUE(l.rc == UCI_OK || l.rc == UCI_ERR_PARSE) << l.rc;
	}
}

TEST_F(UciTest, LoadErrorCodes)
{
	loaded l;
	ASSERT_EQ(uci_set_confdir(l.ctx, dir.path().c_str()), UCI_OK);
	// The name is valid but has no file yet. A directory of that name gives the same code, while
	// names that are empty or hold a space or a non-ASCII byte are refused as invalid.
	EXPECT_EQ(uci_load(l.ctx, "wireless", &l.pkg), UCI_ERR_NOTFOUND);
	std::filesystem::create_directory(dir.path() + "/adir");
	EXPECT_EQ(uci_load(l.ctx, "adir", &l.pkg), UCI_ERR_NOTFOUND);
	EXPECT_EQ(uci_load(l.ctx, "", &l.pkg), UCI_ERR_INVAL);
	EXPECT_EQ(uci_load(l.ctx, "a b", &l.pkg), UCI_ERR_INVAL);
	EXPECT_EQ(uci_load(l.ctx, "caf\xc3\xa9", &l.pkg), UCI_ERR_INVAL);
	EXPECT_EQ(uci_load(nullptr, "wireless", &l.pkg), UCI_ERR_INVAL);
	EXPECT_EQ(l.pkg, nullptr);

	dir.write("wireless", "config t 's'\n");
	ASSERT_EQ(uci_load(l.ctx, "wireless", &l.pkg), UCI_OK);
	uci_package *first = l.pkg;
	EXPECT_EQ(uci_load(l.ctx, "wireless", &l.pkg), UCI_ERR_DUPLICATE);
	// The refused second load leaves the caller's pointer at the package that is already loaded.
	EXPECT_EQ(l.pkg, first);
	EXPECT_EQ(uci_unload(l.ctx, nullptr), UCI_ERR_INVAL);
	EXPECT_EQ(uci_unload(l.ctx, first), UCI_OK);
	EXPECT_EQ(l.ctx->root.next, &l.ctx->root);
	// The output pointer is optional; the package is still linked into the context.
	EXPECT_EQ(uci_load(l.ctx, "wireless", nullptr), UCI_OK) << "loads again after unload";

	/* A path instead of a name: the package is named after the file. */
	loaded byp;
	dir.write("other", "config t 'x'\n");
	ASSERT_EQ(uci_load(byp.ctx, (dir.path() + "/other").c_str(), &byp.pkg), UCI_OK);
	EXPECT_STREQ(byp.pkg->e.name, "other");
}

TEST_F(UciTest, LookupNextAndDefaultConfdir)
{
	loaded l;
	load(l, "config t 's'\noption a 'x'\n");
	ASSERT_EQ(l.rc, UCI_OK);
	// Starts as a junk address, so the null check after the failed lookup proves that a miss
	// overwrites it.
	uci_element *e = reinterpret_cast<uci_element *>(uintptr_t{1});
	EXPECT_EQ(uci_lookup_next(l.ctx, &e, &l.pkg->sections, "nope"), UCI_ERR_NOTFOUND);
	EXPECT_EQ(e, nullptr);
	EXPECT_EQ(uci_lookup_next(l.ctx, &e, &l.pkg->sections, "s"), UCI_OK);
	ASSERT_NE(e, nullptr);
	EXPECT_STREQ(uci_to_section(e)->type, "t");

	// The variable is read when a context is allocated, so it has to be set or cleared before each
	// uci_alloc_context.
	unsetenv("UCI_CONFDIR");
	uci_context *plain = uci_alloc_context();
	EXPECT_STREQ(plain->confdir, "/etc/config");
	uci_free_context(plain);
	setenv("UCI_CONFDIR", dir.path().c_str(), 1);
	uci_context *env = uci_alloc_context();
	// Finds the file that load() wrote above, this time through the environment and not through
	// uci_set_confdir.
	EXPECT_EQ(uci_load(env, "wireless", nullptr), UCI_OK);
	uci_free_context(env);
	setenv("UCI_CONFDIR", "relative/dir", 1);
	uci_context *rel = uci_alloc_context();
	EXPECT_STREQ(rel->confdir, "/etc/config") << "only absolute directories are taken";
	uci_free_context(rel);
	// The environment is shared by the whole process, so it is cleared for tests that run later.
	unsetenv("UCI_CONFDIR");
}

} /* namespace */
