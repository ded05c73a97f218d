#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a selector byte, the input records, then the answers of the
services in the order the library asks for them, encoded as the fuzz platform
reads them (fuzz_platform.cpp): codes are one byte (< 0x80 = 0), counts of
next hops one byte (0..7), records raw little-endian bytes. The seeds walk the
successful paths and a few failures, so that the fuzzer starts deep.
Deterministic: run it again and the files come out the same.
"""
import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parent / "corpus"


def u8(v):
    return struct.pack("<B", v)


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v)


def u64(v):
    return struct.pack("<Q", v)


OK = u8(0)


def fail(k=1):
    return u8(0x7F + k)


def cfg(ip_type=1, ob=3, vr=1, ecmp_mark=1, out_if=0, dip4=0x0A000001, sip4=0x0A0000FE,
        dip6=bytes(range(0x20, 0x30)), sip6=bytes(range(0x40, 0x50)), vrf=2):
    b = u16(vr) + u8(0) + u8(ecmp_mark) + u32(ob) + u32(out_if) + u32(dip4) + u32(sip4)
    b += u16(0x0011) + u16(0) + bytes(4) + u8(0) + bytes(11) + u32(ip_type) + bytes(4)
    b += dip6 + sip6 + u32(vrf) + bytes(4)
    assert len(b) == 88
    return b


def mirror_arp(ip_type=1, ob=3, vr=1, out_if=0, vsi=0, attr=0, tag=0, mac=bytes(6)):
    b = u32(vr) + u32(ob) + u32(0) + u32(0x0A000001) + u32(0) + u32(out_if) + u32(attr)
    b += u32(1 if out_if else 0) + u32(0) + u32(ip_type) + bytes(8) + bytes(16)
    b += u32(vsi) + u32(tag) + u32(0) + u32(0) + u32(0) + bytes(16) + u32(0) + mac + bytes(2)
    assert len(b) == 112
    return b


def aib_res(ob=3, aib2=0x200, aib1=0x100, ver2=7, ver1=9):
    return u32(0) + u32(ob) + u32(aib2) + u32(aib1) + u64(ver2) + u64(ver1)


def nhp(valid=1, nh=0x0A0000FE, ifindex=10):
    return bytes(4) + u32(valid) + u32(nh) + u32(ifindex) + bytes(16)


def nhp6(valid=1, ifindex=10, kind=0):
    return bytes(4) + u32(valid) + bytes(range(0x60, 0x70)) + u32(ifindex) + bytes(4) + u32(kind) + bytes(8)


def neighbour(code=OK, out_if=20, arp_type=0, nd_flags=1, attr=0x55, tag=7):
    """Bind or ND lookup answer: code, shape 0, the service's fields."""
    return code + u8(0) + bytes.fromhex("00aabbccddee") + u8(arp_type) + u32(out_if) + u16(tag) + \
        u8(nd_flags) + u32(attr)


def arp_candidate(link_up=1, out_if=20, vsi=100, vsi_code=OK):
    """Supported, miss stopped, bound, up, VSI found."""
    b = u8(1) + OK + neighbour(out_if=out_if) + u8(link_up)
    if link_up:
        b += vsi_code + (u32(vsi) if vsi_code == OK else b"")
    return b


def nd_candidate(vsi=100):
    return u8(1) + neighbour(nd_flags=1) + OK + u32(vsi)


def v4_resolution(count=2, flags=0):
    b = OK + u8(count) + u32(flags) + b"".join(nhp(ifindex=10 + i) for i in range(count))
    b += arp_candidate(link_up=0) + arp_candidate()
    return b


def v6_resolution(count=2):
    b = OK + u8(count) + u32(0) + b"".join(nhp6(ifindex=10 + i) for i in range(count))
    b += u8(1) + neighbour(nd_flags=0) + OK  # not usable: ND miss triggered
    b += nd_candidate()
    return b


def dyn_entry(ob=3):
    return u32(0) + u32(0) + u32(4) + u32(1 << ob) + u32(9) + u32(0)


def reprogram(ob=3):
    b = OK + cfg(ob=ob)                                  # configuration under (0, obIndex)
    b += OK + u8(1) + u8(0) + dyn_entry(ob)              # dynamic resources
    b += u8(0) + OK + u32(5)                             # not dynamic: mirror id
    b += OK + u32(77) + u8(0) + OK + OK                  # remove the non-dynamic port
    b += OK + u32(78) + u8(0) + OK + OK                  # remove the dynamic one
    b += OK + OK + OK                                    # write, add both again
    return b


