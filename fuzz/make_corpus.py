#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a selector byte, the input records, then the answers of the
services in the order the library asks for them, encoded as the fuzz platform
reads them (fuzz_platform.cpp): codes are one byte (< 0x80 = 0), counts of
next hops one byte (0..7), records raw little-endian bytes. The seeds walk the
successful paths and a few failures, so that the fuzzer starts deep.
Deterministic: run it again and the files come out the same.

A candidate next hop's answers follow the steps of its family as
sim/candidate_steps.h lists them, read here from that list.

fuzz_chassis reads steps instead (fuzz_chassis.cpp): a step byte, then its
operands; its fault rules name a service by its place among the faultable
services of imported_services.def, read here from the same list.
"""
import pathlib
import re
import struct

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE / "corpus"
SERVICES = HERE.parent / "orch/src/erspan_cc/platform/imported_services.def"
SIM = HERE.parent / "sim/include/sim"
STEPS = SIM / "candidate_steps.h"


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


def candidate_steps(family):
    """The steps of one candidate of the family ("arp" or "nd"), in the
    library's order: the names of kArpCandidateSteps or kNdCandidateSteps."""
    table = {"arp": "kArpCandidateSteps", "nd": "kNdCandidateSteps"}[family]
    rows = re.search(table + r"\[\] = \{(.*?)\};", STEPS.read_text(), re.S).group(1)
    return re.findall(r"CandidateStep::(\w+)", rows)


def passing_answers(family, out_if=20, vsi=100):
    """What each step answers for a candidate that passes it; steps without a
    call answer nothing."""
    return {
        "Valid": b"", "FakeEntry": b"", "OutInterface": b"",
        "ErspanSupport": u8(1), "StopArpMiss": OK,
        "BindArp": neighbour(out_if=out_if), "NdLookup": neighbour(out_if=out_if, nd_flags=1),
        "LinkUp": u8(1), "Vsi": OK + u32(vsi),
    }


def candidate(family, passed_over=None, answer=b"", **passing):
    """One candidate's answers through its steps: taken at the last, or passed
    over at step `passed_over`, which answers `answer` (with the answer of a
    miss hand-off, if any) and ends it."""
    answers = passing_answers(family, **passing)
    b = b""
    for step in candidate_steps(family):
        if step == passed_over:
            return b + answer
        b += answers[step]
    assert passed_over is None, passed_over
    return b


def arp_candidate(link_up=1, vsi_code=OK):
    """Supported, miss stopped, bound, up, VSI found; or down, or no VSI."""
    if not link_up:
        return candidate("arp", "LinkUp", u8(0))
    if vsi_code != OK:
        return candidate("arp", "Vsi", vsi_code)
    return candidate("arp")


def nd_candidate():
    return candidate("nd")


def v4_resolution(count=2, flags=0):
    b = OK + u8(count) + u32(flags) + b"".join(nhp(ifindex=10 + i) for i in range(count))
    b += arp_candidate(link_up=0) + arp_candidate()
    return b


def v6_resolution(count=2):
    b = OK + u8(count) + u32(0) + b"".join(nhp6(ifindex=10 + i) for i in range(count))
    b += candidate("nd", "NdLookup", neighbour(nd_flags=0) + OK)  # not usable: ND miss triggered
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


def faultable_services():
    entry = re.compile(r"^ERSPAN_IMPORT\((\w+), (\w+), (FUNCTION|OBJECT), ([01])\)$")
    names = []
    for line in SERVICES.read_text().splitlines():
        found = entry.match(line)
        if found and found.group(4) == "1":
            names.append(found.group(2))
    return names


# fuzz_chassis steps.
def port(family=4, dip=0, ob=7, ecmp=1, vr=0):
    return u8((vr << 7) | (ecmp << 6) | (dip << 1) | (1 if family == 6 else 0)) + u8(ob - 1)


def add_port(**kw):
    return u8(1) + port(**kw)


def remove_port(**kw):
    return u8(2) + port(**kw)


TICK = u8(3)


def route_info(board=0, **kw):
    return u8(4) + u8(board) + port(**kw)


def network(action, board=0, port_bit=0):
    return u8(5) + u8((board << 4) | (port_bit << 3) | action)


def answer_from_input(calls):
    return u8(6) + u8(calls - 1)


def names(header, table):
    """The names in an enum's name table (names.h), in its order: fuzz_chassis
    picks a value by its place in the table."""
    text = (SIM / header).read_text()
    rows = re.search(table + r" =\s*nameTable<\w+>\(\s*\{(.*?)\}\);", text, re.S).group(1)
    return re.findall(r'\{\w+::\w+, "([^"]+)"\}', rows)


CHASSIS_STEPS = {"switchover": 6, "restart": 7}


def chassis_event(board=1, kind="drop", table=0, ticks=1):
    """A table-sync fault of a kind of kSyncFaultNames towards smb1 (board 1) or
    lpu1 (2); kind "switchover": the main board's switchover to smb1, "restart":
    a restart of the board."""
    code = CHASSIS_STEPS.get(kind)
    if code is None:
        code = names("bus_faults.h", "kSyncFaultNames").index(kind)
    return u8(7) + u8((table << 4) | (code << 1) | (board - 1)) + (u8(ticks - 1) if code < 6 else b"")


def fault(service, code_index=0, mode="once", nth=1, leave=False, withhold=False, board=None):
    index = faultable_services().index(service)
    shape = names("faults.h", "kFaultModeNames").index(mode)
    shape |= ((nth - 1) << 2) | (0x20 if leave else 0) | (0x40 if withhold else 0)
    where = b"" if board is None else u8(board)
    return u8(0) + u8(index) + u8(code_index) + u8(shape | (0x80 if where else 0)) + where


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
    v6 = dict(family=6, ob=3)
    s["fuzz_chassis"] = {
        "v4_port_link_down": add_port() + TICK + route_info() + network(0) + TICK +
        route_info() + remove_port(),
        "v6_port_neighbour_gone": add_port(**v6) + TICK + network(4) + TICK + route_info(**v6) +
        remove_port(**v6),
        "route_withdrawn_and_back": add_port() + add_port(**v6) + network(2) + TICK +
        network(3) + TICK + remove_port() + remove_port(**v6),
        "aib_short_then_list_left": fault("MIRR_L3_AllocAib", code_index=1) + add_port() +
        fault("MIRR_DB_MirrMirrorArpReadAll", leave=True) + TICK + remove_port(),
        "sync_refused_on_tick": add_port() + network(5) +
        fault("MIRR_DBTblMsgSync", mode="always") + TICK + network(7) + TICK + remove_port(),
        "tick_answers_from_input": add_port() + answer_from_input(20) + TICK + OK * 6 +
        u8(0xC1) + u8(2) + OK * 13 + remove_port(),
        "lost_refresh_then_restart": add_port() + chassis_event(board=2, kind="drop", table=2) +
        network(0) + TICK + chassis_event(board=2, kind="restart") + TICK + remove_port(),
        "late_withdrawal_on_smb": add_port(**v6) + chassis_event(board=1, kind="delay", table=4, ticks=2) +
        remove_port(**v6) + add_port(**v6) + TICK + TICK + TICK + remove_port(**v6),
        "switchover_then_ports": add_port() + chassis_event(kind="switchover") + add_port(ob=5) + TICK +
        network(0) + TICK + route_info(board=1) + remove_port() + remove_port(ob=5),
        "smb_hold_fails": fault("MIRR_L3_HoldAib", code_index=0, mode="always", board=1) +
        add_port(**v6) + TICK + remove_port(**v6),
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
