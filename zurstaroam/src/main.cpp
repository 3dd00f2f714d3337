/* zurstaroam: station roaming daemon.  No command line; configured through
 * UCI (package wireless, sections sta0 and sta1). */
#include "frame.h"

int main() { return zur::daemon_run(); }
