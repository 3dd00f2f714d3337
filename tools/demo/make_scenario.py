#!/usr/bin/env python3
"""Writes the demo router (router.scn) and its pushed peer events
(peer_events.scn) for the simulated router.

    make_scenario.py [--check] [OUTDIR]

The device: one SoC with two radios, wifi0 (2.4 GHz, statistics format 1)
and wifi1 (5 GHz, format 0); four VAPs (ath0 home and ath1 guest on wifi0,
ath2 home and ath3 backhaul on wifi1, ath0 and ath2 affiliated to the MLD
interface mld0); twelve associated stations; and the client interface sta0
on wifi1 that the roaming daemon looks after.

Every driver record is written as bytes at the driver's offsets (station
list entry 440 bytes, station statistics 1576, VAP statistics 1612, radio
statistics 336 (format 1) or 4512 plus the 5272-byte extended record
(format 0)), as "zeros N @OFFSET uWIDTH VALUE" patches.  Counters come from
a fixed seed, so the files are the same on every run; --check only compares
them with the files in OUTDIR (default: this directory).
"""
import os
import random
import struct
import sys

rnd = random.Random(20261220)


class Record:
    """A driver record: `size` zero bytes with values patched in; a value
    with a rate is a counter that grows by `rate` per second of sim time."""

    def __init__(self, size):
        self.size = size
        self.patches = {}

    def put(self, off, width, value, rate=0):
        assert off + width <= self.size, (off, width, self.size)
        if value < 0:
            value &= (1 << (8 * width)) - 1
        assert value < 1 << (8 * width), (off, width, value)
        if value or rate:
            self.patches[off] = (width, value, rate)

    def put_bytes(self, off, data):
        for i, b in enumerate(data):
            self.put(off + i, 1, b)

    def scenario(self):
        words = ["zeros %d" % self.size]
        for off in sorted(self.patches):
            width, value, rate = self.patches[off]
            words.append(patch(off, width, value, rate))
        return " ".join(words)


def patch(off, width, value, rate=0):
    """A scenario patch: VALUE at OFF, growing by RATE per second if given."""
    return "@%d u%d %d" % (off, 8 * width, value) + (" +%d" % rate if rate else "")


def mac_bytes(text):
    return bytes(int(x, 16) for x in text.split(":"))


# ---- station-information entry (station list), 440 bytes ----

OFDM_RATES = [0x8c, 0x12, 0x98, 0x24, 0xb0, 0x48, 0x60, 0x6c]  # 6 to 54 Mbps, basic marked
CCK_OFDM_RATES = [0x82, 0x84, 0x8b, 0x96, 0x0c, 0x12, 0x18, 0x24, 0x30, 0x48, 0x60, 0x6c]


def sta_entry(st):
    e = Record(440)
    e.put(0, 2, 440)
    e.put_bytes(45, mac_bytes(st["mac"]))
    rates = CCK_OFDM_RATES if st["band"] == 2 else OFDM_RATES
    e.put_bytes(52, rates)
    e.put(96, 1, len(rates) - 1)
    e.put(100, 4, st["tx_rate"])
    e.put(106, 2, st["aid"])
    e.put(200, 2, 0x19ef)
    e.put(204, 4, st["rx_rate"])
    e.put(212, 2, st["phymode"])
    e.put(232, 1, st["chains"])
    e.put(233, 1, st["chains"])
    e.put(234, 1, 1 if st["band"] == 5 else 0)
    e.put(236, 1, st["width"])
    e.put(240, 4, 0x339b79b2 if st["band"] == 5 else 0)
    return e


# ---- traffic that moves ----
#
# A few stations carry traffic while the demo runs: bytes and packets per
# second sent to them (tx) and received from them (rx).  A hundredth of the
# packets sent fail and a twentieth are retried.  Their VAPs' counters, and
# the telemetry counters of their VAPs, radios and access point, grow by the
# same amounts.

class Motion:
    def __init__(self, tx_bytes=0, tx_pkts=0, rx_bytes=0, rx_pkts=0):
        self.tx_bytes, self.tx_pkts = tx_bytes, tx_pkts
        self.rx_bytes, self.rx_pkts = rx_bytes, rx_pkts
        self.failed, self.retries = tx_pkts // 100, tx_pkts // 20

    def __add__(self, other):
        return Motion(self.tx_bytes + other.tx_bytes, self.tx_pkts + other.tx_pkts,
                      self.rx_bytes + other.rx_bytes, self.rx_pkts + other.rx_pkts)


