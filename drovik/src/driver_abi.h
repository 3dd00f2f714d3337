/*
 * The driver's side of the firmware statistics exchange: every number the
 * library sends to or reads from the driver command channel.
 */
#ifndef DROVIK_DRIVER_ABI_H
#define DROVIK_DRIVER_ABI_H

#include <stdint.h>

namespace drovik {

/* Socket identifiers of the command context. */
inline constexpr int CMD_SOCK_ID = 790;   /* command socket */
inline constexpr int EVENT_SOCK_ID = 791; /* event socket */

/* Vendor command carrying the generic commands, here a firmware request. */
inline constexpr int GENERIC_VENDOR_CMD = 74;
/* Its generic commands, one per kind of firmware statistics. */
inline constexpr int GENERIC_HTT_STATS = 250;    /* "htt_fw_stats" */
inline constexpr int GENERIC_WMI_STATS = 312;    /* "wmi_fw_stats" */
inline constexpr int GENERIC_HALPHY_STATS = 431; /* "wmi_halphy_stats" */

/* Get-parameter command of the firmware statistics, and its parameter of
 * the driver value handed to the wmi and halphy modules; the reply is a
 * 4-byte signed integer. */
inline constexpr int FW_PARAM_CMD = 313;
inline constexpr int PARAM_DRIVER_VALUE = 0;
inline constexpr uint32_t DRIVER_VALUE_LEN = 4;
inline constexpr uint32_t DRIVER_VALUE_OFF = 0;

/* Vendor event sub-command of the firmware's reply events. */
inline constexpr uint32_t FW_STATS_EVENT = 195;
/* Highest attribute type of a reply event's attribute set. */
inline constexpr int REPLY_ATTR_MAX = 90;
/* Attribute holding the firmware's reply data. */
inline constexpr int REPLY_ATTR_DATA = 19;

} /* namespace drovik */

#endif /* DROVIK_DRIVER_ABI_H */
