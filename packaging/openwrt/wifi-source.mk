# The sources of a package of this feed, shared by its Makefiles (included
# after package.mk and cmake.mk).  The package sets
#   WIFI_SOURCE_DIR    the repository's top (found from the Makefile's own
#                      place, or given on the command line)
#   WIFI_SOURCE_PARTS  what its build needs, relative to the top: the CMake
#                      tree and its component's folder; tests, benchmarks
#                      and fuzz corpora are never copied
# Edits to those parts rebuild the package (PKG_FILE_DEPENDS); the copy is
# patched as any package's sources are (the package's patches/ folder).

WIFI_SOURCE_EXCLUDES := --exclude=tests --exclude=bench --exclude=demo --exclude=examples --exclude=corpus

PKG_FILE_DEPENDS += $(addprefix $(WIFI_SOURCE_DIR)/,$(WIFI_SOURCE_PARTS))

define Build/Prepare
	$(INSTALL_DIR) $(PKG_BUILD_DIR)
	tar -C $(WIFI_SOURCE_DIR) $(WIFI_SOURCE_EXCLUDES) -cf - $(WIFI_SOURCE_PARTS) | tar -C $(PKG_BUILD_DIR) -xf -
	$(Build/Patch)
endef