def seeds():
    s = {}
    s["fuzz_resolve"] = {
        "v4_second_candidate": u8(0) + mirror_arp() + cfg() + v4_resolution(),
        "v4_direct": u8(0) + mirror_arp() + cfg(ecmp_mark=0) + OK + u8(1) + u32(2) + nhp(valid=0) +
        arp_candidate(),
        "v4_count_129": u8(0) + mirror_arp() + cfg() + OK + u8(0xFD) + u32(0),
        "v4_no_memory": u8(0) + mirror_arp() + cfg() + u8(0xC0),
        "v6_nd_miss_then_found": u8(1) + mirror_arp(ip_type=2) + cfg(ip_type=2) + v6_resolution(),
        "arp_search": u8(2) + mirror_arp() + cfg() + u8(2) + u32(0) + nhp() + nhp(ifindex=11) +
        arp_candidate(vsi_code=fail(3), link_up=1) + arp_candidate(),
        "nd_search": u8(3) + mirror_arp(ip_type=2) + cfg(ip_type=2) + u8(1) + u32(0) + nhp6() +
        nd_candidate(),
    }
    s["fuzz_store_query"] = {
        "add_v4": u8(0) + cfg() + mirror_arp() + u8(1) + v4_resolution() + OK + OK,
        "add_v6_write_fails": u8(0) + cfg(ip_type=2) + mirror_arp() + u8(1) + v6_resolution() + OK +
        fail(5),
        "del": u8(1) + cfg() + mirror_arp() + u8(1) + OK + mirror_arp(out_if=20) + OK + OK,
        "write": u8(2) + cfg() + mirror_arp(out_if=20) + OK,
        "route_info_v4": u8(3) + cfg() + mirror_arp() + OK + mirror_arp(out_if=20, vsi=100) + OK +
        aib_res(ver2=1 << 32),
        "route_info_v6_no_aib": u8(3) + cfg(ip_type=2) + mirror_arp() + OK +
        mirror_arp(out_if=20) + fail(9),
        "route_info_null": u8(0xC3) + cfg() + mirror_arp(),
        "aib_id": u8(7) + cfg() + mirror_arp() + OK + aib_res(),
    }
    s["fuzz_aib"] = {
        "alloc_pair": u8(0) + cfg() + aib_res() + u8(3) + OK + u64(7) + u32(0x200) + OK + u8(1) +
        OK + u64(9) + u32(0x100),
        "alloc_aib1_short": u8(0) + cfg() + aib_res() + u8(3) + OK + u64(7) + u32(0x200) + OK +
        u8(1) + fail(2) + OK,
        "add_aib": u8(1) + cfg() + aib_res() + u8(1) + u8(1) + OK + u64(7) + u32(0x200) + OK +
        u8(1) + OK + u64(9) + u32(0x100) + OK + OK,
        "del_aib": u8(2) + cfg() + aib_res() + u8(1) + OK + aib_res() + OK + OK + u8(1) + OK + OK +
        OK,
        "hold": u8(3) + cfg() + aib_res() + u32(3) + u8(1) + u32(0x200) + u64(7) + OK,
        "add_aib_res_smb": u8(4) + cfg() + aib_res() + OK + u8(1) + OK + OK + u8(1) + OK + u8(1) +
        OK,
        "del_aib_res_lpu": u8(5) + cfg() + aib_res() + OK + u8(0) + u8(1) + OK,
    }
    old = mirror_arp(out_if=5, vsi=100, attr=0x55, tag=7)
    changed = OK + cfg() + v4_resolution() + OK + OK + OK + reprogram()
    s["fuzz_refresh"] = {
        "cycle_two_records": u8(0) + old + mirror_arp() + cfg() + u32(12) + u32(1) + OK + u8(2) +
        u8(0) + old + mirror_arp(ip_type=2, out_if=20) + changed,
        "cycle_read_fails_list_left": u8(0) + old + mirror_arp() + cfg() + u32(12) + u32(1) +
        fail(4) + u8(3) + u8(0) + old * 3,
        "timer_event": u8(1) + old + mirror_arp() + cfg() + fail(1),
        "arp_refresh_changed": u8(2) + old + mirror_arp() + cfg() + OK + cfg() + v4_resolution() +
        OK + OK + OK + reprogram(),
        "is_diff_v6": u8(5) + mirror_arp(ip_type=2, out_if=20) + mirror_arp(ip_type=2) +
        cfg(ip_type=2) + v6_resolution(),
        "arp_head": u8(6) + old + mirror_arp() + cfg() + OK + fail(6),
        "reprogram_write_fails": u8(7) + old + mirror_arp() + cfg() + OK + cfg() + OK + u8(2) +
        u8(0) + dyn_entry() * 2 + u8(1) + OK + u32(78) + u8(0) + OK + OK + OK + u32(79) + u8(0) +
        OK + OK + fail(8),
    }
    return s


def main():
    for target, files in seeds().items():
        folder = OUT / target
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in files.items():
            (folder / name).write_bytes(data)


if __name__ == "__main__":
    main()
