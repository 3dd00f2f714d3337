/* The host program's collector: libnorvis and libdrovik leave
 * collector_insert to the program that loads them. */
int collector_insert(void *host, void *request, void (*service)(void *));

int collector_insert(void *host, void *request, void (*service)(void *))
{
	(void)host;
	service(request);
	return 0;
}
