/* Leveled logging of the daemon: syslog (or standard error) with a threshold. */
#ifndef ZURSTAROAM_LOG_H
#define ZURSTAROAM_LOG_H

namespace zur {

/* Log lines go to syslog (true) or to standard error (false). */
extern bool use_syslog;
/* Highest level that is emitted, 0..4. */
extern int log_threshold;

/* Stores the settings (a threshold that is 4 or more taken as unsigned,
 * negative values included, becomes 4) and opens syslog with ident and
 * facility daemon when use_syslog is set.  Never fails. */
void log_init(const char *ident, bool syslog_on, int threshold);

/* printf-style.  Levels 0..4 map to LOG_CRIT, LOG_WARNING, LOG_NOTICE,
 * LOG_INFO and LOG_DEBUG; a level above the threshold is dropped.  No
 * prefix or newline is added. */
void log_message(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

} /* namespace zur */

#endif /* ZURSTAROAM_LOG_H */