MOVING = {
    "02:5a:7f:55:00:0c": Motion(2500000, 1800, 1200000, 900),
    "12:3c:22:20:00:07": Motion(1250000, 1000, 400000, 350),
    "16:a4:83:20:00:09": Motion(600000, 500, 150000, 160),
    "12:3c:22:10:00:01": Motion(180000, 150, 60000, 80),
}


def motion_of(mac):
    return MOVING.get(mac, Motion())


# ---- station statistics record, 1576 bytes ----

def sta_stats(st):
    r = Record(1576)
    mv = motion_of(st["mac"])
    tx_pkts = st["tx_pkts"]
    rx_pkts = st["rx_pkts"]
    tx_bytes = tx_pkts * rnd.randint(600, 1400)
    rx_bytes = rx_pkts * rnd.randint(300, 1200)
    failed = tx_pkts // rnd.randint(200, 900)
    rx_mcast = rx_pkts // 50
    r.put(8, 1, st["rssi"] + 2)                    # rx_mgmt_rssi
    r.put(12, 4, rnd.randint(40, 400))             # rx_mgmt_packets
    r.put(20, 4, rnd.randint(0, 30))               # rx_err terms
    r.put(24, 4, rnd.randint(0, 2))                # rx_micerr terms
    r.put(32, 4, rnd.randint(0, 20))
    r.put(36, 4, rnd.randint(0, 3))                # rx_pnerr
    r.put(40, 4, rnd.randint(20, 200))             # tx_mgmt_packets
    r.put(44, 4, failed, mv.failed)                # tx_failed
    r.put(52, 4, 6000)                             # last_mgmt_rx_rate
    r.put(72, 4, rnd.randint(0, 40))               # host_discard
    r.put(76, 4, rnd.randint(0, 5))                # rx_decrypterr
    r.put(80, 4, rx_pkts, mv.rx_pkts)              # rx_data_packets
    r.put(88, 4, rx_pkts - rx_mcast)               # rx_ucast_data_packets
    r.put(92, 4, rx_mcast)                         # rx_mcast_data_packets
    r.put(96, 8, rx_bytes, mv.rx_bytes)            # rx_data_bytes
    r.put(104, 8, st["per"])                       # last_per
    r.put(164, 4, tx_pkts, mv.tx_pkts)             # tx_data_packets
    r.put(168, 4, tx_pkts - failed)                # tx_success_data_packets
    ac = [0.70, 0.15, 0.10, 0.05]
    for i, share in enumerate(ac):
        r.put(176 + 8 * i, 8, int(tx_pkts * share))  # tx_data_packets_ac
        r.put(208 + 8 * i, 8, int(rx_pkts * share))  # rx_data_packets_ac
    r.put(240, 4, tx_pkts - failed - 40)           # tx_success_ucast_data_packets
    r.put(244, 4, 30)                              # tx_success_mcast_data_packets
    r.put(248, 4, 10)                              # tx_success_bcast_data_packets
    r.put(256, 8, tx_bytes, mv.tx_bytes)           # tx_data_bytes
    r.put(264, 8, tx_bytes - failed * 900)         # tx_success_data_bytes
    r.put(280, 4, rnd.randint(0, 10))              # tx_dropped term
    r.put(284, 4, st["rssi"])                      # ack_rssi
    r.put(320, 4, st["tx_rate"])                   # last_tx_rate
    r.put(324, 4, st["rx_rate"])                   # last_rx_rate
    r.put(336, 4, rnd.randint(10000, 900000))      # tx_bytes_last_sec
    r.put(340, 4, rnd.randint(10, 700))            # tx_packets_last_sec
    r.put(344, 4, rnd.randint(10000, 400000))      # rx_bytes_last_sec
    r.put(348, 4, rnd.randint(10, 400))            # rx_packets_last_sec
    for chain in range(8):                         # ack_rssi_chain, -128: no chain
        r.put(392 + 4 * chain, 4, st["rssi"] - chain if chain < st["nchains"] else -128)
    for i in range(4):
        r.put(432 + 8 * i, 8, failed // (i + 2))   # excessive_retries_ac
    r.put(464, 8, rx_bytes - rx_mcast * 200)       # rx_ucast_data_bytes
    r.put(472, 8, rx_mcast * 200)                  # rx_mcast_data_bytes
    r.put(480, 8, tx_bytes - 40 * 300)             # tx_success_ucast_data_bytes
    r.put(488, 8, 30 * 300)                        # tx_success_mcast_data_bytes
    r.put(496, 8, 10 * 100)                        # tx_success_bcast_data_bytes
    r.put(504, 8, rx_pkts)                         # rx_mpdu_count
    r.put(512, 8, rx_pkts // 3)                    # rx_ppdu_count
    r.put(520, 8, rx_pkts // 40)                   # rx_retry_count
    r.put(528, 8, tx_pkts - failed)                # tx_mpdu_success_count
    r.put(536, 8, tx_pkts // 3)                    # tx_ppdu_count
    r.put(544, 8, tx_pkts + tx_pkts // 30)         # tx_mpdu_tried_count
    r.put(552, 4, st["tx_rate"] * 9 // 10)         # avg_ppdu_tx_rate
    r.put(556, 4, st["rx_rate"] * 9 // 10)         # avg_ppdu_rx_rate
    r.put(560, 4, st["rssi"])                      # rx_rssi
    r.put(564, 4, st["rssi"] - 1)                  # rx_avg_rssi
    r.put(572, 4, failed // 4)                     # msdu_tx_failed_retry
    r.put(576, 4, failed * 3, mv.retries)          # msdu_tx_retry
    r.put(580, 4, failed)                          # msdu_tx_multiple_retry
    for ru in range(4):                            # tx_ofdma, the small resource units
        r.put(584 + 4 * ru, 4, rnd.randint(0, 5000) if st["phymode"] >= 22 else 0)
    for rate in range(12):                         # tx_mcs, first rates of the group
        r.put(648 + 4 * (st["mcs_group"] * 17 + rate), 4, rnd.randint(0, tx_pkts // 8))
        r.put(1120 + 4 * (st["mcs_group"] * 17 + rate), 4, rnd.randint(0, rx_pkts // 8))
    if st.get("twt"):
        r.put(1528, 4, tx_pkts // 10)              # twt_tx_packets
        r.put(1532, 4, rx_pkts // 10)              # twt_rx_packets
        r.put(1536, 4, 1)                          # twt_event_type
        r.put(1540, 2, 3)                          # twt_flow_id
        r.put(1542, 1, 0x2)                        # twt_flags: trigger
        r.put(1544, 4, 7)                          # twt_dialog_id
        r.put(1548, 4, 8192)                       # twt_wake_duration (us)
        r.put(1552, 4, 524288)                     # twt_wake_interval (us)
        r.put(1556, 4, 1024)                       # twt_sp_offset (us)
    r.put(1564, 4, -96 if st["band"] == 5 else -92)  # noise_floor
    return r


# ---- VAP statistics record, 1612 bytes ----

U, M = 1024, 1392


def vap_record(vap, stations):
    r = Record(1612)
    mv = sum((motion_of(s["mac"]) for s in stations), Motion())
    tx = sum(s["tx_pkts"] for s in stations) + vap["idle_tx"]
    rx = sum(s["rx_pkts"] for s in stations) + vap["idle_rx"]
    mcast_tx = tx // 40 + 120
    ucast_tx = tx - mcast_tx
    tx_bytes = ucast_tx * 1100
    rx_bytes = rx * 700
    r.put(216, 8, rnd.randint(0, 60))              # host_discard
    r.put(240, 8, tx // 700, mv.failed)            # tx_failures
    r.put(248, 8, vap["beacons"])                  # beacons_swba
    r.put(408, 4, rnd.randint(0, 20))              # offchan_tx_mgmt
    r.put(416, 4, rnd.randint(0, 5))               # offchan_tx_data
    r.put(440, 4, vap["beacons"])                  # beacon_success
    r.put(448, 4, vap["beacons"] // 5000)          # beacon_failed
    r.put(472, 8, len(stations) + 2)               # auth_attempts
    r.put(480, 8, len(stations) + 1)               # auth_success
    r.put(488, 8, len(stations) + 1)               # mlme_authorize_attempts
    r.put(496, 8, len(stations))                   # mlme_authorize_success
    r.put(520, 8, rnd.randint(0, 40))              # rx_err term
    r.put(528, 8, 2)                               # peer_delete_req
    r.put(536, 8, 2)                               # peer_delete_resp
    r.put(560, 8, rnd.randint(0, 200))             # probe_req_drops
    r.put(568, 8, rnd.randint(0, 30))              # oob_probe_reqs
    r.put(576, 8, rnd.randint(0, 90))              # wildcard_probe_req_drops
    r.put(768, 8, tx + tx // 100)                  # tx_offer_data_packets
    r.put(776, 8, tx_bytes + tx_bytes // 100)      # tx_offer_data_bytes
    r.put(784, 8, rnd.randint(0, 12))              # tx_mgmt_failures
    r.put(808, 8, rx, mv.rx_pkts)                  # rx_data_packets
    r.put(816, 8, rx_bytes, mv.rx_bytes)           # rx_data_bytes
    r.put(888, 8, rnd.randint(0, 4))               # rx_pnerr
    r.put(976, 8, rnd.randint(300, 3000))          # tx_mgmt_packets, driver's own
    r.put(984, 8, rnd.randint(300, 6000))          # rx_mgmt_packets, driver's own
    ac = [0.70, 0.15, 0.10, 0.05]
    for base, packets, rx_share, moves in ((U, ucast_tx, rx - rx // 50, mv),
                                           (M, mcast_tx, rx // 50, Motion())):
        r.put(base + 0, 8, packets, moves.tx_pkts)  # tx unicast / multi-broadcast packets
        r.put(base + 8, 8, rx_share, moves.rx_pkts)  # rx unicast / multi-broadcast packets
        r.put(base + 40, 8, packets * 1100, moves.tx_bytes)  # tx bytes
        r.put(base + 56, 8, packets * 1060)        # tx payload bytes
        r.put(base + 64, 8, rx_share * 660)        # rx payload bytes
        for i, share in enumerate(ac):
            r.put(base + 72 + 8 * i, 8, int(packets * share))
            r.put(base + 104 + 8 * i, 8, int(rx_share * share))
        r.put(base + 144, 8, rnd.randint(0, 3))    # decryption errors
        r.put(base + 168, 8, rnd.randint(0, 25))   # tx_dropped term
        r.put(base + 184, 8, 6000 if base == M else vap["last_rate"])
        r.put(base + 192, 8, 0 if base == M else 9)
    r.put(M + 16, 8, mcast_tx // 2)                # tx_bcast_data_packets
    r.put(M + 24, 8, mcast_tx // 2 * 120)          # tx_bcast_data_bytes
    r.put(M + 32, 8, rx // 90)                     # rx_bcast_data_packets
    r.put(U + 200, 8, tx // 25, mv.retries)        # retries
    r.put(U + 208, 8, 4 * len(stations))           # tx_eapol_packets
    return r


# ---- radio records ----

def radio_format1(radio):
    r = Record(336)
    r.put(0, 8, radio["beacons"])                  # tx_beacon_frames
    r.put(12, 4, 4200)                             # tx_mgmt_frames
    r.put(16, 4, 15300)                            # rx_mgmt_frames, two parts
    r.put(20, 4, 870)
    r.put(24, 4, 61234)                            # rx_ctl_frames
    r.put(32, 4, 38)                               # rx_rssi
    r.put(56, 4, 1830)                             # PHY errors (plus 152)
    r.put(68, 4, 48211)                            # tx_ctl_frames
    r.put(93, 1, 31)                               # self_bss_util
    r.put(94, 1, 17)                               # obss_util
    r.put(104, 2, -92)                             # chan_nf
    r.put(132, 4, 212)                             # rx_mgmt_frames_rssi_drop
    r.put(136, 4, 812345)                          # tx_frame_cnt
    r.put(140, 4, 1523456)                         # rx_frame_cnt
    r.put(144, 4, 3923456)                         # rx_clear_cnt
    r.put(148, 4, 9812345)                         # cycle_cnt
    r.put(152, 4, 1123)                            # phy_err_cnt
    r.put(156, 4, 23)                              # chan_tx_pwr
    r.put(304, 4, 5521)                            # rx_crcerr
    r.put(320, 4, 2)                               # rnr_created_vaps
    r.put(324, 4, 2)                               # rnr_active_vaps
    return r


def radio_format0():
    r = Record(4512)
    for block in range(12):
        base = 376 * block
        r.put(base + 48, 8, 300 + 17 * block)      # CRC errors
        w = 9000 + 311 * block
        x, y, z = 4000 + 100 * block, 2500, 1200 + 40 * block
        r.put(base + 64, 8, w)                     # PHY errors are W - X - Y - Z
        r.put(base + 160, 8, x)
        r.put(base + 168, 8, y)
        r.put(base + 312, 8, z)
    return r


def radio_extended(radio):
    r = Record(5272)
    r.put(24, 4, 5120)                             # tx_mgmt_frames
    r.put(60, 4, 22910)                            # rx_mgmt_frames
    r.put(72, 4, radio["beacons"])                 # tx_beacon_frames
    r.put(340, 1, 22)                              # self_bss_util
    r.put(341, 1, 9)                               # obss_util
    r.put(2407, 1, 41)                             # rx_rssi
    return r


# ---- the device ----

RADIOS = [
    {"name": "wifi0", "mac": "0a:5a:7f:12:a0:00", "format": 1, "beacons": 1843200, "per": 2},
    {"name": "wifi1", "mac": "0a:5a:7f:12:b0:00", "format": 0, "beacons": 1843100, "per": 1},
]
VAPS = [
    {"name": "ath0", "radio": "wifi0", "mac": "02:5a:7f:12:a0:00", "list": 6, "mld": "mld0",
     "beacons": 921600, "idle_tx": 5100, "idle_rx": 800, "last_rate": 144400, "util": 118},
    {"name": "ath1", "radio": "wifi0", "mac": "06:5a:7f:12:a0:01", "list": 6, "mld": "",
     "beacons": 921600, "idle_tx": 2200, "idle_rx": 300, "last_rate": 65000, "util": 118},
    {"name": "ath2", "radio": "wifi1", "mac": "02:5a:7f:12:b0:00", "list": 6, "mld": "mld0",
     "beacons": 921550, "idle_tx": 7300, "idle_rx": 1200, "last_rate": 1200950, "util": 64},
    {"name": "ath3", "radio": "wifi1", "mac": "06:5a:7f:12:b0:01", "list": 1, "mld": "",
     "beacons": 921550, "idle_tx": 900, "idle_rx": 900, "last_rate": 2401900, "util": 64},
]
# The roaming daemon's client interface: a station-mode VAP of wifi1 with no
# associated stations of its own.
CLIENT = {"name": "sta0", "radio": "wifi1", "mac": "0e:5a:7f:12:b0:02", "list": 0, "mld": "",
          "beacons": 0, "idle_tx": 31200, "idle_rx": 45800, "last_rate": 866700, "util": 64}

# (VAP, MAC, band, PHY mode, MCS group, chains, width, RSSI, rates kbps, packets, PER, TWT)
STATIONS = [
    ("ath0", "12:3c:22:10:00:01", 2, 23, 4, 2, 0, 52, 286800, 258100, 812345, 401234, 2, False),
    ("ath0", "12:3c:22:10:00:02", 2, 8, 2, 2, 0, 44, 130000, 117000, 220117, 120980, 4, False),
    ("ath0", "16:a4:83:10:00:03", 2, 23, 4, 2, 0, 38, 172100, 154800, 98234, 60211, 6, False),
    ("ath0", "16:a4:83:10:00:04", 2, 3, 1, 1, 0, 30, 0, 24000, 12034, 9876, 11, False),
    ("ath1", "1a:f0:18:10:00:05", 2, 8, 2, 1, 0, 35, 65000, 58500, 40321, 18822, 7, False),
    ("ath1", "1a:f0:18:10:00:06", 2, 2, 0, 1, 0, 27, 0, 11000, 3120, 1998, 15, False),
    ("ath2", "12:3c:22:20:00:07", 5, 30, 4, 2, 2, 57, 1201000, 960800, 4512345, 2109876, 1, True),
    ("ath2", "12:3c:22:20:00:08", 5, 19, 3, 2, 2, 49, 866700, 780000, 2012345, 998877, 2, False),
    ("ath2", "16:a4:83:20:00:09", 5, 30, 4, 2, 2, 45, 960800, 864700, 1502345, 720011, 3, True),
    ("ath2", "1e:dc:a6:20:00:0a", 5, 9, 2, 2, 1, 40, 300000, 270000, 301234, 150987, 5, False),
    ("ath2", "1e:dc:a6:20:00:0b", 5, 19, 3, 1, 2, 33, 433300, 390000, 120345, 88012, 8, False),
    ("ath3", "02:5a:7f:55:00:0c", 5, 41, 5, 4, 3, 61, 2882000, 2593800, 9812345, 9701234, 0, False),
]


def stations_of(vap):
    out = []
    for (v, mac, band, mode, group, chains, width, rssi, tx_rate, rx_rate, tx_pkts, rx_pkts,
         per, twt) in STATIONS:
        if v == vap:
            out.append({"mac": mac, "band": band, "phymode": mode, "mcs_group": group,
                        "chains": chains * 0x11, "nchains": chains, "width": width,
                        "rssi": rssi, "tx_rate": tx_rate, "rx_rate": rx_rate,
                        "tx_pkts": tx_pkts, "rx_pkts": rx_pkts, "per": per, "twt": twt,
                        "aid": len(out) + 1})
    return out


# TLVs of the sample firmware statistics module: 2-byte tag, 2-byte value
# length, value.  Tag 1: firmware uptime (s) and version; tag 2: per-access
# category counters of queued MSDUs; tag 3: the name of the firmware image.
def tlv(tag, value):
    return struct.pack("<HH", tag, len(value)) + value


def fw_event(req_id, last, stream):
    data = struct.pack("<II", req_id, 1 if last else 0) + stream
    attr = struct.pack("<HH", 4 + len(data), 19) + data
    return attr + b"\0" * (-len(attr) % 4)


def nla(kind, payload):
    a = struct.pack("<HH", 4 + len(payload), kind) + payload
    return a + b"\0" * (-len(a) % 4)


def peer_event(cache_type, mac, buf, cookie):
    return (nla(1, struct.pack("<I", cache_type)) + nla(2, mac_bytes(mac)) + nla(3, buf) +
            nla(4, struct.pack("<Q", cookie)))


# ---- telemetry statistics: replies to vendor command 334 ----
#
# The driver answers command 334 for one object, which it tells by the
# interface the command came on and by the command's attributes: 1 the
# level, 2 the object type, 3 the statistics type, and for a station 6 its
# MAC (stations are asked on their VAP, the access point on its SoC's first
# radio).  The demo driver has data statistics at levels basic and advance.
#
# A reply: 1 level, 2 object type, 3 identity (the interface name in 16
# bytes, or the station's 6-byte MAC), 5 parent interface (text), 6
# statistics type, 7 the statistics groups, one nested attribute per group
# (3 RX, 2 TX), each the driver's sub-record of that group's size; the
# demo's sub-records open with the 64-bit packet and byte counts.

LEVELS = {"basic": 0, "advance": 1}
OBJ_STA, OBJ_VAP, OBJ_RADIO, OBJ_AP = 0, 1, 3, 4
GROUP_TX, GROUP_RX = 2, 3
# (RX, TX) sub-record sizes of data statistics by level and object type.
DATA_GROUP_SIZES = {
    ("basic", OBJ_STA): (48, 40), ("basic", OBJ_VAP): (96, 40),
    ("basic", OBJ_RADIO): (96, 56), ("basic", OBJ_AP): (16, 16),
    ("advance", OBJ_STA): (480, 648), ("advance", OBJ_VAP): (568, 648),
    ("advance", OBJ_RADIO): (600, 696), ("advance", OBJ_AP): (16, 40),
}


class Traffic:
    """Packets and bytes sent and received by one object (and below it)."""

    def __init__(self, tx_pkts=0, tx_bytes=0, rx_pkts=0, rx_bytes=0):
        self.tx_pkts, self.tx_bytes = tx_pkts, tx_bytes
        self.rx_pkts, self.rx_bytes = rx_pkts, rx_bytes

    def __add__(self, other):
        return Traffic(self.tx_pkts + other.tx_pkts, self.tx_bytes + other.tx_bytes,
                       self.rx_pkts + other.rx_pkts, self.rx_bytes + other.rx_bytes)


def sta_traffic(st):
    return Traffic(st["tx_pkts"], st["tx_pkts"] * 1100, st["rx_pkts"], st["rx_pkts"] * 700)


def vap_traffic(vap):
    own = Traffic(vap["idle_tx"], vap["idle_tx"] * 300, vap["idle_rx"], vap["idle_rx"] * 200)
    return sum((sta_traffic(st) for st in stations_of(vap["name"])), own)


def sub_record(size, packets, nbytes):
    rec = bytearray(size)
    struct.pack_into("<QQ", rec, 0, packets, nbytes)
    return bytes(rec)


def telemetry_reply(level, obj, ident, parent, traffic, motion):
    """The reply's bytes and the patches that make its packet and byte
    counts move."""
    rx_size, tx_size = DATA_GROUP_SIZES[(level, obj)]
    rx_group = nla(GROUP_RX, sub_record(rx_size, traffic.rx_pkts, traffic.rx_bytes))
    tx_group = nla(GROUP_TX, sub_record(tx_size, traffic.tx_pkts, traffic.tx_bytes))
    out = nla(1, bytes([LEVELS[level]])) + nla(2, bytes([obj])) + nla(3, ident)
    if parent:
        out += nla(5, parent.encode() + b"\0")
    out += nla(6, b"\0")
    rx_at = len(out) + 8                    # attribute 7's header, then the group's
    tx_at = rx_at + len(rx_group)
    patches = []
    for at, pkts, nbytes, pkt_rate, byte_rate in (
            (rx_at, traffic.rx_pkts, traffic.rx_bytes, motion.rx_pkts, motion.rx_bytes),
            (tx_at, traffic.tx_pkts, traffic.tx_bytes, motion.tx_pkts, motion.tx_bytes)):
        if pkt_rate or byte_rate:
            patches += [patch(at, 8, pkts, pkt_rate), patch(at + 8, 8, nbytes, byte_rate)]
    return out + nla(7, rx_group + tx_group), patches


def ifname_id(name):
    return name.encode().ljust(16, b"\0")


def vap_motion(vap):
    return sum((motion_of(st["mac"]) for st in stations_of(vap["name"])), Motion())


def telemetry_objects():
    """(command interface, object type, station MAC, identity, parent, traffic,
    motion), parents first."""
    out = []
    vaps = VAPS + [CLIENT]

    def of_radio(name, per_vap, zero):
        return sum((per_vap(v) for v in vaps if v["radio"] == name), zero)

    radio_traffic = {r["name"]: of_radio(r["name"], vap_traffic, Traffic()) for r in RADIOS}
    radio_motion = {r["name"]: of_radio(r["name"], vap_motion, Motion()) for r in RADIOS}
    out.append(("wifi0", OBJ_AP, None, ifname_id("soc0"), None,
                sum(radio_traffic.values(), Traffic()), sum(radio_motion.values(), Motion())))
    for radio in RADIOS:
        out.append((radio["name"], OBJ_RADIO, None, ifname_id(radio["name"]), "soc0",
                    radio_traffic[radio["name"]], radio_motion[radio["name"]]))
        for vap in (v for v in vaps if v["radio"] == radio["name"]):
            out.append((vap["name"], OBJ_VAP, None, ifname_id(vap["name"]), radio["name"],
                        vap_traffic(vap), vap_motion(vap)))
            for st in stations_of(vap["name"]):
                out.append((vap["name"], OBJ_STA, st["mac"], mac_bytes(st["mac"]),
                            vap["name"], sta_traffic(st), motion_of(st["mac"])))
    # The multi-link interface: the sum of its affiliated VAPs.
    mld = [v for v in vaps if v["mld"] == "mld0"]
    out.append(("mld0", OBJ_VAP, None, ifname_id("mld0"), None,
                sum((vap_traffic(v) for v in mld), Traffic()),
                sum((vap_motion(v) for v in mld), Motion())))
    return out


def telemetry_lines():
    lines = []
    for level in ("basic", "advance"):
        lines.append("# Level %s, data statistics." % level)
        for ifname, obj, mac, ident, parent, traffic, motion in telemetry_objects():
            sel = "ifname %s attr 1 u8 %d attr 2 u8 %d attr 3 u8 0" % (ifname, LEVELS[level],
                                                                      obj)
            if mac:
                sel += " attr 6 mac " + mac
            reply, patches = telemetry_reply(level, obj, ident, parent, traffic, motion)
            lines.append(" ".join(["vendor_reply 334 %s hex %s" % (sel, reply.hex())] +
                                  patches))
    return lines


def scenario():
    out = ["# Demo router for the simulated router, written by make_scenario.py;",
           "# do not edit by hand.", "mode 1", ""]
    out += ["# The chip; its device/net lists both radios.", "iface soc0", "  flags up,running",
            "  device_net wifi0 wifi1", "",
            "# Multi-link interface of the home network (ath0 and ath2).", "iface mld0",
            "  flags up,running", "  mac 02:5a:7f:12:c0:00", ""]
    fw_htt = fw_event(0x4854, False, tlv(1, struct.pack("<II", 86400 * 3 + 4711, 0x02050011)) +
                      tlv(2, struct.pack("<IIII", 120, 14, 9, 3))[:10])
    fw_htt2 = fw_event(0x4854, True, tlv(2, struct.pack("<IIII", 120, 14, 9, 3))[10:] +
                       tlv(3, b"fw-zr-2.5.17"))
    for radio in RADIOS:
        out += ["# Radio %s, statistics format %d." % (radio["name"], radio["format"]),
                "iface " + radio["name"], "  flags up,running", "  mac " + radio["mac"],
                "  phy80211", "  result 220 %d" % radio["format"]]
        if radio["format"] == 0:
            out.append("  record 220 " + radio_extended(radio).scenario())
            out.append("  record 219 " + radio_format0().scenario())
        else:
            out.append("  record 219 " + radio_format1(radio).scenario())
        out += ["  # total PER (89) and PPDU rates (114), asked with 0x1000 set",
                "  param 200 0x1059 u32 %d" % radio["per"], "  param 200 0x1072 u32 1",
                "  # firmware statistics: htt, wmi and halphy requests; driver value 1",
                "  record 250 zeros 0", "  record 312 zeros 0", "  record 431 zeros 0",
                "  param 313 0 u32 1", ""]
    out += ["# Firmware statistics reply on wifi0: two events 195, one TLV cut",
            "# across them.",
            "event_after generic 250 wifi0 wifi0 195 hex " + fw_htt.hex(),
            "event_after generic 250 wifi0 wifi0 195 hex " + fw_htt2.hex(), ""]
    for vap in VAPS + [CLIENT]:
        stations = stations_of(vap["name"])
        out += ["# VAP %s on %s, %d station(s)." % (vap["name"], vap["radio"], len(stations)),
                "iface " + vap["name"], "  flags up,running", "  mac " + vap["mac"],
                "  parent " + vap["radio"],
                "  record 223 " + vap_record(vap, stations).scenario()]
        for param, value in ((706, 0), (707, 4), (708, 255), (709, 0), (260, 1),
                             (261, vap["util"]), (616, vap["list"])):
            out.append("  param 200 %d u32 %d" % (param, value))
        if vap["mld"]:
            out.append("  param 200 798 text " + vap["mld"])
        for st in stations:
            out.append("  station " + sta_entry(st).scenario())
            out.append("  station_stats %s %s" % (st["mac"], sta_stats(st).scenario()))
        out.append("")
    out += ["# Telemetry statistics (vendor command 334): one reply per object, level",
            "# and statistics type; the access point is asked on wifi0, a station on",
            "# its VAP by its MAC (attribute 6)."] + telemetry_lines() + [""]
    return "\n".join(out)


def peer_events():
    link = bytearray(112)
    struct.pack_into("<Q", link, 0, 4411234)        # MPDUs
    struct.pack_into("<I", link, 8, 2882000)        # rate
    struct.pack_into("<I", link, 16, 61)            # RSSI
    struct.pack_into("<IIIII", link, 72, 20, 40, 80, 160, 0)  # punctured bandwidth
    avg = bytearray(256)
    for k in range(4):
        struct.pack_into("<II", avg, 32 * k, 2400000 - 100000 * k, 2100000 - 90000 * k)
        struct.pack_into("<II", avg, 128 + 32 * k, 1800000 - 80000 * k, 1700000 - 70000 * k)
    lines = ["# Peer statistics the driver pushes on its own (vendor event 178) every",
             "# 50 ms, written by make_scenario.py: transmit link and average rates",
             "# of 02:5a:7f:55:00:0c.  Loaded after router.scn:",
             "#   SIMROUTER_SCENARIO=router.scn:peer_events.scn",
             "event_every 50 ath3 178 hex " +
             peer_event(4, "02:5a:7f:55:00:0c", bytes(link), 0x5a17).hex(),
             "event_every 50 ath3 178 hex " +
             peer_event(5, "02:5a:7f:55:00:0c", bytes(avg), 0x5a17).hex(), ""]
    return "\n".join(lines)


def main(argv):
    check = "--check" in argv
    rest = [a for a in argv if a != "--check"]
    outdir = rest[0] if rest else os.path.dirname(os.path.abspath(__file__))
    files = {"router.scn": scenario(), "peer_events.scn": peer_events()}
    stale = []
    for name, text in files.items():
        path = os.path.join(outdir, name)
        if check:
            try:
                with open(path) as f:
                    if f.read() != text:
                        stale.append(path)
            except OSError:
                stale.append(path)
        else:
            with open(path, "w") as f:
                f.write(text)
    if stale:
        print("out of date (run make_scenario.py): " + " ".join(stale))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
