/*
 * Filters messages by level and sends them to syslog or standard error, as log_init last set.
 */
#include "log.h"

#include <cstdarg>
#include <cstdio>
#include <syslog.h>

namespace zur {

bool use_syslog;
int log_threshold;

namespace {
constexpr int LEVEL_PRIORITY[5] = {LOG_CRIT, LOG_WARNING, LOG_NOTICE, LOG_INFO, LOG_DEBUG};
}

void log_init(const char *ident, bool syslog_on, int threshold)
{
	use_syslog = syslog_on;
	log_threshold = static_cast<unsigned>(threshold) >= 4u ? 4 : threshold;
	if (use_syslog)
		openlog(ident, 0, LOG_DAEMON);
}

void log_message(int level, const char *format, ...)
{
	// log_init caps the threshold at 4, so a level that passes indexes LEVEL_PRIORITY within its
	// five entries.
	if (level > log_threshold || level < 0)
		return;
	va_list ap;
	va_start(ap, format);
	if (use_syslog)
		vsyslog(LEVEL_PRIORITY[level], format, ap);
	else
		vfprintf(stderr, format, ap);
	va_end(ap);
}

} /* namespace zur */
