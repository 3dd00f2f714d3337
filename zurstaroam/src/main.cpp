/* zurstaroam: station roaming daemon, configured through UCI (package
 * wireless, sections sta0 and sta1); zurstaroam [-s STATUS_FILE]
 * [-m METRICS_FILE] keeps a status and a metrics file. */
#include "frame.h"

int main(int argc, char **argv) { return zur::daemon_main(argc, argv); }
