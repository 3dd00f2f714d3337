/* Module registry and the generic usage text. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "drovik_internal.h"

drovik_module *modulelist;
drovik_module *current_module;

int drovik_module_register(drovik_module *module, uint32_t size)
{
	/* A module built against another layout of the record cannot be used
	 * safely at all: stop the whole process. */
	if (size != sizeof(drovik_module)) {
		fprintf(stderr, "###### ERROR structure size mismatch######\n");
		exit(-1);
	}
	if (!module)
		return DROVIK_ERR_INVAL;
	/* Linking a registered record again would make the list a cycle. */
	for (drovik_module *m = modulelist; m; m = m->next)
		if (m == module)
			return DROVIK_ERR_INVAL;
	module->next = modulelist;
	modulelist = module;
	return 0;
}

int drovik_module_unregister(drovik_module *module)
{
	if (!module || !module->name)
		return DROVIK_ERR_FAIL;
	drovik_module **link = &modulelist;
	for (; *link; link = &(*link)->next) {
		if (strcmp((*link)->name, module->name) == 0) {
			*link = (*link)->next;
			return 0;
		}
	}
	return DROVIK_ERR_FAIL;
}

drovik_module *drovik_module_get(const char *name)
{
	if (!name)
		return nullptr;
	for (drovik_module *m = modulelist; m; m = m->next)
		if (strcmp(m->name, name) == 0)
			return m;
	return nullptr;
}

void drovik_usage(int argc, char **argv)
{
	(void)argc;
	/* A request without arguments still gets its usage text. */
	const char *cmd = (argv && argv[0]) ? argv[0] : "";
	printf("========= GENERIC USAGE =================\n");
	for (drovik_module *m = modulelist; m; m = m->next)
		printf("\t%s %s <ifname> <private args> \n", cmd, m->name);
	printf("=========================================\n");
}
