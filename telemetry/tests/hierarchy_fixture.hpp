/* Object-tree fixture of the hierarchy and station-listing tests: a built tree and its text form. */
#ifndef MARLET_HIERARCHY_FIXTURE_HPP
#define MARLET_HIERARCHY_FIXTURE_HPP

#include <string>

#include "device_fixture.hpp"
#include "marlet_internal.h"

namespace mtest {

using marlet::build_object_list;
using marlet::free_object_list;
using marlet::hier_object;
using marlet::marlet_deinit;
using marlet::marlet_init;

// Turns a built object tree into one line of text, so a test can compare its whole shape with a
// string, and holds that tree for the test. HierarchyTest::build() brings the context up on its
// first call, frees the previous tree and builds the next. TearDown() frees the tree first, then
// takes the context down, then runs the base class teardown.
inline const char *type_name(uint32_t t)
{
	switch (t) {
	case STATS_OBJ_AP:
		return "ap";
	case STATS_OBJ_RADIO:
		return "radio";
	case STATS_OBJ_VAP:
		return "vap";
	case STATS_OBJ_STA:
		return "sta";
	default:
		return "?";
	}
}

/* "ap:wifi0{radio:wifi0{vap:ath0{sta:ath0/02:..}}}", checking parent links on the way. */
inline std::string dump(const hier_object *o, const hier_object *parent = nullptr)
{
	std::string s;
	for (; o; o = o->next_sibling) {
		if (!s.empty())
			s += ",";
		// Top-level objects must have a null parent; a wrong link is reported and the walk goes
		// on.
		EXPECT_EQ(o->parent, parent) << o->name;
		s += type_name(o->type);
		s += ":";
		s += o->name;
		if (o->type == STATS_OBJ_STA) {
			s += "/";
			s += mac_text(o->mac);
		}
		if (o->first_child) {
			s += "{";
			s += dump(o->first_child, o);
			s += "}";
		}
	}
	return s;
}

inline size_t count_siblings(const hier_object *o)
{
	size_t n = 0;
	for (; o; o = o->next_sibling)
		n++;
	return n;
}

class HierarchyTest : public DeviceTest {
protected:
	hier_object *list = nullptr;
	bool ctx_up = false;

	hier_object *build(marlet_request q)
	{
		if (!ctx_up) {
			EXPECT_EQ(marlet_init(0), 0);
			ctx_up = true;
		}
		// Pointers into the earlier tree are dead from here on.
		free_object_list(list);
		list = build_object_list(&q);
		return list;
	}
	hier_object *build_all() { return build(request(0, STATS_OBJ_AP, 0, "", 0x3)); }
	void TearDown() override
	{
		free_object_list(list);
		if (ctx_up)
			marlet_deinit();
		DeviceTest::TearDown();
	}
};

} /* namespace mtest */

#endif /* MARLET_HIERARCHY_FIXTURE_HPP */
